// The dynamic symbol table of an executable or library, read through nm: what it imports and what
// it exports, for the tests that hold the hooks and the program's imports to each other.
#pragma once

#include <functional>
#include <set>
#include <string>

// The names `path` defines (`defined`) or leaves for others to define, version suffixes removed;
// empty when nm fails.
std::set<std::string, std::less<>> DynamicSymbols(const std::string& path, bool defined);
