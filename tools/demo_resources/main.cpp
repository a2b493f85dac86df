// Writes the demo resource set into a folder, in the layout the resource library embeds:
// "<id>.bps" patches, "<id>.sym" symbol texts, "revisions.txt" with the revision CRC-32s, and
// the demo canonical cartridge itself (not embedded) for running the import by hand. The
// cartridge comes from the folder the build assembled it into.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/crc32.h"
#include "tools/bps/bps_writer.h"
#include "tools/demo_resources/demo_cartridge.h"

namespace {

namespace demo = zorvane::tools::demo;
namespace fs = std::filesystem;

// The retail revision names, in the order of the revision table; all but the first have the
// patch 120 + their index - 1.
constexpr std::string_view kRevisionNames[] = {
    "Zorvane (USA) (Rev 2)", "Zorvane (Japan)",   "Zorvane (Japan) (Rev 1)",   "Zorvane (USA)",
    "Zorvane (USA) (Rev 1)", "Orbathen (Europe)", "Orbathen (Europe) (Rev 1)", "Orbathen (Germany)",
};

void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw std::runtime_error("unable to write " + path.string());
  }
}

void write_text(const fs::path& path, std::string_view text) {
  write_file(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::string crc_line(uint32_t crc, std::string_view name) {
  char hex[16];
  std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(crc));
  return std::string(hex) + " " + std::string(name) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zorvane_demo_resources <output-folder> <cartridge-folder>\n", stderr);
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const demo::CartridgeBuild build = demo::load_cartridge_build(argv[2]);
    const std::vector<uint8_t> canonical = demo::canonical_cartridge(build);

    write_file(folder / "101.bps",
               zorvane::tools::make_bps_patch(canonical, demo::retail_runtime_image(build)));
    write_text(folder / "102.sym", demo::retail_symbols(build));
    write_file(folder / "108.bps",
               zorvane::tools::make_bps_patch(canonical, demo::ov_runtime_image(build)));
    write_text(folder / "109.sym", demo::ov_symbols(build));

    std::string revisions =
        "# CRC-32 of each supported retail revision's untouched 1 MiB image (demo set)\n";
    revisions += crc_line(zorvane::assets::crc32(canonical), kRevisionNames[0]);
    for (int revision = 0; revision < demo::kOtherRevisionCount; ++revision) {
      const std::vector<uint8_t> image = demo::other_revision_cartridge(revision, build);
      write_file(folder / (std::to_string(120 + revision) + ".bps"),
                 zorvane::tools::make_bps_patch(image, canonical));
      revisions += crc_line(zorvane::assets::crc32(image), kRevisionNames[1 + revision]);
    }
    write_text(folder / "revisions.txt", revisions);
    write_file(folder / "Zorvane (USA) (Rev 2).tvi", canonical);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvane_demo_resources: %s\n", error.what());
    return 1;
  }
  return 0;
}
