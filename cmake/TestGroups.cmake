# The tests in groups by what they need beyond the build and GoogleTest, each group's name its
# tests' CTest label: unit (nothing more), x11, wayland, wine, web, package, style, bench, fuzz. A
# group whose tools are missing is left out: said once here, with the Debian packages that bring it
# in (scripts/install-deps GROUP installs them), and by every ctest run as a test that did not run.
# Groups named in
# BITMAP_HELLO_REQUIRE_TEST_GROUPS (or every group this configuration can hold, with `all`) stop
# the configuration instead when they cannot be had.
# Also the one table of the paths that test programs are given as compile definitions: the
# system's tools found below and the programs the build makes, each set once.

set(BITMAP_HELLO_REQUIRE_TEST_GROUPS "" CACHE STRING
    "Test groups that must be registered, a list; all: every group this configuration can hold")
set(testGroupsDefined)
set(testGroupsLeftOut)
set(testGroupsLeftOutBriefly)
# Every test of a group that is there is registered; its name in this list says so.
set(BITMAP_HELLO_TEST_GROUPS)

# The path that a test program sees as the compile definition NAME; with TARGET, a program that
# this build makes, built before the tests that use it.
function(test_path name value)
  cmake_parse_arguments(PARSE_ARGV 2 path "" "TARGET" "")
  set_property(GLOBAL PROPERTY testPath_${name} "${value}")
  set_property(GLOBAL PROPERTY testPathTarget_${name} "${path_TARGET}")
endfunction()

# A system tool for the tests: found as VAR_PROGRAM, given to them as VAR_PATH, named by NAME
# when missing. Further arguments go to find_program.
function(find_test_tool var name)
  find_program(${var}_PROGRAM ${name} ${ARGN})
  set_property(GLOBAL PROPERTY testNeedName_${var}_PROGRAM "${name}")
  if(${var}_PROGRAM)
    test_path(${var}_PATH "${${var}_PROGRAM}")
  endif()
endfunction()

# The paths NAME... as compile definitions of target, and the programs among them as its
# dependencies.
function(target_test_paths target)
  foreach(name IN LISTS ARGN)
    get_property(known GLOBAL PROPERTY testPath_${name} SET)
    if(NOT known)
      message(FATAL_ERROR "${target}: no test path ${name} (cmake/TestGroups.cmake sets them)")
    endif()
    get_property(value GLOBAL PROPERTY testPath_${name})
    get_property(program GLOBAL PROPERTY testPathTarget_${name})
    target_compile_definitions(${target} PRIVATE ${name}="${value}")
    if(program)
      add_dependencies(${target} ${program})
    endif()
  endforeach()
endfunction()

# The Debian packages of each group, for scripts/install-deps and for the messages below.
set(debianPackages ${PROJECT_SOURCE_DIR}/scripts/debian-packages)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debianPackages})

