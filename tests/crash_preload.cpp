// Preloaded into the program by the crash tests: its glClear makes the program crash on a pass
// some way into the loop, the way BITMAP_HELLO_CRASH names (a bad memory access, or abort), so
// that what a crash gives back can be seen from outside. Touches nothing else of the program.
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

// Late enough that start-up is over and the terminal has been taken.
constexpr int crashingPass = 30;

int passes = 0;
volatile int* nowhere = nullptr;

}  // namespace

extern "C" void glClear(GLbitfield mask) {
    if (++passes == crashingPass) {
        const char* how = std::getenv("BITMAP_HELLO_CRASH");
        if (how != nullptr && std::strcmp(how, "abort") == 0) std::abort();
        if (how != nullptr && std::strcmp(how, "segv") == 0) *nowhere = 1;
    }
    using Clear = void (*)(GLbitfield);
    if (const auto real = reinterpret_cast<Clear>(dlsym(RTLD_NEXT, "glClear"))) real(mask);
}
