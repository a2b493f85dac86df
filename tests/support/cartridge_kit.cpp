/*
 * Builds a zeroed LoROM image and a list of symbols for tests. The writers all go through
 * offset_of, which turns a console address into a file offset or throws, and they return the kit
 * so that calls can be chained.
 */
#include "tests/support/cartridge_kit.h"

#include <cstdio>
#include <stdexcept>

namespace zorvane::testing {

namespace {

// Six lower-case digits, as the embedded symbol texts write an address.
std::string symbol_text_address(uint32_t address) {
  // At most "$", eight digits and the terminator are written, since %06x sets a minimum width
  // only.
  char text[16];
  std::snprintf(text, sizeof text, "$%06x", address);
  return text;
}

}  // namespace

CartridgeKit::CartridgeKit(std::size_t size) {
  if (size == 0 || size % kBankSize != 0) {
    throw std::invalid_argument("cartridge kit: image size must be a non-zero multiple of 32 KiB");
  }
  image_.assign(size, 0);
}

std::size_t CartridgeKit::offset_of(uint32_t address) const {
  if ((address & 0x8000u) == 0) {
    throw std::out_of_range("cartridge kit: " + symbol_text_address(address) +
                            " is outside the LoROM window");
  }
  // $028010 gives 0x0010 | 0x10000 = 0x10010. The second mask drops the shifted bit 15 and bit 23,
  // which makes bank $80 land on bank $00.
  const std::size_t offset = (address & 0x7FFFu) | ((address >> 1) & 0x3F8000u);
  if (offset >= image_.size()) {
    throw std::out_of_range("cartridge kit: " + symbol_text_address(address) +
                            " is past the end of the image");
  }
  return offset;
}

CartridgeKit& CartridgeKit::byte(uint32_t address, uint8_t value) {
  image_[offset_of(address)] = value;
  return *this;
}

// Each byte is checked by itself: at $01FFFF the low byte is stored, then $020000 throws.
CartridgeKit& CartridgeKit::word(uint32_t address, uint16_t value) {
  byte(address, static_cast<uint8_t>(value));
  return byte(address + 1, static_cast<uint8_t>(value >> 8));
}

CartridgeKit& CartridgeKit::bytes(uint32_t address, std::span<const uint8_t> block) {
  for (const uint8_t value : block) byte(address++, value);
  return *this;
}

CartridgeKit& CartridgeKit::words(uint32_t address, std::initializer_list<uint16_t> block) {
  for (const uint16_t value : block) {
    word(address, value);
    address += 2;
  }
  return *this;
}

// The address is not checked against the image, so a symbol may name work RAM.
CartridgeKit& CartridgeKit::symbol(std::string name, uint32_t address) {
  symbols_.emplace_back(std::move(name), address);
  return *this;
}

std::string CartridgeKit::symbol_text() const {
  std::string text;
  for (const auto& [name, address] : symbols_)
    text += name + "\t" + symbol_text_address(address) + "\n";
  return text;
}

}  // namespace zorvane::testing
