// The POSIX operating-system services behind platform.h, and the pure path rules they use, which
// the tests call directly.
#pragma once

#include <string>
#include <string_view>

// The running executable's full path as the kernel reports it; "" if it cannot be read.
std::string ExecutablePath();

// `path` with its last '/' and everything after it removed; "/" when that '/' is the first byte,
// "" when there is none.
std::string DirectoryOfPath(std::string_view path);

// The last component of `path` (after its last '/'), with its last extension removed: the dot
// starting it and what follows. A leading dot starts no extension (".profile" stays whole).
std::string_view StemOfPath(std::string_view path);
