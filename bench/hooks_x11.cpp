// Xlib and XCB: every reply waited for counted as a round trip of its pass, and the X calls of
// start-up timed, with the round trips made inside each.
#include "bench/hooks.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>

using namespace hooks;

namespace {

// X calls timed during start-up only; they are not counted per pass.
enum XFunction {
    // The enumerators index xFunctionNames, so both lists must keep the same order:
    // xOpenDisplayCall is 0 and picks "XOpenDisplay". xFunctionCount must stay last, since it
    // sizes the table. An enumerator added without its name would still compile, but shift later
    // names or leave a null pointer at the table's end.
    xOpenDisplayCall,
    xInternAtomsCall,
    xQueryPointerCall,
    xrrGetMonitorsCall,
    xCreateColormapCall,
    xCreateWindowCall,
    xkbSetDetectableAutoRepeatCall,
    xkbQueryExtensionCall,
    xkbX11SetupXkbExtensionCall,
    xkbX11GetCoreKeyboardDeviceIdCall,
    xkbX11KeymapNewFromDeviceCall,
    xkbComposeTableNewFromLocaleCall,
    xkbSelectEventsCall,
    xScreenSaverQueryExtensionCall,
    xScreenSaverSuspendCall,
    xMapRaisedCall,
    xCheckTypedWindowEventCall,
    xGetWindowPropertyCall,
    xSendEventCall,
    xSetInputFocusCall,
    xFlushCall,
    xFunctionCount
};

// clang-format off
const char* const xFunctionNames[xFunctionCount] = {
    "XOpenDisplay",     "XInternAtoms",     "XQueryPointer",   "XRRGetMonitors",
    "XCreateColormap",  "XCreateWindow",    "XkbSetDetectableAutoRepeat", "XkbQueryExtension",
    "xkb_x11_setup_xkb_extension", "xkb_x11_get_core_keyboard_device_id", "xkb_x11_keymap_new_from_device", "xkb_compose_table_new_from_locale",
    "XkbSelectEvents",  "XScreenSaverQueryExtension", "XScreenSaverSuspend",
    "XMapRaised",       "XCheckTypedWindowEvent", "XGetWindowProperty", "XSendEvent",
    "XSetInputFocus",   "XFlush",
};
// clang-format on

// Xlib asks again for the reply it last waited for before waiting for the next one, so only a
// change of sequence number is a new round trip. Compared on 32 bits, which both calls carry.
void CountReply(std::uint64_t request) {
    // This test comes before the remembered sequence is read or written, so a reply waited for on
    // another thread neither counts nor disturbs the comparison for the main thread.
    if (!onMainThread) return;
    // The 64-bit entry point passes a widened number and the other a plain unsigned int. Cutting
    // both to the low half makes them comparable: 0x100000005 and 5 both become 5.
    const auto sequence = static_cast<std::uint32_t>(request);
    // The flag lets the first reply count whatever its number is, even if it equals the initial
    // lastSequence. After that only repeats in a row are dropped: waits for 7, 7, 9, 7 count three
    // times, because the last 7 differs from the 9 remembered before it.
    if (state.lastReplyWaited && sequence == state.lastSequence) return;
    state.lastReplyWaited = true;
    state.lastSequence = sequence;
    CountRoundTrip();
}

}  // namespace

// Every reply is waited for through one of these two: Xlib uses the first, XCB's reply functions
// (which the GL driver calls) the second.
extern "C" void* xcb_wait_for_reply64(xcb_connection_t* connection, std::uint64_t request,
                                      xcb_generic_error_t** error) {
    // The real function is looked up on the first call and kept, so later calls pay only for the
    // static's check. Taking the type from the XCB header keeps the cast in step with the declared
    // signature.
    static const auto real = reinterpret_cast<decltype(&xcb_wait_for_reply64)>(Next("xcb_wait_for_reply64"));
    // Counted before the wait begins, so a wait that ends in an error or a null reply counts as
    // well.
    CountReply(request);
    // The reply and the error go back untouched, and the caller frees them as it would without the
    // hook.
    return real(connection, request, error);
}

// Widening the request to 64 bits for CountReply loses nothing. Both entry points share one
// remembered sequence, so the same reply asked for through one and then the other counts once.
extern "C" void* xcb_wait_for_reply(xcb_connection_t* connection, unsigned int request, xcb_generic_error_t** error) {
    static const auto real = reinterpret_cast<decltype(&xcb_wait_for_reply)>(Next("xcb_wait_for_reply"));
    CountReply(request);
    return real(connection, request, error);
}

