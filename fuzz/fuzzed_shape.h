// What the fuzz targets over decoded shapes share: the fuzzed bytes are the shape's bank ($01,
// the standard layout of the shape tests), and seeds are that bank of a kit the writers made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "assets/rom_image.h"
#include "assets/shape_decoder.h"
#include "fuzz/fuzz_support.h"
#include "tests/assets/shape_fixtures.h"

namespace zorvane::fuzz {

inline constexpr size_t kShapeBank = 0x8000;

// The shape at the standard header, or nothing when the bytes hold none the decoder accepts.
inline std::optional<assets::Shape> decode_fuzzed_shape(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(4 * kShapeBank, 0);
  std::copy(data, data + std::min(size, kShapeBank), image.begin() + kShapeBank);
  const assets::RomImage rom(image);
  const assets::ShapeDecoder decoder(rom);
  try {
    if (!decoder.looks_like_shape_header(assets::kHeader)) return std::nullopt;
    return decoder.decode(assets::kHeader, "FUZZ");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

inline Bytes shape_bank(const testing::CartridgeKit& kit) {
  const auto& image = kit.image();
  return {image.begin() + kShapeBank, image.begin() + 2 * kShapeBank};
}

}  // namespace zorvane::fuzz
