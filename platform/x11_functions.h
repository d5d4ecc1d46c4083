// The X libraries' functions that the X11 back end calls, reached at run time instead of linked:
// the program loads them only when it connects to an X server, so that a run on Wayland, or on a
// terminal, never loads or relocates them. The lists name every function with the field of the
// one record that holds it; the back end's files call the functions by their own names, which the
// macros at the end turn into the record's fields, so each x11_*.cpp file includes this header
// (through x11_platform.h) before anything that calls them. A function missing from a list does
// not link, for no library of these is linked; a field without its function does not compile.
#pragma once

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon-x11.h>

// Xlib, with its XKB part, from libX11.so.6.
inline constexpr const char* x11XlibLibrary = "libX11.so.6";
#define X11_XLIB_FUNCTIONS(F)                           \
    F(XChangeProperty, xChangeProperty)                 \
    F(XChangeWindowAttributes, xChangeWindowAttributes) \
    F(XCheckTypedWindowEvent, xCheckTypedWindowEvent)   \
    F(XCloseDisplay, xCloseDisplay)                     \
    F(XCreateColormap, xCreateColormap)                 \
    F(XCreateWindow, xCreateWindow)                     \
    F(XDestroyWindow, xDestroyWindow)                   \
    F(XFlush, xFlush)                                   \
    F(XFree, xFree)                                     \
    F(XFreeColormap, xFreeColormap)                     \
    F(XGetScreenSaver, xGetScreenSaver)                 \
    F(XGetWindowProperty, xGetWindowProperty)           \
    F(XInternAtom, xInternAtom)                         \
    F(XInternAtoms, xInternAtoms)                       \
    F(XListPixmapFormats, xListPixmapFormats)           \
    F(XMapRaised, xMapRaised)                           \
    F(XMapWindow, xMapWindow)                           \
    F(XNextEvent, xNextEvent)                           \
    F(XNoOp, xNoOp)                                     \
    F(XOpenDisplay, xOpenDisplay)                       \
    F(XPending, xPending)                               \
    F(XQueryExtension, xQueryExtension)                 \
    F(XQueryPointer, xQueryPointer)                     \
    F(XResizeWindow, xResizeWindow)                     \
    F(XSendEvent, xSendEvent)                           \
    F(XSetClassHint, xSetClassHint)                     \
    F(XSetErrorHandler, xSetErrorHandler)               \
    F(XSetIOErrorExitHandler, xSetIOErrorExitHandler)   \
    F(XSetIOErrorHandler, xSetIOErrorHandler)           \
    F(XSetInputFocus, xSetInputFocus)                   \
    F(XSetScreenSaver, xSetScreenSaver)                 \
    F(XSetWMHints, xSetWMHints)                         \
    F(XSetWMNormalHints, xSetWMNormalHints)             \
    F(XSync, xSync)                                     \
    F(XkbQueryExtension, xkbQueryExtension)             \
    F(XkbSelectEvents, xkbSelectEvents)                 \
    F(XkbSetDetectableAutoRepeat, xkbSetDetectableAutoRepeat)

// XCB itself, under Xlib, for a request Xlib would not return from on a broken connection, from
// libxcb.so.1.
inline constexpr const char* x11XcbLibrary = "libxcb.so.1";
#define X11_XCB_FUNCTIONS(F) F(xcb_change_property, xcbChangeProperty)

// Xlib's XCB connection, from libX11-xcb.so.1.
inline constexpr const char* x11XlibXcbLibrary = "libX11-xcb.so.1";
#define X11_XLIB_XCB_FUNCTIONS(F) F(XGetXCBConnection, xGetXCBConnection)

