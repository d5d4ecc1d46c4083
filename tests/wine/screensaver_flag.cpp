// A test tool: prints whether the session's screen saver is active ("active 0" or "active 1");
// with an argument 0 or 1 it first sets that flag for the session, as the program's layer sets
// it (without writing the user's profile).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1) SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, std::strcmp(argv[1], "1") == 0, nullptr, 0);
    BOOL active = FALSE;
    if (!SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) return 1;
    std::printf("active %d\n", active ? 1 : 0);
    return 0;
}
