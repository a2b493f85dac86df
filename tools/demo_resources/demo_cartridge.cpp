#include "tools/demo_resources/demo_cartridge.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace zorvane::tools::demo {
namespace {

constexpr std::size_t kBankSize = 0x8000;
constexpr std::size_t kHeader = 0x7FC0;  // $00FFC0 in the LoROM view

// Bank contents: a small linear congruential sequence per bank, so banks differ from each other.
void fill_bank(std::vector<uint8_t>& image, std::size_t bank, uint32_t salt) {
  uint32_t state = 0x2F6B1D37U ^ static_cast<uint32_t>(bank * 0x9E3779B9U) ^ salt;
  for (std::size_t i = 0; i < kBankSize; ++i) {
    state = state * 1664525U + 1013904223U;
    image[bank * kBankSize + i] = static_cast<uint8_t>(state >> 24);
  }
}

void put_text(std::vector<uint8_t>& image, std::size_t offset, std::string_view text,
              std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    image[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

void put16(std::vector<uint8_t>& image, std::size_t offset, uint16_t value) {
  image[offset] = static_cast<uint8_t>(value);
  image[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The cartridge header's checksum: the 16-bit sum of every byte, and its complement.
void seal(std::vector<uint8_t>& image) {
  put16(image, kHeader + 0x1C, 0xFFFF);
  put16(image, kHeader + 0x1E, 0x0000);
  uint32_t sum = 0;
  for (const uint8_t byte : image) {
    sum += byte;
  }
  put16(image, kHeader + 0x1C, static_cast<uint16_t>(~sum));
  put16(image, kHeader + 0x1E, static_cast<uint16_t>(sum));
}

void write_header(std::vector<uint8_t>& image, std::string_view title, uint8_t size_code,
                  uint8_t country, uint8_t version) {
  put_text(image, kHeader, title, 21);
  image[kHeader + 0x15] = 0x20;  // LoROM
  image[kHeader + 0x16] = 0x15;  // ROM, RAM, battery and coprocessor
  image[kHeader + 0x17] = size_code;
  image[kHeader + 0x18] = 0x05;  // 32 KiB cartridge RAM
  image[kHeader + 0x19] = country;
  image[kHeader + 0x1A] = 0x33;
  image[kHeader + 0x1B] = version;
  put16(image, kHeader + 0x3C, 0x8000);  // emulation-mode reset vector
}

std::vector<uint8_t> runtime_image(const std::vector<uint8_t>& canonical, std::string_view title,
                                   uint32_t salt) {
  if (canonical.size() != kCanonicalSize) {
    throw std::invalid_argument("demo runtime images derive from the 1 MiB canonical image");
  }
  std::vector<uint8_t> image(kRuntimeSize, 0);
  std::copy(canonical.begin(), canonical.end(), image.begin());
  // Banks $20-$3F: mostly empty, with one table per bank so the patch stays small.
  for (std::size_t bank = 0x20; bank < 0x40; ++bank) {
    for (std::size_t i = 0; i < 64; ++i) {
      image[bank * kBankSize + i] = static_cast<uint8_t>(bank + i * salt);
    }
  }
  write_header(image, title, 0x0B, 0x01, 0x02);
  seal(image);
  return image;
}

std::string symbol_text(std::initializer_list<std::pair<std::string_view, uint32_t>> symbols) {
  std::string text;
  char line[64];
  for (const auto& [name, address] : symbols) {
    std::snprintf(line, sizeof(line), "%.*s\t$%06x\n", static_cast<int>(name.size()), name.data(),
                  static_cast<unsigned>(address));
    text += line;
  }
  return text;
}

}  // namespace

std::vector<uint8_t> canonical_cartridge() {
  std::vector<uint8_t> image(kCanonicalSize);
  for (std::size_t bank = 0; bank < kCanonicalSize / kBankSize; ++bank) {
    fill_bank(image, bank, 0);
  }
  // $008000: SEI; CLC; XCE; BRA * -- a cartridge that parks its processor.
  constexpr uint8_t kReset[] = {0x78, 0x18, 0xFB, 0x80, 0xFE};
  std::copy(std::begin(kReset), std::end(kReset), image.begin());
  write_header(image, "ZORVANE DEMO", 0x0A, 0x01, 0x02);
  seal(image);
  return image;
}

std::vector<uint8_t> other_revision_cartridge(int revision) {
  if (revision < 0 || revision >= kOtherRevisionCount) {
    throw std::out_of_range("demo revision index out of range");
  }
  std::vector<uint8_t> image = canonical_cartridge();
  const auto index = static_cast<std::size_t>(revision);
  // A few changed bytes in a bank of its own and another country and version byte.
  for (std::size_t i = 0; i < 16; ++i) {
    image[(1 + index) * kBankSize + 0x100 + i] = static_cast<uint8_t>(0xC0 + index);
  }
  write_header(image, "ZORVANE DEMO", 0x0A, static_cast<uint8_t>(index < 2 ? 0x00 : 0x02),
               static_cast<uint8_t>(index % 2));
  seal(image);
  return image;
}

std::vector<uint8_t> retail_runtime_image(const std::vector<uint8_t>& canonical) {
  return runtime_image(canonical, "ZORVANE DEMO RUNTIME", 3);
}

std::vector<uint8_t> ov_runtime_image(const std::vector<uint8_t>& canonical) {
  return runtime_image(canonical, "ZORVANE OV DEMO", 5);
}

std::string retail_symbols() {
  return symbol_text({{"RESET", 0x008000}, {"DEMO_TABLE", 0x208000}, {"NUMBER_AL", 0x000046}});
}

std::string ov_symbols() {
  return symbol_text({{"RESET", 0x008000},
                      {"DEMO_TABLE", 0x208000},
                      {"NUMBER_AL", 0x000050},
                      {"OV_DEMO_TABLE", 0x218000}});
}

}  // namespace zorvane::tools::demo
