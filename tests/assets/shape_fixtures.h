// The layout most shape tests share: a full header at $01:8000 whose point stream starts at
// $01:8100 and face stream at $01:8400, colour tables in bank 3 (the decoder's default bank).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/rom_image.h"
#include "assets/shape_decoder.h"
#include "assets/symbol_map.h"
#include "tests/support/cartridge_kit.h"
#include "tests/support/shape_kit.h"

namespace zorvane::assets {

inline constexpr uint32_t kHeader = 0x018000;
inline constexpr uint32_t kPoints = 0x018100;
inline constexpr uint32_t kFaces = 0x018400;
inline constexpr uint32_t kColourTable = 0x038213;  // bank 3, the default table $8213

inline testing::ShapeHeaderBytes standard_header() {
  testing::ShapeHeaderBytes header;
  header.points = static_cast<uint16_t>(kPoints);
  header.bank = 0x01;
  header.faces = static_cast<uint16_t>(kFaces);
  return header;
}

// A kit with the standard header and the two streams written at their places.
inline testing::CartridgeKit shape_kit(
    const std::vector<uint8_t>& points, const std::vector<uint8_t>& faces,
    const testing::ShapeHeaderBytes& header = standard_header()) {
  testing::CartridgeKit kit;
  kit.bytes(kHeader, testing::shape_header(header)).bytes(kPoints, points).bytes(kFaces, faces);
  return kit;
}

// A point stream of one 8-bit point, (1, 2, 3).
inline std::vector<uint8_t> one_point() {
  return {0x04, 1, 1, 2, 3, 0x00};
}

// Decodes with a decoder built from the kit's image and symbols.
inline Shape decode_shape(const testing::CartridgeKit& kit, uint16_t colour_count = 0,
                          uint32_t address = kHeader) {
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom, kit.symbols());
  return decoder.decode(address, "", 0, colour_count);
}

// The message of the exception a call throws, or "<no exception>".
template <typename Exception = std::exception, typename Call>
std::string error_of(Call&& call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.what();
  }
  return "<no exception>";
}

inline std::string decode_error(const testing::CartridgeKit& kit, uint16_t colour_count = 0) {
  return error_of<std::runtime_error>([&] { decode_shape(kit, colour_count); });
}

}  // namespace zorvane::assets
