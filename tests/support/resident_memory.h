// The memory the process holds, for tests that bound a GPU pass's growth: the software GPU device
// keeps every shader it compiles for the whole run, its machine code in executable mappings of
// its own.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#ifdef __SANITIZE_ADDRESS__
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_heap_size();
#endif

namespace zorvane::testing {

// The process's resident memory in bytes. In a sanitizer build the heap the sanitizer maps counts
// only with what is allocated from it: its quarantine and free lists keep pages of the software
// device's many small blocks, which grow with the work done, not with what stays.
inline size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  size_t resident = 0;
  statm >> pages >> resident;
  size_t bytes = resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
#ifdef __SANITIZE_ADDRESS__
  const size_t heap = __sanitizer_get_heap_size();
  bytes = (bytes > heap ? bytes - heap : 0) + __sanitizer_get_current_allocated_bytes();
#endif
  return bytes;
}

// The bytes of executable memory mapped with no file behind it: the code a JIT compiler (the
// software device's shader compiler) produced. It grows with each shader compiled, whatever
// the heap does.
inline size_t compiled_code_bytes() {
  std::ifstream maps("/proc/self/maps");
  size_t total = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, path;
    fields >> range >> permissions >> offset >> device >> inode >> path;
    if (permissions.size() < 3 || permissions[2] != 'x' || !path.empty()) continue;
    const size_t dash = range.find('-');
    total += std::stoull(range.substr(dash + 1), nullptr, 16) -
             std::stoull(range.substr(0, dash), nullptr, 16);
  }
  return total;
}

}  // namespace zorvane::testing
