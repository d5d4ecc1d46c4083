# cmake -DCOMPILER=... "-DFLAGS=..." -DSOURCE=... -P expect_build_failure.cmake
# Compiles a translation unit that must not compile. On the expected failure it prints the
# compiler's diagnostics, for the test's pass expression to match; if it compiles, it fails
# without printing them.
execute_process(COMMAND ${COMPILER} ${FLAGS} ${SOURCE} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled, but it holds malformed glyph art")
endif()
message("${output}")
