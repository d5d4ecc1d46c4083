# Finds the system libraries; a missing one stops configuration naming the Debian package.
function(require_found found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package ${package} "
                        "(scripts/install-deps does it)")
  endif()
endfunction()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/Win32Dependencies.cmake)
  return()
endif()

set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL COMPONENTS OpenGL EGL GLX)
# The GLVND library itself: OpenGL_OpenGL_FOUND is true with libGL alone, and OpenGL::OpenGL is then
# never made.
require_found(OPENGL_opengl_LIBRARY "OpenGL (libOpenGL)" "libopengl-dev")
require_found(OpenGL_EGL_FOUND "EGL" "libegl-dev")

find_package(PkgConfig)
require_found(PKG_CONFIG_FOUND "pkg-config" "pkg-config")
pkg_check_modules(DBus IMPORTED_TARGET GLOBAL dbus-1)
require_found(DBus_FOUND "libdbus" "libdbus-1-dev")
pkg_check_modules(XkbCommon IMPORTED_TARGET GLOBAL xkbcommon)
require_found(XkbCommon_FOUND "xkbcommon" "libxkbcommon-dev")
pkg_check_modules(XkbCommonX11 IMPORTED_TARGET GLOBAL xkbcommon-x11 x11-xcb)
require_found(XkbCommonX11_FOUND "xkbcommon-x11 and Xlib-xcb" "libxkbcommon-x11-dev and libx11-xcb-dev")

find_package(PNG)
require_found(PNG_FOUND "libpng" "libpng-dev")

if(BUILD_TESTING)
  find_package(GTest)
  require_found(GTest_FOUND "GoogleTest" "libgtest-dev")
  include(GoogleTest)
endif()

# The Wayland back end: the client library, its EGL window, client-side decorations, and the
# protocol descriptions that the scanner turns into code at build time.
pkg_check_modules(Wayland IMPORTED_TARGET GLOBAL wayland-client wayland-egl)
require_found(Wayland_FOUND "libwayland-client and libwayland-egl" "libwayland-dev")
pkg_check_modules(Decor IMPORTED_TARGET GLOBAL libdecor-0)
require_found(Decor_FOUND "libdecor" "libdecor-0-dev")
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
require_found(WAYLAND_SCANNER "wayland-scanner" "libwayland-dev")
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
require_found(WAYLAND_PROTOCOLS_DIR "The Wayland protocol descriptions" "wayland-protocols")

# Client code for the protocol described in `xml`: a header `NAME-client-protocol.h` and its
# interface tables, compiled into `target`, whose users find the header in the build tree.
function(add_wayland_protocol target name xml)
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/wayland)
  file(MAKE_DIRECTORY ${directory})
  add_custom_command(OUTPUT ${directory}/${name}-client-protocol.h
                     COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${directory}/${name}-client-protocol.h
                     DEPENDS ${xml} VERBATIM)
  add_custom_command(OUTPUT ${directory}/${name}-protocol.c
                     COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${directory}/${name}-protocol.c
                     DEPENDS ${xml} VERBATIM)
  target_sources(${target} PRIVATE ${directory}/${name}-client-protocol.h ${directory}/${name}-protocol.c)
  # Generated code keeps its own style: its headers are read as system headers.
  target_include_directories(${target} SYSTEM PUBLIC ${directory})
endfunction()
