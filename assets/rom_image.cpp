/*
 * Holds one ROM file's bytes and turns console addresses into offsets within them. The constructor
 * enforces the size rules, load goes through it, and the address lookups share one mapping.
 */
#include "assets/rom_image.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "diagnostics/console_address.h"

namespace zorvane::assets {
namespace {

constexpr size_t kBlockSize = 0x8000;

std::string address_text(uint32_t address) {
  return "LoROM address " + diagnostics::console_address(address);
}

}  // namespace

RomImage::RomImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  if (bytes_.empty()) {
    throw std::invalid_argument("ROM image is empty");
  }
  // Only whole 32 KiB blocks pass: 0x100200 bytes leave 0x200 over, the size of a copier header.
  if (bytes_.size() % kBlockSize != 0) {
    throw std::invalid_argument("ROM image must not include a copier header");
  }
}

RomImage RomImage::load(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("unable to open ROM image: " + path.string());
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  return RomImage(std::move(bytes));
}

uint32_t RomImage::lorom_offset(uint32_t address) const {
  // Where read8 returns 0, this throws, because there is no offset to return.
  if ((address & 0x8000U) == 0) {
    throw std::out_of_range(address_text(address) + " is outside the cartridge window");
  }
  // Address 0x018000 gives offset 0x8000, the start of bank 1's block.
  const uint32_t offset = mapped_offset(address);
  if (offset >= bytes_.size()) {
    throw_beyond_image(address);
  }
  return offset;
}

void RomImage::throw_beyond_image(uint32_t address) {
  throw std::out_of_range(address_text(address) + " exceeds the supplied image");
}

}  // namespace zorvane::assets
