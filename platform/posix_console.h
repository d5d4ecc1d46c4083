// The terminal as the key source when no display could be opened: the process's standard input
// when it is a terminal, else its controlling terminal (/dev/tty). While the program reads keys
// the terminal is in non-canonical mode without echo; its settings are given back exactly.
#pragma once

#include "platform/keys.h"

// Takes the terminal for reading keys; with none, key reads find nothing. A program started in
// the background takes the terminal once it is brought to the foreground.
void OpenConsole();

// Reads what has been typed without waiting and pushes the keys it makes onto `queue`.
void ReadConsoleKeys(KeyQueue& queue);

// Gives the terminal back the settings it had before OpenConsole.
void CloseConsole();

// The same from a signal handler: async-signal-safe; the descriptor stays open.
void RestoreConsoleInSignalHandler();
