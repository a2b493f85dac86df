// Writes SMAA's area table (160 x 560 texels of two bytes) and search table (64 x 16 texels of
// one byte) as raw files for the build to embed.
//
// usage: zorvane_smaa_tables <area table file> <search table file>
#include <cstdio>
#include <fstream>
#include <span>

#include "tools/smaa_tables/smaa_area_table.h"
#include "tools/smaa_tables/smaa_search_table.h"

namespace {

bool write_file(const char* path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "zorvane_smaa_tables: cannot write %s\n", path);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorvane_smaa_tables <area table file> <search table file>\n");
    return 2;
  }
  const auto area = zorvane::tools::smaa_area_table();
  const auto search = zorvane::tools::smaa_search_table();
  return write_file(argv[1], area) && write_file(argv[2], search) ? 0 : 1;
}
