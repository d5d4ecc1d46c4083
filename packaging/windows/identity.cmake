# The names, version and copyright that the executable's resources and the Windows packages
# carry; included by both.
set(BITMAP_HELLO_PRODUCT ${PROJECT_NAME})
set(BITMAP_HELLO_VENDOR "bitmap-hello developers")
set(BITMAP_HELLO_COPYRIGHT "Copyright © 2026 the bitmap-hello developers")
set(BITMAP_HELLO_FILE_VERSION_DOTS ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(BITMAP_HELLO_FILE_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
# Drawn by the build next to the exe (resources.cmake).
set(BITMAP_HELLO_ICO ${PROJECT_BINARY_DIR}/app/bitmap-hello.ico)
