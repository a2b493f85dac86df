/*
 * Writes numbered seed files into an empty corpus folder and aborts the process when a checked
 * condition fails.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zorvane::fuzz {

void write_seeds(int argc, char** argv, const std::function<std::vector<Bytes>()>& seeds) {
  for (int i = 1; i < argc; ++i) {
    // A leading dash marks an option. The first other argument decides alone; later ones are not
    // looked at.
    if (argv[i][0] == '-') continue;
    const std::filesystem::path folder = argv[i];
    std::error_code error;
    // With an error_code a missing path gives false instead of throwing, and a folder with content
    // stays untouched.
    if (!std::filesystem::is_directory(folder, error) ||
        !std::filesystem::is_empty(folder, error)) {
      return;
    }
    int index = 0;
    for (const Bytes& seed : seeds()) {
      std::ofstream out(folder / ("seed-" + std::to_string(index++)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.data()),
                static_cast<std::streamsize>(seed.size()));
    }
    return;
  }
}

void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace zorvane::fuzz
