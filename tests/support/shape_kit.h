// Byte builders for the cartridge's shape byte-code, used with the cartridge kit:
//
//   testing::CartridgeKit kit;
//   testing::ShapeHeaderBytes header;               // a full header: colour table $8213
//   header.points = 0x8100; header.faces = 0x8200; header.bank = 0x01;
//   kit.bytes(0x018000, testing::shape_header(header))
//      .bytes(0x018100, testing::point_command(0x04, {{5, 6, 7}}))
//      .byte(0x018105, 0x00)                       // end of the point stream
//      .bytes(0x018200, {0x14})                    // enter a face group
//      .bytes(0x018201, testing::face_record(0, 5, {0, 0, 127}, {0, 1, 2}))
//      .byte(0x01820A, 0xFF);                      // end of the face stream
//
// Streams are laid out by hand so a test shows exactly the bytes it decodes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zorvane::testing {

// The 28-byte shape header (the level-of-detail layout); defaults make a full header.
struct ShapeHeaderBytes {
  uint16_t points = 0;
  uint8_t bank = 0;
  uint16_t faces = 0;
  int16_t value_5 = 0;
  uint8_t scale_shift = 0;
  uint16_t value_8 = 0;
  std::array<int16_t, 4> values_10{};
  uint16_t colour_table = 0x8213;
  uint16_t value_20 = 0;
  std::array<uint16_t, 3> lod{};
};

std::vector<uint8_t> shape_header(const ShapeHeaderBytes& header);

// A point command: opcode (0x04, 0x38: three signed bytes per point; 0x08, 0x34: three signed
// words), count byte, then the points.
std::vector<uint8_t> point_command(uint8_t opcode,
                                   std::initializer_list<std::array<int16_t, 3>> points);

// A face record: count byte (the number of vertices), id, colour, three normal bytes, vertices.
std::vector<uint8_t> face_record(int8_t id, uint8_t colour, std::array<int8_t, 3> normal,
                                 std::initializer_list<uint8_t> vertices);

// The signed 16-bit offset to store at `at` so that it reaches `target` (target = at + 1 +
// offset), as point jumps, frame tables and BSP pointers count.
uint16_t relative_offset(uint32_t at, uint32_t target);

}  // namespace zorvane::testing
