#pragma once

// Reading one setting of the simulated modules from the environment.

#include <cstddef>
#include <optional>
#include <string>

namespace simulator {

// The value of an environment variable; empty when it is not set. Any thread.
std::string environmentValue(const char* variable);

// The one line on stderr that says why a set variable keeps its default: its value is not
// `expected` (a phrase such as "a regular file of exactly 400 bytes"). Any thread.
void warnDefaultKept(const char* variable, const std::string& value, const char* expected);

// The first bytes, at most limit, of the regular file at path. Anything else is refused without
// a read: a folder, a device or a FIFO (which would block, as /dev/zero would never end). None
// when the path is refused or cannot be read. Never blocks; any thread.
std::optional<std::string> regularFileHead(const std::string& path, size_t limit);

// A switch: true for "1", false for "0", the default when unset or empty; any other value keeps
// the default, with the warning line. Any thread.
bool switchValue(const char* variable, bool defaultValue);

} // namespace simulator
