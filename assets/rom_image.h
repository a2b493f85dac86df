#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zorvane::assets {

// One cartridge image read through the console's LoROM view: only addresses with bit 15 set
// map into the file, each bank (bit 23 ignored) selecting one 32 KiB block.
class RomImage {
 public:
  explicit RomImage(std::vector<uint8_t> bytes);

  static RomImage load(const std::filesystem::path& path);

  size_t size() const { return bytes_.size(); }
  // The whole image, for checksums (a save state's cartridge id is its CRC-32).
  std::span<const uint8_t> bytes() const { return bytes_; }

  uint32_t lorom_offset(uint32_t address) const;

  // Bit 15 clear is RAM, a register or a low-bank mirror: reads 0, as table walkers expect.
  uint8_t read8(uint32_t address) const {
    if ((address & 0x8000U) == 0) {
      return 0;
    }
    const uint32_t offset = mapped_offset(address);
    if (offset >= bytes_.size()) {
      throw_beyond_image(address);
    }
    return bytes_[offset];
  }

  // The high byte comes from address + 1 as a plain 32-bit successor, not wrapped in the bank.
  uint16_t read16(uint32_t address) const {
    return static_cast<uint16_t>(read8(address) | (read8(address + 1U) << 8));
  }

  int16_t read_i16(uint32_t address) const { return static_cast<int16_t>(read16(address)); }

 private:
  static uint32_t mapped_offset(uint32_t address) {
    return (address & 0x7FFFU) | ((address >> 1) & 0x3F8000U);
  }
  [[noreturn]] static void throw_beyond_image(uint32_t address);

  std::vector<uint8_t> bytes_;
};

}  // namespace zorvane::assets