// RandR, from libXrandr.so.2.
inline constexpr const char* x11XrandrLibrary = "libXrandr.so.2";
#define X11_XRANDR_FUNCTIONS(F)                                   \
    F(XRRFreeCrtcInfo, xRRFreeCrtcInfo)                           \
    F(XRRFreeMonitors, xRRFreeMonitors)                           \
    F(XRRFreeOutputInfo, xRRFreeOutputInfo)                       \
    F(XRRFreeScreenResources, xRRFreeScreenResources)             \
    F(XRRGetCrtcInfo, xRRGetCrtcInfo)                             \
    F(XRRGetMonitors, xRRGetMonitors)                             \
    F(XRRGetOutputInfo, xRRGetOutputInfo)                         \
    F(XRRGetOutputPrimary, xRRGetOutputPrimary)                   \
    F(XRRGetScreenResourcesCurrent, xRRGetScreenResourcesCurrent) \
    F(XRRQueryExtension, xRRQueryExtension)                       \
    F(XRRQueryVersion, xRRQueryVersion)                           \
    F(XRRSetCrtcConfig, xRRSetCrtcConfig)

// MIT-SCREEN-SAVER, from libXss.so.1.
inline constexpr const char* x11XssLibrary = "libXss.so.1";
#define X11_XSS_FUNCTIONS(F)                                  \
    F(XScreenSaverQueryExtension, xScreenSaverQueryExtension) \
    F(XScreenSaverSuspend, xScreenSaverSuspend)

// GLX, from libGLX.so.0.
inline constexpr const char* x11GlxLibrary = "libGLX.so.0";
#define X11_GLX_FUNCTIONS(F)                              \
    F(glXChooseFBConfig, glxChooseFBConfig)               \
    F(glXCreateNewContext, glxCreateNewContext)           \
    F(glXDestroyContext, glxDestroyContext)               \
    F(glXGetFBConfigAttrib, glxGetFBConfigAttrib)         \
    F(glXGetVisualFromFBConfig, glxGetVisualFromFBConfig) \
    F(glXMakeCurrent, glxMakeCurrent)                     \
    F(glXSwapBuffers, glxSwapBuffers)

// The keymap read from the server, from libxkbcommon-x11.so.0.
inline constexpr const char* x11XkbcommonX11Library = "libxkbcommon-x11.so.0";
#define X11_XKBCOMMON_X11_FUNCTIONS(F)                                    \
    F(xkb_x11_get_core_keyboard_device_id, xkbX11GetCoreKeyboardDeviceId) \
    F(xkb_x11_keymap_new_from_device, xkbX11KeymapNewFromDevice)          \
    F(xkb_x11_setup_xkb_extension, xkbX11SetupXkbExtension)

// One list a line, which the formatter would pack.
// clang-format off
#define X11_FUNCTIONS(F)           \
    X11_XLIB_FUNCTIONS(F)          \
    X11_XCB_FUNCTIONS(F)           \
    X11_XLIB_XCB_FUNCTIONS(F)      \
    X11_XRANDR_FUNCTIONS(F)        \
    X11_XSS_FUNCTIONS(F)           \
    X11_GLX_FUNCTIONS(F)           \
    X11_XKBCOMMON_X11_FUNCTIONS(F)
// clang-format on

// Every function of the lists, as its library defines it.
struct X11Functions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `field` is the name the line declares.
#define X11_FUNCTION_FIELD(function, field) decltype(&::function) field = nullptr;
    X11_FUNCTIONS(X11_FUNCTION_FIELD)
#undef X11_FUNCTION_FIELD
};

extern X11Functions x11Functions;

// Loads the libraries and finds every function of the lists, the first time; false, then and
// after, when one is missing: then no X server can be used.
bool X11LoadFunctions();

