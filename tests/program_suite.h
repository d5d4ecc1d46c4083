// What the whole-program suite (tests/program_suite.cpp) asks of a back end, in terms that name no
// window system. Each back end's fixture header (PROGRAM_SUITE_FIXTURE) defines a GoogleTest
// fixture with these members, named after the back end (X11Suite) and given as PROGRAM_SUITE:
//
//   pid_t StartProgram(path = programPath, workingDirectory = "/")
//                        starts the program or a copy of it, kept in `scratch`
//   bool WaitForFirstFrame(pid)
//                        its window shows the greeting in font 0 and takes the typed keys
//   WindowFacts ReadWindowFacts(pid)
//                        what the desktop knows of its window, once there is one
//   ExpectedFrame ReadFrame(pid)
//                        its window's client area as shown now; width 0 when it cannot be read
//   void TypeKeys(const KeyNames&), PressKey(name), ReleaseKey(name)
//                        keys as a keyboard types them, to the window with the focus
//   void SetKeyRepeat(delay, interval)
//                        the desktop's key repeat for a held key
//   void SendCloseRequest(pid)
//                        what the desktop sends when its close button is clicked
//   bool WindowGone(pid) after the program's end: the desktop shows nothing of its window
//   std::optional<int> WaitForProgramExit(pid, limit = exitLimit)
//   Scratch scratch      what the test started and made (tests/child_process.h)
//
// the constants programSuffix (the system's extension for programs: ".bin", ".exe"), keyFrameLimit
// (a typed key's frame shows within it), settleQuiet (frames unchanged this long: every key has
// been handled), settleLimit and exitLimit, and for each case that a system cannot show the
// one-line reason why (nullptr where it can): workingDirectoryUnseen. Beside it the header defines
// programPath, the program (the Windows executable under Wine).
#pragma once

#include <string>
#include <vector>

// A key typed with modifiers held: keysym names as xkbcommon spells them, pressed in order and
// released in reverse ({"Shift_L", "Up"}).
using KeyNames = std::vector<std::string>;

struct WindowFacts {
    bool found = false;
    std::string caption;  // the title the desktop shows, UTF-8
    int width = 0;        // the client area
    int height = 0;
    bool fixedSize = false;  // the desktop is told that the client area cannot be resized
};
