# Where `cmake --install` puts the program and its desktop files, and the Debian package that
# `cpack -G DEB` makes of the same install.
include(GNUInstallDirs)

# Who answers for the program and where it lives, set here only: the package's maintainer and
# home page, the contact in the changelog and the copyright file, the software centres' entry, and
# the component id (the home page's host reversed) that names that entry all follow them.
set(BITMAP_HELLO_MAINTAINER "bitmap-hello developers <maintainers@bitmap-hello.example>" CACHE STRING
    "The package's maintainer, as: Name <address>")
set(BITMAP_HELLO_HOMEPAGE "https://bitmap-hello.example" CACHE STRING "The program's home page")
if(NOT BITMAP_HELLO_MAINTAINER MATCHES "^([^<>]*[^<> ]) <([^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+)>$")
  message(FATAL_ERROR "BITMAP_HELLO_MAINTAINER is not Name <address>: ${BITMAP_HELLO_MAINTAINER}")
endif()
set(BITMAP_HELLO_MAINTAINER_NAME ${CMAKE_MATCH_1})
set(BITMAP_HELLO_MAINTAINER_EMAIL ${CMAKE_MATCH_2})
if(NOT BITMAP_HELLO_HOMEPAGE MATCHES "^https?://([a-z0-9.-]+)(/.*)?$")
  message(FATAL_ERROR "BITMAP_HELLO_HOMEPAGE is not an http(s) address: ${BITMAP_HELLO_HOMEPAGE}")
endif()
string(REPLACE "." ";" hostParts ${CMAKE_MATCH_1})
list(REVERSE hostParts)
list(JOIN hostParts "." BITMAP_HELLO_APP_ID)
# Hyphens are discouraged in component ids.
string(REPLACE "-" "_" BITMAP_HELLO_APP_ID "${BITMAP_HELLO_APP_ID}.BitmapHello")
string(REGEX REPLACE "/$" "" BITMAP_HELLO_HOMEPAGE_BASE ${BITMAP_HELLO_HOMEPAGE})

install(TARGETS bitmap-hello RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What a Debian package's strip leaves too: the compiler's notes have no use at run time.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bitmap-hello\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
add_subdirectory(packaging)

set(CPACK_PACKAGE_NAME bitmap-hello)
set(CPACK_PACKAGE_VENDOR ${BITMAP_HELLO_MAINTAINER_NAME})
set(CPACK_PACKAGE_CONTACT ${BITMAP_HELLO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BITMAP_HELLO_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "greets the world in six bitmap fonts")
# The long description, in lines short enough for package tools.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A small OpenGL program that shows the greeting Hello World in a fixed\n"
       "480 x 270 window, in one of six bitmap fonts that it carries in itself.\n"
       "Up and Down step through the fonts; Escape or q ends it.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries the executable links and the package versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window systems' libraries and libdbus are loaded by the back end that uses them, when it
# first does (platform/posix_platform.h), so dpkg-shlibdeps cannot see them; a run needs them all
# the same: X11's for a window on an X server, Wayland's, EGL and libdecor for one on a compositor,
# libdbus to hold off the session's screen saver. Named here, at the versions dpkg-shlibdeps asked
# for when they were linked (libxcb's as its symbols file gives it: it was only Xlib's before).
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
       "libdbus-1-3 (>= 1.9.14), libdecor-0-0 (>= 0.1.0), libegl1, libglx0, libwayland-client0 (>= 1.20.0), "
       "libwayland-egl1 (>= 1.15.0), libx11-6 (>= 2:1.7.0), libx11-xcb1 (>= 2:1.8.4), libxcb1, "
       "libxkbcommon-x11-0 (>= 0.5.0), libxrandr2 (>= 2:1.5.0), libxss1")
# libdecor draws the title bar on Wayland desktops without server-side decorations through a
# plugin that it loads at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo")
set(CPACK_GENERATOR DEB)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian_installed_size.cmake)
include(CPack)
