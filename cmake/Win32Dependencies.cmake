# Dependencies of the Windows build: the system's opengl32 under the name the Linux build links,
# and GoogleTest compiled here from the sources that Debian's libgtest-dev ships.
add_library(OpenGL::OpenGL INTERFACE IMPORTED)
set_target_properties(OpenGL::OpenGL PROPERTIES INTERFACE_LINK_LIBRARIES opengl32)

if(BUILD_TESTING)
  set(googletestSource /usr/src/googletest)
  if(NOT EXISTS ${googletestSource}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${googletestSource}: install the Debian package "
                        "libgtest-dev (scripts/install-deps does it)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${googletestSource} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
  # Listing the tests runs them under Wine: leave that to test time, where the prefix is set up.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
