/*
 * Builds shape byte-code by hand-sized pieces: each builder returns a fresh vector that the caller
 * places at an address, and every 16-bit field goes out low byte first through one helper. Only
 * the offset helper rejects values; the others narrow theirs by cast.
 */
#include "tests/support/shape_kit.h"

#include <stdexcept>

namespace zorvane::testing {

namespace {

void append16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

// The push order is the layout: points at byte 0, bank 2, faces 3, value_5 5, scale_shift 7,
// value_8 8, values_10 10 to 17, colour_table 18, value_20 20 and lod 22 to 27, 28 bytes in all.
std::vector<uint8_t> shape_header(const ShapeHeaderBytes& header) {
  std::vector<uint8_t> bytes;
  append16(bytes, header.points);
  bytes.push_back(header.bank);
  append16(bytes, header.faces);
  append16(bytes, static_cast<uint16_t>(header.value_5));
  bytes.push_back(header.scale_shift);
  append16(bytes, header.value_8);
  for (const int16_t value : header.values_10) append16(bytes, static_cast<uint16_t>(value));
  append16(bytes, header.colour_table);
  append16(bytes, header.value_20);
  for (const uint16_t pointer : header.lod) append16(bytes, pointer);
  return bytes;
}

std::vector<uint8_t> point_command(uint8_t opcode,
                                   std::initializer_list<std::array<int16_t, 3>> points) {
  // Any other opcode takes the byte form, so 0x04 with {5, 6, 7} gives 04 01 05 06 07.
  const bool wide = opcode == 0x08 || opcode == 0x34;
  std::vector<uint8_t> bytes = {opcode, static_cast<uint8_t>(points.size())};
  for (const auto& point : points) {
    for (const int16_t value : point) {
      if (wide) {
        append16(bytes, static_cast<uint16_t>(value));
      } else {
        // Keeps the low eight bits only, so coordinates must lie in -128 to 127 here.
        bytes.push_back(static_cast<uint8_t>(value));
      }
    }
  }
  return bytes;
}

std::vector<uint8_t> face_record(int8_t id, uint8_t colour, std::array<int8_t, 3> normal,
                                 std::initializer_list<uint8_t> vertices) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(vertices.size()), static_cast<uint8_t>(id),
                                colour};
  for (const int8_t value : normal) bytes.push_back(static_cast<uint8_t>(value));
  bytes.insert(bytes.end(), vertices.begin(), vertices.end());
  return bytes;
}

uint16_t relative_offset(uint32_t at, uint32_t target) {
  // Widened to signed 64 bits so that a backward target goes negative instead of wrapping: from
  // 0x8101 to 0x8100 is -2, stored as 0xFFFE.
  const int64_t offset = int64_t{target} - (int64_t{at} + 1);
  if (offset < -32768 || offset > 32767) {
    throw std::out_of_range("shape kit: relative target is out of 16-bit reach");
  }
  return static_cast<uint16_t>(offset);
}

}  // namespace zorvane::testing
