# The web build under emscripten: pages for executables, and OpenGL as headers only, emscripten's
# GL/gl.h, since platform/web_gl.cpp answers the program's gl* calls itself.
set(CMAKE_EXECUTABLE_SUFFIX ".html")
add_library(OpenGL::OpenGL INTERFACE IMPORTED)

# Emscripten's JavaScript tools need Debian's node modules (acorn) where node is not Debian's own.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
