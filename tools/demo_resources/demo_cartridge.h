#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The project's own demo cartridge: a small original game assembled from resources/demo/ into
// two 2 MiB LoROM images (the retail edition and the OV edition) with the linker's label
// files. From them come the demo resource set the build carries when it is given no resource
// folder: the canonical cartridge a user would import, the two runtime images, and their
// symbol texts.
namespace zorvane::tools::demo {

inline constexpr std::size_t kCanonicalSize = 0x100000;  // 1 MiB, banks $00-$1F
inline constexpr std::size_t kRuntimeSize = 0x200000;    // 2 MiB, banks $00-$3F
// The non-canonical retail revisions, in the order of their patches 120 to 126.
inline constexpr int kOtherRevisionCount = 7;

// The assembled editions: each image as the linker wrote it and its label file.
struct CartridgeBuild {
  std::vector<uint8_t> retail_image;
  std::string retail_labels;
  std::vector<uint8_t> ov_image;
  std::string ov_labels;
};

// Reads "retail.bin", "retail.lbl", "ov.bin" and "ov.lbl" from a folder; std::runtime_error
// when one cannot be read, std::invalid_argument when an image is not 2 MiB.
CartridgeBuild load_cartridge_build(const std::filesystem::path& folder);
// The build's own cartridge (the folder the build assembles it into).
CartridgeBuild default_cartridge_build();

// The symbol text of a label file ("al 00ABCD .NAME" lines): one "NAME\t$00abcd" line per
// public name (one without lower-case letters), in the order of the labels, each name once (a
// name the linker lists twice keeps its first address).
std::string symbol_text_from_labels(std::string_view labels);

// The retail edition's first 1 MiB with its header saying so: what a user imports.
std::vector<uint8_t> canonical_cartridge(const CartridgeBuild& build = default_cartridge_build());
// Revision 0 to 6: a 1 MiB image that differs from the canonical one in its header and a few
// bytes, standing in for the retail revision whose patch id is 120 + revision.
std::vector<uint8_t> other_revision_cartridge(
    int revision, const CartridgeBuild& build = default_cartridge_build());
// The runtime images: the assembled editions with their header checksums.
std::vector<uint8_t> retail_runtime_image(const CartridgeBuild& build = default_cartridge_build());
std::vector<uint8_t> ov_runtime_image(const CartridgeBuild& build = default_cartridge_build());
std::string retail_symbols(const CartridgeBuild& build = default_cartridge_build());
std::string ov_symbols(const CartridgeBuild& build = default_cartridge_build());

}  // namespace zorvane::tools::demo