# A group of tests: there when this configuration can hold it (CONFIGURED, a condition that is
# the configuration's choice, with HOW saying how to choose it), every variable in NEEDS is true
# and every test group that its lines in scripts/debian-packages bring in is there.
function(test_group name)
  cmake_parse_arguments(PARSE_ARGV 1 group "" "HOW" "NEEDS;CONFIGURED")
  set(packages)
  set(missing)
  set(groups ${name})
  while(groups)
    list(POP_FRONT groups group)
    file(STRINGS ${debianPackages} lines REGEX "^${group}:")
    if(NOT lines)
      message(FATAL_ERROR "No group ${group} in ${debianPackages}")
    endif()
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^${group}: *" "" line "${line}")
      string(REGEX REPLACE " +" ";" words "${line}")
      foreach(word IN LISTS words)
        if(NOT word MATCHES "^\\+(.*)")
          list(APPEND packages ${word})
        elseif(CMAKE_MATCH_1 IN_LIST testGroupsDefined)
          if(NOT CMAKE_MATCH_1 IN_LIST BITMAP_HELLO_TEST_GROUPS)
            list(APPEND missing "the ${CMAKE_MATCH_1} group")
          endif()
        elseif(NOT CMAKE_MATCH_1 STREQUAL "run")
          # A group that only installs (windows): its packages are this group's too. The build's
          # own (run) are there already.
          list(APPEND groups ${CMAKE_MATCH_1})
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(JOIN packages " " packagesText)
  set(testGroupsDefined ${testGroupsDefined} ${name} PARENT_SCOPE)
  if(group_CONFIGURED)
    if(NOT (${group_CONFIGURED}))
      set(entry "${name} tests left out: not in this configuration (${group_HOW}, its Debian packages: ${packagesText})")
      set(testGroupsLeftOut ${testGroupsLeftOut} "${entry}" PARENT_SCOPE)
      set(testGroupsLeftOutBriefly ${testGroupsLeftOutBriefly} "${name} tests left out: ${group_HOW}" PARENT_SCOPE)
      set(testGroupLeftOut_${name} "${entry}" PARENT_SCOPE)
      set(testGroupNotConfigured_${name} TRUE PARENT_SCOPE)
      return()
    endif()
  endif()
  # What brings the missing in: install-deps, unless each has a remedy of its own.
  set(remedies)
  if(missing)
    set(remedies "scripts/install-deps ${name}")
  endif()
  foreach(var IN LISTS group_NEEDS)
    if(NOT ${var})
      get_property(what GLOBAL PROPERTY testNeedName_${var})
      if(NOT what)
        set(what ${var})
      endif()
      list(APPEND missing "${what}")
      get_property(remedy GLOBAL PROPERTY testNeedRemedy_${var})
      if(NOT remedy)
        set(remedy "scripts/install-deps ${name}")
      endif()
      list(APPEND remedies "${remedy}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missingText)
    list(REMOVE_DUPLICATES remedies)
    list(JOIN remedies ", " remediesText)
    set(entry "${name} tests left out for want of ${missingText}: ${remediesText} (its Debian packages: ${packagesText})")
    set(testGroupsLeftOut ${testGroupsLeftOut} "${entry}" PARENT_SCOPE)
    set(testGroupsLeftOutBriefly ${testGroupsLeftOutBriefly} "${name} tests left out: ${remediesText}" PARENT_SCOPE)
    set(testGroupLeftOut_${name} "${entry}" PARENT_SCOPE)
    return()
  endif()
  set(BITMAP_HELLO_TEST_GROUPS ${BITMAP_HELLO_TEST_GROUPS} ${name} PARENT_SCOPE)
endfunction()

# A GoogleTest program of a group: not made at all when its group is left out. LIBRARIES are linked
# besides GoogleTest's main, PATHS come from the table above, DEFINITIONS are further compile
# definitions. Its cases are CTest tests labelled with the group, each with TIMEOUT seconds at most
# (CTest's default without), RUN_SERIAL alone; with WHOLE the program is one CTest test (where
# listing its cases needs what only the run sets up); with BUILD_ONLY it is made, not registered.
function(add_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 test "RUN_SERIAL;WHOLE;BUILD_ONLY" "GROUP;TIMEOUT" "SOURCES;LIBRARIES;PATHS;DEFINITIONS")
  if(NOT test_GROUP)
    message(FATAL_ERROR "add_test_program(${name}): no GROUP")
  endif()
  if(NOT test_GROUP IN_LIST testGroupsDefined)
    message(FATAL_ERROR "add_test_program(${name}): no test group ${test_GROUP}")
  endif()
  if(NOT test_GROUP IN_LIST BITMAP_HELLO_TEST_GROUPS)
    return()
  endif()
  add_executable(${name} ${test_SOURCES})
  target_link_libraries(${name} PRIVATE ${test_LIBRARIES} GTest::gtest_main project_warnings)
  target_test_paths(${name} ${test_PATHS})
  if(test_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${test_DEFINITIONS})
  endif()
  set(properties LABELS ${test_GROUP})
  if(test_TIMEOUT)
    list(APPEND properties TIMEOUT ${test_TIMEOUT})
  endif()
  if(test_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(test_BUILD_ONLY)
    return()
  elseif(test_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# Labels a test registered with add_test with its group; the caller registers it only when the
# group is there.
function(label_tests group)
  set_tests_properties(${ARGN} PROPERTIES LABELS ${group})
endfunction()

test_group(unit)

if(WIN32)
  # The Windows build's own tests are all of one kind; the Linux build runs them under Wine.
  return()
endif()

# The programs the build makes, as the tests and the benchmarks start them.
test_path(BITMAP_HELLO_PATH "$<TARGET_FILE:bitmap-hello>" TARGET bitmap-hello)
test_path(WINDOWED_FAILS_PATH "$<TARGET_FILE:bitmap-hello-windowed-fails>" TARGET bitmap-hello-windowed-fails)
test_path(SCRIPTED_PROGRAM_PATH "$<TARGET_FILE:bitmap-hello-scripted>" TARGET bitmap-hello-scripted)
test_path(KEY_LOG_PATH "$<TARGET_FILE:key_log>" TARGET key_log)
test_path(METRICS_PRINTER_PATH "$<TARGET_FILE:metrics_printer>" TARGET metrics_printer)
test_path(WINDOWED_FAILS_METRICS_PRINTER_PATH "$<TARGET_FILE:metrics_printer_windowed_fails>"
          TARGET metrics_printer_windowed_fails)
test_path(CRASH_PRELOAD_PATH "$<TARGET_FILE:crash_preload>" TARGET crash_preload)
test_path(WAYLAND_KEYBOARD_PATH "$<TARGET_FILE:wayland_test_keyboard>" TARGET wayland_test_keyboard)
test_path(WAYLAND_RELAY_PATH "$<TARGET_FILE:wayland_relay>" TARGET wayland_relay)
test_path(BENCH_HOOKS_PATH "$<TARGET_FILE:bench_hooks>" TARGET bench_hooks)
test_path(BARE_X11_PATH "$<TARGET_FILE:bare_x11>" TARGET bare_x11)
test_path(BARE_WAYLAND_PATH "$<TARGET_FILE:bare_wayland>" TARGET bare_wayland)
test_path(VALGRIND_SUPPRESSIONS "${PROJECT_SOURCE_DIR}/sanitizers/valgrind.supp")

# x11: private X servers (Xvfb; Xorg with its dummy driver; XWayland under weston), the window
# managers, the keyboard and screen tools, the session bus, memcheck.
find_package(X11)
set_property(GLOBAL PROPERTY testNeedName_X11_Xtst_FOUND "the XTEST library")
find_test_tool(XVFB Xvfb)
find_test_tool(OPENBOX openbox)
find_test_tool(MATCHBOX matchbox-window-manager)
find_test_tool(XRANDR xrandr)
find_test_tool(SETXKBMAP setxkbmap)
find_test_tool(XDOTOOL xdotool)
find_test_tool(XPROP xprop)
find_test_tool(XORG Xorg PATHS /usr/lib/xorg NO_DEFAULT_PATH)
find_file(DUMMY_VIDEO_DRIVER dummy_drv.so PATHS /usr/lib/xorg/modules/drivers NO_DEFAULT_PATH)
set_property(GLOBAL PROPERTY testNeedName_DUMMY_VIDEO_DRIVER "Xorg's dummy video driver")
find_test_tool(WESTON weston)
find_test_tool(XWAYLAND Xwayland)
find_test_tool(DBUS_DAEMON dbus-daemon)
# localedef itself is essential; the locale sources it builds the terminal's Latin-1 locale from
# are not.
find_file(LOCALE_SOURCE fr_FR PATHS /usr/share/i18n/locales NO_DEFAULT_PATH)
set_property(GLOBAL PROPERTY testNeedName_LOCALE_SOURCE "the locale sources")
set(x11Needs X11_Xtst_FOUND XVFB_PROGRAM OPENBOX_PROGRAM MATCHBOX_PROGRAM XRANDR_PROGRAM SETXKBMAP_PROGRAM
             XDOTOOL_PROGRAM XPROP_PROGRAM XORG_PROGRAM DUMMY_VIDEO_DRIVER WESTON_PROGRAM XWAYLAND_PROGRAM
             DBUS_DAEMON_PROGRAM LOCALE_SOURCE)
# An instrumented build cannot run under memcheck; there the program is checked by the sanitizers.
if(NOT BITMAP_HELLO_SANITIZE)
  find_test_tool(VALGRIND valgrind)
  find_file(mesa_driver swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri NO_DEFAULT_PATH)
  set_property(GLOBAL PROPERTY testNeedName_mesa_driver "Mesa's software driver swrast_dri.so")
  test_path(MESA_DRIVER_PATH "${mesa_driver}")
  list(APPEND x11Needs VALGRIND_PROGRAM mesa_driver)
endif()
test_group(x11 NEEDS ${x11Needs})

# wayland: a headless sway of the tests' own, its tree read through jq and its pixels through grim,
# and weston's kiosk shell nested in Xvfb.
find_test_tool(SWAY sway)
find_test_tool(SWAYMSG swaymsg)
find_test_tool(SWAYIDLE swayidle)
find_test_tool(GRIM grim)
find_test_tool(JQ jq)
find_test_tool(WESTON_SCREENSHOOTER weston-screenshooter)
test_group(wayland NEEDS SWAY_PROGRAM SWAYMSG_PROGRAM SWAYIDLE_PROGRAM GRIM_PROGRAM JQ_PROGRAM WESTON_SCREENSHOOTER_PROGRAM)

# wine: the Windows build's programs (scripts/build-windows makes them) under Wine, on Xvfb. The
# checked build leaves them to the plain one: its instruments do not reach the Windows executable.
find_test_tool(WINE wine)
set(BITMAP_HELLO_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows CACHE PATH
    "The Windows build tree (scripts/build-windows) whose programs the Wine tests run")
set(windowsExe ${BITMAP_HELLO_WINDOWS_BUILD}/app/bitmap-hello.exe)
if(EXISTS ${windowsExe})
  set(windowsBuildFound TRUE)
endif()
test_path(WINDOWS_BUILD_DIR "${BITMAP_HELLO_WINDOWS_BUILD}")
test_path(BITMAP_HELLO_EXE "${windowsExe}")
foreach(program WINDOWED_FAILS=bitmap-hello-windowed-fails KEYLOG=win32_keylog SCREENSAVER_FLAG=screensaver_flag
                RESOURCE_READER=resource_reader GUI_LAUNCHER=gui_launcher SESSION_END=session_end
                WITHOUT_HIGH_RESOLUTION_TIMER=bitmap-hello-without-high-resolution-timer)
  string(REPLACE "=" ";" program ${program})
  list(GET program 0 name)
  list(GET program 1 file)
  test_path(${name}_EXE "${BITMAP_HELLO_WINDOWS_BUILD}/tests/wine/${file}.exe")
endforeach()
set_property(GLOBAL PROPERTY testNeedName_windowsBuildFound "${windowsExe}")
set_property(GLOBAL PROPERTY testNeedRemedy_windowsBuildFound "scripts/build-windows ${BITMAP_HELLO_WINDOWS_BUILD}")
test_group(wine CONFIGURED NOT BITMAP_HELLO_SANITIZE HOW "the plain build runs them"
           NEEDS WINE_PROGRAM windowsBuildFound)

# web: the web build's pages (scripts/build-web makes them) in headless Chromium, driven by
# puppeteer-core from npm and served by Python's static server. The checked build leaves them to
# the plain one: its instruments do not reach the wasm.
find_test_tool(CHROMIUM chromium)
find_test_tool(NODE node)
find_test_tool(NPM npm)
find_test_tool(PYTHON3 python3)
set(BITMAP_HELLO_WEB_BUILD ${CMAKE_BINARY_DIR}/web CACHE PATH
    "The web build tree (scripts/build-web) whose pages the browser tests load")
if(EXISTS ${BITMAP_HELLO_WEB_BUILD}/bitmap-hello.html AND EXISTS ${BITMAP_HELLO_WEB_BUILD}/tests/web/key_log.html)
  set(webBuildFound TRUE)
endif()
set_property(GLOBAL PROPERTY testNeedName_webBuildFound "the pages of ${BITMAP_HELLO_WEB_BUILD}")
set_property(GLOBAL PROPERTY testNeedRemedy_webBuildFound "scripts/build-web ${BITMAP_HELLO_WEB_BUILD}")
test_group(web CONFIGURED NOT BITMAP_HELLO_SANITIZE HOW "the plain build runs them"
           NEEDS CHROMIUM_PROGRAM NODE_PROGRAM NPM_PROGRAM PYTHON3_PROGRAM webBuildFound)

# package: the installed tree's and the desktop entries' validators; scripts/test adds the Debian
# package's own test (packaging/test_package.sh: dpkg-dev, lintian, file).
find_test_tool(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_test_tool(MANDOC mandoc)
find_test_tool(APPSTREAMCLI appstreamcli)
test_group(package NEEDS DESKTOP_FILE_VALIDATE_PROGRAM MANDOC_PROGRAM APPSTREAMCLI_PROGRAM)

# style: the style check's own test; scripts/check-style also needs clang-tidy.
find_test_tool(CLANG_FORMAT clang-format)
find_test_tool(GIT git)
test_group(style NEEDS CLANG_FORMAT_PROGRAM GIT_PROGRAM)

# bench: the benchmarks' smoke runs, the drawing's on headless Mesa and the end-to-end runner's
# under the x11 and wayland groups' servers.
find_package(benchmark QUIET)
set_property(GLOBAL PROPERTY testNeedName_benchmark_FOUND "Google Benchmark")
test_group(bench NEEDS benchmark_FOUND)

# fuzz: the libFuzzer targets, built and run briefly when chosen.
test_group(fuzz CONFIGURED BITMAP_HELLO_FUZZ HOW "-DCMAKE_CXX_COMPILER=clang++ -DBITMAP_HELLO_FUZZ=ON")

set(requiredGroups ${BITMAP_HELLO_REQUIRE_TEST_GROUPS})
if(requiredGroups STREQUAL "all")
  set(requiredGroups)
  foreach(group IN LISTS testGroupsDefined)
    if(NOT testGroupNotConfigured_${group})
      list(APPEND requiredGroups ${group})
    endif()
  endforeach()
endif()
foreach(group IN LISTS requiredGroups)
  if(NOT group IN_LIST testGroupsDefined)
    message(FATAL_ERROR "BITMAP_HELLO_REQUIRE_TEST_GROUPS: no test group ${group} (there are: ${testGroupsDefined})")
  endif()
  if(NOT group IN_LIST BITMAP_HELLO_TEST_GROUPS)
    message(FATAL_ERROR "BITMAP_HELLO_REQUIRE_TEST_GROUPS names ${group}, but ${testGroupLeftOut_${group}}")
  endif()
endforeach()

# Said now, and by ctest as tests that did not run (disabled, each named by what it leaves out and
# what brings it in), so that a passing run does not hide what it left out.
if(testGroupsLeftOut)
  list(JOIN testGroupsLeftOut "\n  " leftOut)
  list(JOIN BITMAP_HELLO_TEST_GROUPS ", " registered)
  message(NOTICE "Tests registered: ${registered}. Test groups left out:\n  ${leftOut}")
  foreach(entry IN LISTS testGroupsLeftOutBriefly)
    add_test(NAME "${entry}" COMMAND ${CMAKE_COMMAND} -E echo "${entry}")
    set_tests_properties("${entry}" PROPERTIES DISABLED TRUE)
  endforeach()
else()
  message(STATUS "Test groups: every group is registered (${testGroupsDefined})")
endif()
