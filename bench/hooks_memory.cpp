// Heap allocation on the program's thread, counted per pass: malloc and its kin, every form of
// operator new, each marked when called straight from the executable's code or outside GL.
#include "bench/hooks.h"

#include <cstdlib>
#include <new>

extern "C" {
// glibc's own entry points under the public names. The hooks below call these instead of looking
// up malloc with Next, because dlsym may allocate and would come back into the hook.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

using namespace hooks;

namespace {

// Relies on its callers to have checked the thread. GL takes precedence: an allocation inside a GL
// call adds to neither count, even while events are being read, so allocReadingEvents is at most
// allocOutsideGl.
void CountOutsideGl() {
    if (state.glDepth != 0) return;
    ++state.current.allocOutsideGl;
    if (state.readingEventsDepth != 0) ++state.current.allocReadingEvents;
}

// The caller is passed in, since a return address taken here would point into the hooks and not at
// the code that asked for memory.
void CountNew(const void* caller) {
    if (!onMainThread) return;
    ++state.current.newCalls;
    if (FromProgram(caller)) ++state.current.newFromProgram;
    CountOutsideGl();
}

void CountMalloc(const void* caller) {
    if (!onMainThread) return;
    ++state.current.mallocCalls;
    if (FromProgram(caller)) ++state.current.mallocFromProgram;
    CountOutsideGl();
}

void* NewBlock(std::size_t size, const void* caller) {
    CountNew(caller);
    // operator new must not return null for a size of 0, which malloc may do, so 1 byte is asked
    // for. Going to __libc_malloc directly keeps a new from being counted as a malloc as well.
    void* block = __libc_malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment, const void* caller) {
    CountNew(caller);
    void* block = nullptr;
    // posix_memalign reports failure by its return value, and its blocks can be released with
    // free, so the aligned deletes below need no special path.
    if (posix_memalign(&block, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0) throw std::bad_alloc();
    return block;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    CountMalloc(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    CountMalloc(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

// Each call counts as one allocation, whether the block grows, shrinks or stays in place.
extern "C" void* realloc(void* pointer, std::size_t size) {
    CountMalloc(__builtin_return_address(0));
    return __libc_realloc(pointer, size);
}

extern "C" void free(void* pointer) { __libc_free(pointer); }

void* operator new(std::size_t size) { return NewBlock(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return NewBlock(size, __builtin_return_address(0)); }
// Does not use NewBlock, whose throw would end the program in a noexcept function; failure comes
// back as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    CountNew(__builtin_return_address(0));
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    CountNew(__builtin_return_address(0));
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return NewAlignedBlock(size, alignment, __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return NewAlignedBlock(size, alignment, __builtin_return_address(0));
}
// Every form of delete ends in __libc_free, which needs neither size nor alignment and accepts
// null.
void operator delete(void* pointer) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
