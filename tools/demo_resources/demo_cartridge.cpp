/*
 * Derives the demo images and symbol texts from the two assembled editions. The loader checks that
 * both images have the full runtime size, and the functions after it rely on that for their fixed
 * offsets. Each derived image is a copy that gets its header bytes and other changes first, then
 * its title, then its checksum, since a later change would make the checksum stale. Symbol texts
 * come from filtering the linker's label lines.
 */
#include "tools/demo_resources/demo_cartridge.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

namespace zorvane::tools::demo {
namespace {

constexpr std::size_t kBankSize = 0x8000;
constexpr std::size_t kHeader = 0x7FC0;  // $00FFC0 in the LoROM view
// The header's size byte is a power of two in KiB: 1 KiB << 10 is 1 MiB, matching kCanonicalSize.
constexpr uint8_t kCanonicalSizeCode = 0x0A;

std::vector<uint8_t> read_image(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("unable to read demo cartridge image " + path.string());
  std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (image.size() != kRuntimeSize) {
    throw std::invalid_argument("demo cartridge image " + path.string() + " is not 2 MiB");
  }
  return image;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("unable to read demo cartridge labels " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put16(std::vector<uint8_t>& image, std::size_t offset, uint16_t value) {
  image[offset] = static_cast<uint8_t>(value);
  image[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The cartridge header's checksum: the 16-bit sum of every byte, and its complement.
void seal(std::vector<uint8_t>& image) {
  // The fields are preset so that their four bytes add 0xFF + 0xFF = 510 to the sum. A value and
  // its complement also add 510, so the stored sum still holds for the finished image. A sum of
  // 0x1234 is stored with complement 0xEDCB. Even 2 MiB of 0xFF bytes stays below 2^32.
  put16(image, kHeader + 0x1C, 0xFFFF);
  put16(image, kHeader + 0x1E, 0x0000);
  uint32_t sum = 0;
  for (const uint8_t byte : image) {
    sum += byte;
  }
  put16(image, kHeader + 0x1C, static_cast<uint16_t>(~sum));
  put16(image, kHeader + 0x1E, static_cast<uint16_t>(sum));
}

void put_title(std::vector<uint8_t>& image, std::string_view title) {
  // The title field is exactly 21 bytes: shorter titles are padded with spaces, longer ones cut.
  for (std::size_t i = 0; i < 21; ++i) {
    image[kHeader + i] = static_cast<uint8_t>(i < title.size() ? title[i] : ' ');
  }
}

std::vector<uint8_t> sealed(std::vector<uint8_t> image, std::string_view title) {
  put_title(image, title);
  seal(image);
  return image;
}

}  // namespace

CartridgeBuild load_cartridge_build(const std::filesystem::path& folder) {
  return {read_image(folder / "retail.bin"), read_text(folder / "retail.lbl"),
          read_image(folder / "ov.bin"), read_text(folder / "ov.lbl")};
}

CartridgeBuild default_cartridge_build() {
  return load_cartridge_build(ZORVANE_DEMO_CARTRIDGE_DIR);
}

std::string symbol_text_from_labels(std::string_view labels) {
  std::string text;
  std::unordered_set<std::string> seen;
  std::istringstream lines{std::string(labels)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind;
    std::string address;
    std::string name;
    // Skips any line without three fields, the kind "al", or a dot followed by at least one
    // character.
    if (!(fields >> kind >> address >> name) || kind != "al" || name.size() < 2 || name[0] != '.') {
      continue;
    }
    name.erase(0, 1);
    // The cartridge's own helpers have lower-case names: only its public names go into the
    // symbol text, so no helper can stand in for a name the runtime looks up.
    if (std::any_of(name.begin(), name.end(),
                    [](unsigned char c) { return std::islower(c) != 0; })) {
      continue;
    }
    if (!seen.insert(name).second) continue;
    std::transform(address.begin(), address.end(), address.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    text += name + "\t$" + address + "\n";
  }
  return text;
}

std::vector<uint8_t> canonical_cartridge(const CartridgeBuild& build) {
  // Needs a retail image of at least 1 MiB, so a CartridgeBuild filled in by hand must supply one
  // too.
  std::vector<uint8_t> image(
      build.retail_image.begin(),
      build.retail_image.begin() + static_cast<std::ptrdiff_t>(kCanonicalSize));
  image[kHeader + 0x17] = kCanonicalSizeCode;
  image[kHeader + 0x1B] = 0x02;  // the canonical revision is the third release
  return sealed(std::move(image), "ZORVANE DEMO");
}

std::vector<uint8_t> other_revision_cartridge(int revision, const CartridgeBuild& build) {
  if (revision < 0 || revision >= kOtherRevisionCount) {
    throw std::out_of_range("demo revision index out of range");
  }
  std::vector<uint8_t> image = canonical_cartridge(build);
  const auto index = static_cast<std::size_t>(revision);
  // A few changed bytes in the unused end of a bank, and another country and version byte.
  const std::size_t bank = 0x10 + index;
  for (std::size_t i = 0; i < 16; ++i) {
    image[bank * kBankSize + 0x100 + i] = static_cast<uint8_t>(0xC0 + index);
  }
  image[kHeader + 0x19] = static_cast<uint8_t>(index < 2 ? 0x00 : 0x02);
  image[kHeader + 0x1B] = static_cast<uint8_t>(index % 2);
  // The checksum copied from the canonical image no longer fits after these changes, so the image
  // is sealed again.
  return sealed(std::move(image), "ZORVANE DEMO");
}

std::vector<uint8_t> retail_runtime_image(const CartridgeBuild& build) {
  // sealed takes its image by value, so the caller's build stays as the linker wrote it.
  return sealed(build.retail_image, "ZORVANE DEMO RUNTIME");
}

std::vector<uint8_t> ov_runtime_image(const CartridgeBuild& build) {
  return sealed(build.ov_image, "ZORVANE OV DEMO");
}

std::string retail_symbols(const CartridgeBuild& build) {
  return symbol_text_from_labels(build.retail_labels);
}

std::string ov_symbols(const CartridgeBuild& build) {
  return symbol_text_from_labels(build.ov_labels);
}

}  // namespace zorvane::tools::demo
