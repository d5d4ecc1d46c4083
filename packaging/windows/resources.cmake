# The Windows executable as Windows users and packagers see it, included where bitmap-hello is
# defined: its resources (manifest, icon drawn at build time, version record), the version and time
# stamp in its header, and its debug information moved out into bitmap-hello.exe.debug.
include(${PROJECT_SOURCE_DIR}/packaging/windows/identity.cmake)

# The icon maker runs here, on the build machine: compiled by the build machine's own compiler from
# the same sources as the Linux build's, since nothing built for Windows can run during the build.
find_program(BITMAP_HELLO_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(iconMakerSources ${PROJECT_SOURCE_DIR}/packaging/make_icons.cpp ${PROJECT_SOURCE_DIR}/text/program_icon.cpp
                     ${PROJECT_SOURCE_DIR}/text/font_data.cpp ${PROJECT_SOURCE_DIR}/tools/png_write.cpp)
file(GLOB iconMakerHeaders ${PROJECT_SOURCE_DIR}/text/*.h
     ${PROJECT_SOURCE_DIR}/tools/png_write.h)
set(iconMaker ${CMAKE_CURRENT_BINARY_DIR}/make_icons_host)
add_custom_command(OUTPUT ${iconMaker}
                   COMMAND ${BITMAP_HELLO_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR} ${iconMakerSources}
                           -lpng -o ${iconMaker}
                   DEPENDS ${iconMakerSources} ${iconMakerHeaders}
                   COMMENT "Building the icon maker for the build machine")
add_custom_command(OUTPUT ${BITMAP_HELLO_ICO}
                   COMMAND ${iconMaker} --ico ${BITMAP_HELLO_ICO}
                   DEPENDS ${iconMaker}
                   COMMENT "Drawing the Windows icon")

set(BITMAP_HELLO_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/bitmap-hello.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/bitmap-hello.manifest.in ${BITMAP_HELLO_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/bitmap-hello.rc.in ${CMAKE_CURRENT_BINARY_DIR}/bitmap-hello.rc
               @ONLY)
target_sources(bitmap-hello PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/bitmap-hello.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/bitmap-hello.rc PROPERTIES
                            OBJECT_DEPENDS "${BITMAP_HELLO_ICO};${BITMAP_HELLO_MANIFEST}")

# The link time stamp: SOURCE_DATE_EPOCH when set, else the last commit's time, so that two
# builds of one commit give the same bytes. The linker and strip both read it.
set(linkEpoch "$ENV{SOURCE_DATE_EPOCH}")
if(linkEpoch STREQUAL "")
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE linkEpoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE gitStatus)
  if(NOT gitStatus EQUAL 0 OR linkEpoch STREQUAL "")
    set(linkEpoch 0)
  endif()
endif()
set(BITMAP_HELLO_LINK_EPOCH ${linkEpoch} CACHE STRING "The executable's link time stamp (seconds since 1970)" FORCE)
set(withEpoch ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${BITMAP_HELLO_LINK_EPOCH})
string(JOIN " " linkLauncher ${withEpoch})
set_property(TARGET bitmap-hello PROPERTY RULE_LAUNCH_LINK "${linkLauncher}")
# The header's image version, after the 0.0 that CMake's link rule writes for a target without
# VERSION (which would also make the exe a symbolic link on this host).
target_link_libraries(bitmap-hello PRIVATE
                      -Wl,--major-image-version,${PROJECT_VERSION_MAJOR},--minor-image-version,${PROJECT_VERSION_MINOR})

# Every build but a debug one ships stripped; a debugger finds the rest through the debug link.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_custom_command(TARGET bitmap-hello POST_BUILD
                     COMMAND ${withEpoch} ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:bitmap-hello>
                             $<TARGET_FILE_NAME:bitmap-hello>.debug
                     COMMAND ${withEpoch} ${CMAKE_STRIP} --strip-all $<TARGET_FILE_NAME:bitmap-hello>
                     COMMAND ${withEpoch} ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:bitmap-hello>.debug
                             $<TARGET_FILE_NAME:bitmap-hello>
                     WORKING_DIRECTORY $<TARGET_FILE_DIR:bitmap-hello>
                     COMMENT "Moving the debug information into bitmap-hello.exe.debug")
endif()
