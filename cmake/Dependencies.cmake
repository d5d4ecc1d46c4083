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
  find_package(benchmark)
  require_found(benchmark_FOUND "Google Benchmark" "libbenchmark-dev")
endif()
