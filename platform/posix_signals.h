// Termination signals (SIGINT, SIGTERM, SIGHUP) while the program holds something of the user's
// that it must give back: a terminal set up for reading keys, a monitor switched to another mode.
// The handler only records the signal; the frame loop notices it within a pass, gives everything
// back as ExitProgram does, and then ends by that same signal, so the parent sees how it ended.
// Further signals are left to the loop too, unless it has not acted on the first for seconds.
#pragma once

// Installs the handlers (once; later calls do nothing). A signal ignored when the program started
// stays ignored, as the parent asked.
void CatchTerminationSignals();

// The first termination signal caught, 0 while none has been.
int CaughtTerminationSignal();

// Ends the process through `signal`'s default action.
[[noreturn]] void EndBySignal(int signal);