#define XChangeProperty (x11Functions.xChangeProperty)
#define XChangeWindowAttributes (x11Functions.xChangeWindowAttributes)
#define XCheckTypedWindowEvent (x11Functions.xCheckTypedWindowEvent)
#define XCloseDisplay (x11Functions.xCloseDisplay)
#define XCreateColormap (x11Functions.xCreateColormap)
#define XCreateWindow (x11Functions.xCreateWindow)
#define XDestroyWindow (x11Functions.xDestroyWindow)
#define XFlush (x11Functions.xFlush)
#define XFree (x11Functions.xFree)
#define XFreeColormap (x11Functions.xFreeColormap)
#define XGetScreenSaver (x11Functions.xGetScreenSaver)
#define XGetWindowProperty (x11Functions.xGetWindowProperty)
#define XInternAtom (x11Functions.xInternAtom)
#define XInternAtoms (x11Functions.xInternAtoms)
#define XListPixmapFormats (x11Functions.xListPixmapFormats)
#define XMapRaised (x11Functions.xMapRaised)
#define XMapWindow (x11Functions.xMapWindow)
#define XNextEvent (x11Functions.xNextEvent)
#define XNoOp (x11Functions.xNoOp)
#define XOpenDisplay (x11Functions.xOpenDisplay)
#define XPending (x11Functions.xPending)
#define XQueryExtension (x11Functions.xQueryExtension)
#define XQueryPointer (x11Functions.xQueryPointer)
#define XResizeWindow (x11Functions.xResizeWindow)
#define XSendEvent (x11Functions.xSendEvent)
#define XSetClassHint (x11Functions.xSetClassHint)
#define XSetErrorHandler (x11Functions.xSetErrorHandler)
#define XSetIOErrorExitHandler (x11Functions.xSetIOErrorExitHandler)
#define XSetIOErrorHandler (x11Functions.xSetIOErrorHandler)
#define XSetInputFocus (x11Functions.xSetInputFocus)
#define XSetScreenSaver (x11Functions.xSetScreenSaver)
#define XSetWMHints (x11Functions.xSetWMHints)
#define XSetWMNormalHints (x11Functions.xSetWMNormalHints)
#define XSync (x11Functions.xSync)
#define XkbQueryExtension (x11Functions.xkbQueryExtension)
#define XkbSelectEvents (x11Functions.xkbSelectEvents)
#define XkbSetDetectableAutoRepeat (x11Functions.xkbSetDetectableAutoRepeat)
#define xcb_change_property (x11Functions.xcbChangeProperty)
#define XGetXCBConnection (x11Functions.xGetXCBConnection)
#define XRRFreeCrtcInfo (x11Functions.xRRFreeCrtcInfo)
#define XRRFreeMonitors (x11Functions.xRRFreeMonitors)
#define XRRFreeOutputInfo (x11Functions.xRRFreeOutputInfo)
#define XRRFreeScreenResources (x11Functions.xRRFreeScreenResources)
#define XRRGetCrtcInfo (x11Functions.xRRGetCrtcInfo)
#define XRRGetMonitors (x11Functions.xRRGetMonitors)
#define XRRGetOutputInfo (x11Functions.xRRGetOutputInfo)
#define XRRGetOutputPrimary (x11Functions.xRRGetOutputPrimary)
#define XRRGetScreenResourcesCurrent (x11Functions.xRRGetScreenResourcesCurrent)
#define XRRQueryExtension (x11Functions.xRRQueryExtension)
#define XRRQueryVersion (x11Functions.xRRQueryVersion)
#define XRRSetCrtcConfig (x11Functions.xRRSetCrtcConfig)
#define XScreenSaverQueryExtension (x11Functions.xScreenSaverQueryExtension)
#define XScreenSaverSuspend (x11Functions.xScreenSaverSuspend)
#define glXChooseFBConfig (x11Functions.glxChooseFBConfig)
#define glXCreateNewContext (x11Functions.glxCreateNewContext)
#define glXDestroyContext (x11Functions.glxDestroyContext)
#define glXGetFBConfigAttrib (x11Functions.glxGetFBConfigAttrib)
#define glXGetVisualFromFBConfig (x11Functions.glxGetVisualFromFBConfig)
#define glXMakeCurrent (x11Functions.glxMakeCurrent)
#define glXSwapBuffers (x11Functions.glxSwapBuffers)
#define xkb_x11_get_core_keyboard_device_id (x11Functions.xkbX11GetCoreKeyboardDeviceId)
#define xkb_x11_keymap_new_from_device (x11Functions.xkbX11KeymapNewFromDevice)
#define xkb_x11_setup_xkb_extension (x11Functions.xkbX11SetupXkbExtension)
