// Small BMP files built in the tests, field by field, so each refusal can be planted.
#pragma once

#include <cstdint>
#include <vector>

namespace zorvane::render {

// A BMP of `rows` rows (negative: top-down) from top-row-first RGB triples.
struct Bmp {
  uint32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t offset = 54;
  uint16_t planes = 1;
  uint32_t compression = 0;
  uint32_t info_size = 40;
  std::vector<uint8_t> rgb{};  // top row first
  uint8_t fourth = 0x7F;       // the unused byte of 32-bit pixels

  std::vector<uint8_t> bytes() const {
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    const uint32_t stride = (width * bits / 8 + 3) / 4 * 4;
    std::vector<uint8_t> out(offset + size_t{stride} * rows, 0);
    auto put = [&](size_t at, uint32_t value, size_t size) {
      for (size_t i = 0; i < size; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, static_cast<uint32_t>(out.size()), 4);
    put(10, offset, 4);
    put(14, info_size, 4);
    put(18, width, 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, planes, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    for (uint32_t row = 0; row < rows && !rgb.empty(); ++row) {
      const uint32_t stored = height < 0 ? row : rows - 1 - row;
      for (uint32_t x = 0; x < width; ++x) {
        const size_t source = (size_t{row} * width + x) * 3;
        const size_t at = offset + size_t{stored} * stride + size_t{x} * (bits / 8);
        out[at] = rgb[source + 2];
        out[at + 1] = rgb[source + 1];
        out[at + 2] = rgb[source];
        if (bits == 32) out[at + 3] = fourth;
      }
    }
    return out;
  }
};

}  // namespace zorvane::render
