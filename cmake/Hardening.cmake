# The hardening a Debian package's build gets, in every Linux build (GCC and clang): stack
# protector, stack clash protection, control flow protection on x86, checked string and memory
# calls, position-independent executables, and a read-only relocation table bound at start-up.
# The Windows build gets the stack protector only, whose support library mingw-w64's GCC links
# when the flag is given at the link too (statically, as everything there); its runtime lacks the
# rest.
if(WIN32)
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong)
  return()
endif()
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_compile_options(-fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "have${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have})
    add_compile_options(${flag})
  endif()
endforeach()

# Checked calls need the optimiser (glibc warns without it, and the warning is an error here).
# AddressSanitizer checks the same calls more closely and reports them better on its own.
if(NOT BITMAP_HELLO_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  # Undefined first: some compilers define it themselves, at another level.
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()

check_pie_supported(OUTPUT_VARIABLE pieMessage LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(FATAL_ERROR "the compiler cannot link position-independent executables: ${pieMessage}")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(LINKER:-z,relro LINKER:-z,now)
