# Two builds of one commit in different folders give the same bytes, on every system: the folders'
# paths are kept out of what the compiler writes (debug information, which also decides the build
# id on Linux and the checksum a stripped Windows exe carries, and file names in messages). Debug
# builds keep the real paths, which debuggers find sources by. The build folder is named last:
# inside the sources, it is the longer match, and the one to win.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.;-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
