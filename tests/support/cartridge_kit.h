// The synthetic cartridge kit: a few lines in a test build a LoROM image with just the bytes and
// symbols the test needs.
//
//   testing::CartridgeKit kit;                      // 4 banks of zeroes ($00-$03)
//   kit.bytes(0x018000, {0x04, 1, 5, 6, 7, 0x00})   // bytes at console addresses
//      .word(0x018010, 0x8213)                      // 16-bit little-endian
//      .symbol("SINTAB", 0x028000);                 // "SINTAB $028000" in the symbol text
//   assets::RomImage rom = kit.rom();
//   assets::SymbolMap symbols = kit.symbols();
//
// Only console addresses with bit 15 set map into the image (the LoROM window); the file offset
// is (address & 0x7FFF) | ((address >> 1) & 0x3F8000), so bank n is the n-th 32 KiB block and
// banks $80-$FF mirror $00-$7F. Writing outside the window or past the image throws
// std::out_of_range, so a mistyped fixture fails loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"

namespace zorvane::testing {

class CartridgeKit {
 public:
  static constexpr std::size_t kBankSize = 0x8000;

  // A zeroed image of `size` bytes, a non-zero multiple of 32 KiB (std::invalid_argument if not).
  explicit CartridgeKit(std::size_t size = 4 * kBankSize);

  // File offset of a console address, checked against the window and the image size.
  std::size_t offset_of(uint32_t address) const;

  CartridgeKit& byte(uint32_t address, uint8_t value);
  CartridgeKit& word(uint32_t address, uint16_t value);  // little-endian
  CartridgeKit& bytes(uint32_t address, std::span<const uint8_t> block);
  CartridgeKit& bytes(uint32_t address, std::initializer_list<uint8_t> block) {
    return bytes(address, std::span<const uint8_t>(block.begin(), block.size()));
  }
  CartridgeKit& words(uint32_t address, std::initializer_list<uint16_t> block);

  // Adds "NAME $address" to the symbol text; a name may be given several addresses.
  CartridgeKit& symbol(std::string name, uint32_t address);

  // The raw image, for tests that poke file offsets directly (textures read the file).
  std::vector<uint8_t>& image() { return image_; }
  const std::vector<uint8_t>& image() const { return image_; }

  assets::RomImage rom() const { return assets::RomImage(image_); }
  // One "NAME\t$hex" line per symbol, in the order they were added.
  std::string symbol_text() const;
  assets::SymbolMap symbols() const { return assets::SymbolMap::parse(symbol_text()); }

 private:
  std::vector<uint8_t> image_;
  std::vector<std::pair<std::string, uint32_t>> symbols_;
};

}  // namespace zorvane::testing
