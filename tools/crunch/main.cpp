// Crunches a file into the cartridge's crunched graphics format: the stream ends with its
// suffix, so a cartridge that includes it names its end.
//
//   usage: zorvane_crunch <input> <output>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/crunch/crunch.h"

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("unable to open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("unable to write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zorvane_crunch <input> <output>\n", stderr);
    return 2;
  }
  try {
    const std::vector<uint8_t> data = read_file(argv[1]);
    const auto length = static_cast<uint16_t>(data.size());
    write_file(argv[2], zorvane::tools::crunch(data).lay_out(length));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvane_crunch: %s\n", error.what());
    return 1;
  }
  return 0;
}
