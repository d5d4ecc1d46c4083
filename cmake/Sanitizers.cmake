# The checked build: AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer on every target,
# every finding fatal. Tests run in this tree get the options and suppressions below through the
# environment, so the programs they start (the program itself, Xvfb's clients) are checked too.
option(BITMAP_HELLO_SANITIZE "Build with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer" OFF)
if(NOT BITMAP_HELLO_SANITIZE)
  return()
endif()

set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Out-of-range float to int conversions and bounds the compiler can see are undefined too.
  list(APPEND sanitizer_flags -fsanitize=float-cast-overflow,local-bounds)
endif()
# The project's own code is C++; its C is generated protocol tables, compiled as they come.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${sanitizer_flags}>")
add_link_options(${sanitizer_flags})

set(sanitizer_suppressions ${PROJECT_SOURCE_DIR}/sanitizers)
find_file(mesa_driver swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri NO_DEFAULT_PATH)
if(NOT mesa_driver)
  message(FATAL_ERROR "Mesa's software driver swrast_dri.so not found: install the Debian package libgl1-mesa-dri")
endif()
configure_file(${sanitizer_suppressions}/environment.cmake.in ${PROJECT_BINARY_DIR}/sanitizer_environment.cmake @ONLY)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/sanitizer_environment.cmake)
