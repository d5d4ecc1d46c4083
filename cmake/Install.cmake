# Where `cmake --install` puts the program and its desktop files, and the Debian package that
# `cpack -G DEB` makes of the same install.
include(GNUInstallDirs)

install(TARGETS bitmap-hello RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
add_subdirectory(packaging)

set(CPACK_PACKAGE_NAME bitmap-hello)
set(CPACK_PACKAGE_VENDOR "bitmap-hello developers")
set(CPACK_PACKAGE_CONTACT "bitmap-hello developers <bitmap-hello@localhost>")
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
# libdecor draws the title bar on Wayland desktops without server-side decorations through a
# plugin that it loads at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo")
set(CPACK_GENERATOR DEB)
include(CPack)
