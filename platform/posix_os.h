// The POSIX operating-system services behind platform.h, and the pure path rules they use, which
// the tests call directly.
#pragma once

#include <string>
#include <string_view>

// The running executable's full path as the kernel reports it, or for a path longer than the kernel
// reports, the name it was started by resolved against the first working directory; "" if neither
// can be read. Read at the first call, which must come before the working directory changes.
std::string ExecutablePath();

// `path` with its last '/' and everything after it removed; "/" when that '/' is the first byte,
// "" when there is none.
std::string DirectoryOfPath(std::string_view path);

// The last component of `path` (after its last '/'), with its last extension removed: the dot
// starting it and what follows. A leading dot starts no extension (".profile" stays whole).
std::string_view StemOfPath(std::string_view path);