// Defines a function with the library's own name and C linkage, so that the program's calls bind
// to it. The parameter and argument lists come in their own parentheses, which keeps their commas
// from splitting the macro's arguments and lets them follow the function name and real directly.
// The result is logged as 1 for any nonzero value or non-null pointer and 0 otherwise, which is
// not the same as success: XGetWindowProperty returns Success, which is 0, and so is logged as 0.
// The caller gets the unreduced value.
#define X_HOOK(result, function, index, parameters, arguments)                             \
    extern "C" result function parameters {                                                \
        static const auto real = reinterpret_cast<decltype(&(function))>(Next(#function)); \
        const std::size_t call = BeginCall(xFunctionNames[index]);                         \
        const auto returned = real arguments;                                              \
        EndCall(call, static_cast<bool>(returned) ? 1 : 0);                                \
        return returned;                                                                   \
    }

// These expansions must stay outside the unnamed namespace, which would give them internal linkage
// and hide them from the dynamic linker. Each parameter list has to match the library header's
// declaration, since two C functions of one name cannot differ in their parameters.
X_HOOK(Display*, XOpenDisplay, xOpenDisplayCall, (const char* name), (name))
X_HOOK(Status, XInternAtoms, xInternAtomsCall,
       (Display * display, char** names, int count, Bool onlyIfExists, Atom* atoms),
       (display, names, count, onlyIfExists, atoms))
X_HOOK(Bool, XQueryPointer, xQueryPointerCall,
       (Display * display, Window window, Window* root, Window* child, int* rootX, int* rootY, int* windowX,
        int* windowY, unsigned* mask),
       (display, window, root, child, rootX, rootY, windowX, windowY, mask))
X_HOOK(XRRMonitorInfo*, XRRGetMonitors, xrrGetMonitorsCall,
       (Display * display, Window window, Bool getActive, int* count), (display, window, getActive, count))
X_HOOK(Colormap, XCreateColormap, xCreateColormapCall, (Display * display, Window window, Visual* visual, int alloc),
       (display, window, visual, alloc))
X_HOOK(Window, XCreateWindow, xCreateWindowCall,
       (Display * display, Window parent, int x, int y, unsigned width, unsigned height, unsigned border, int depth,
        unsigned windowClass, Visual* visual, unsigned long mask, XSetWindowAttributes* attributes),
       (display, parent, x, y, width, height, border, depth, windowClass, visual, mask, attributes))
X_HOOK(Bool, XkbSetDetectableAutoRepeat, xkbSetDetectableAutoRepeatCall,
       (Display * display, Bool detectable, Bool* supported), (display, detectable, supported))
X_HOOK(Bool, XkbQueryExtension, xkbQueryExtensionCall,
       (Display * display, int* opcode, int* eventBase, int* errorBase, int* major, int* minor),
       (display, opcode, eventBase, errorBase, major, minor))
X_HOOK(int, xkb_x11_setup_xkb_extension, xkbX11SetupXkbExtensionCall,
       (xcb_connection_t * connection, uint16_t major, uint16_t minor, enum xkb_x11_setup_xkb_extension_flags flags,
        uint16_t* majorOut, uint16_t* minorOut, uint8_t* baseEvent, uint8_t* baseError),
       (connection, major, minor, flags, majorOut, minorOut, baseEvent, baseError))
X_HOOK(int32_t, xkb_x11_get_core_keyboard_device_id, xkbX11GetCoreKeyboardDeviceIdCall, (xcb_connection_t * connection),
       (connection))
X_HOOK(xkb_keymap*, xkb_x11_keymap_new_from_device, xkbX11KeymapNewFromDeviceCall,
       (xkb_context * context, xcb_connection_t* connection, int32_t device, enum xkb_keymap_compile_flags flags),
       (context, connection, device, flags))
X_HOOK(xkb_compose_table*, xkb_compose_table_new_from_locale, xkbComposeTableNewFromLocaleCall,
       (xkb_context * context, const char* locale, enum xkb_compose_compile_flags flags), (context, locale, flags))
X_HOOK(Bool, XkbSelectEvents, xkbSelectEventsCall,
       (Display * display, unsigned device, unsigned affect, unsigned values), (display, device, affect, values))
X_HOOK(Bool, XScreenSaverQueryExtension, xScreenSaverQueryExtensionCall,
       (Display * display, int* eventBase, int* errorBase), (display, eventBase, errorBase))
X_HOOK(int, XMapRaised, xMapRaisedCall, (Display * display, Window window), (display, window))
X_HOOK(Bool, XCheckTypedWindowEvent, xCheckTypedWindowEventCall,
       (Display * display, Window window, int type, XEvent* event), (display, window, type, event))
X_HOOK(int, XGetWindowProperty, xGetWindowPropertyCall,
       (Display * display, Window window, Atom property, long offset, long length, Bool remove, Atom type,
        Atom* actualType, int* actualFormat, unsigned long* count, unsigned long* after, unsigned char** data),
       (display, window, property, offset, length, remove, type, actualType, actualFormat, count, after, data))
X_HOOK(Status, XSendEvent, xSendEventCall, (Display * display, Window window, Bool propagate, long mask, XEvent* event),
       (display, window, propagate, mask, event))
X_HOOK(int, XSetInputFocus, xSetInputFocusCall, (Display * display, Window focus, int revert, Time time),
       (display, focus, revert, time))
X_HOOK(int, XFlush, xFlushCall, (Display * display), (display))

#undef X_HOOK

extern "C" void XScreenSaverSuspend(Display* display, Bool suspend) {
    // Written out by hand because the real function returns void, and X_HOOK stores a result in a
    // variable and returns it.
    static const auto real = reinterpret_cast<decltype(&XScreenSaverSuspend)>(Next("XScreenSaverSuspend"));
    // The value returned here identifies the record and has to reach EndCall unchanged, with the
    // real call between the two so that its time and round trips fall inside.
    const std::size_t call = BeginCall(xFunctionNames[xScreenSaverSuspendCall]);
    real(display, suspend);
    // There is no result to report, so this 0 is a constant and says nothing about the outcome,
    // unlike the 0 logged by the macro's hooks.
    EndCall(call, 0);
}
