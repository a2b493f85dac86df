// Where the running program lives.
#pragma once

#include <filesystem>

namespace zorvane::app {

// The executable's path from the kernel's link "/proc/self/exe", made weakly canonical; when that
// cannot be read, `argv0` made absolute.
std::filesystem::path executable_path(const char* argv0);

}  // namespace zorvane::app
