# The bare reference programs: the program's window and loop written straight on Xlib + GLX and on
# Wayland + EGL, nothing of the program's own layers, so that the benchmark can show what the
# program costs beyond the window system itself; their check that they draw what the program
# draws; and the runner that times the program against them, interleaved. Included by
# CMakeLists.txt beside this file.

add_library(bare_pass STATIC bare_pass.cpp)
target_include_directories(bare_pass PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(bare_pass PUBLIC OpenGL::OpenGL PRIVATE text project_warnings)

add_executable(bare_x11 bare_x11.cpp)
target_link_libraries(bare_x11 PRIVATE bare_pass X11::X11 OpenGL::GLX OpenGL::OpenGL project_warnings)

add_library(bare_wayland_protocols STATIC)
add_wayland_protocol(bare_wayland_protocols xdg-shell ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
target_link_libraries(bare_wayland_protocols PUBLIC PkgConfig::Wayland)
add_executable(bare_wayland bare_wayland.cpp)
target_link_libraries(bare_wayland PRIVATE bare_pass bare_wayland_protocols OpenGL::EGL OpenGL::OpenGL project_warnings)

if(bench IN_LIST BITMAP_HELLO_TEST_GROUPS)
  # Finding a window by its size, and pointing at it so that its keys reach it with no window manager.
  add_library(bare_session STATIC bare_session.cpp)
  target_include_directories(bare_session PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(bare_session PUBLIC X11::X11 PRIVATE X11::Xtst project_warnings)

  # The program and its bare references, interleaved run by run; scripts/bench runs it.
  add_executable(bare_bench bare_bench.cpp)
  target_link_libraries(bare_bench PRIVATE bare_session bench_figures bench_watch x_session wayland_session project_warnings)
  add_dependencies(bare_bench bitmap-hello bare_x11 bare_wayland bench_hooks)
  if(NOT BITMAP_HELLO_SANITIZE)
    # A smoke run only, so CI sees that it still runs to the end; no figure is judged.
    add_test(NAME bare_bench_runs
             COMMAND bare_bench $<TARGET_FILE:bitmap-hello> $<TARGET_FILE:bare_x11> $<TARGET_FILE:bare_wayland>
                     $<TARGET_FILE:bench_hooks> --runs 1 --idle-ms 300)
    set_tests_properties(bare_bench_runs PROPERTIES TIMEOUT 120 LABELS bench)
  endif()
endif()
add_test_program(bare_tests GROUP bench SOURCES bare_test.cpp LIBRARIES bare_session x_session wayland_session
                 PATHS BITMAP_HELLO_PATH BARE_X11_PATH BARE_WAYLAND_PATH TIMEOUT 60)
