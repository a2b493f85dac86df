/*
 * Checks how the decoder turns a point command stream into blocks, points and animation frames.
 * Point commands add a block each, a jump moves the read position, a table sends each frame to one
 * of its entries, and an end opcode stops the walk. A counting pass runs up to the table and a
 * frame walk goes on through it, so an error can surface in either. The tests write bytes at
 * kPoints, add jump or frame targets at other addresses where needed, and compare the resulting
 * shape or the error message.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "assets/shape_decoder.h"
#include "tests/assets/shape_fixtures.h"

namespace zorvane::assets {
namespace {

using testing::point_command;
using testing::relative_offset;

// Joins the parts in order with nothing between them, so a lone opcode can be a part of its own.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

TEST(ShapePointsTest, MirroredEightBitPoint) {
  const Shape shape = decode_shape(shape_kit({0x38, 1, 5, 6, 7, 0x00}, {0x00}));
  EXPECT_EQ(shape.frame_count, 1);
  ASSERT_EQ(shape.blocks.size(), 1u);
  EXPECT_EQ(shape.blocks[0].kind, PointBlock::kMirrored8);
  // The block keeps the one point the stream stores. The flat list expands it to that point and
  // then its copy with x negated, so one stored point takes two indices.
  EXPECT_EQ(shape.blocks[0].points, (std::vector<Vec3i>{{5, 6, 7}}));
  EXPECT_EQ(shape.points, (std::vector<Vec3i>{{5, 6, 7}, {-5, 6, 7}}));
  EXPECT_EQ(shape.wide_points, (std::vector<bool>{false, false}));
  ASSERT_EQ(shape.frames.size(), 1u);
  EXPECT_EQ(shape.frames[0].points, shape.points);
}

TEST(ShapePointsTest, EveryPointCommandInOneFrame) {
  // The values reach -128 and 127 in eight bits and -32768 in sixteen, so a missing sign extension
  // would show.
  const auto points = concat({
      point_command(0x04, {{-1, 127, -128}, {0, 1, 2}}),
      point_command(0x08, {{-1000, 30000, -32768}}),
      point_command(0x34, {{300, -400, 500}}),
      point_command(0x38, {{0, -9, 9}}),
      {0x0C},  // the other end opcode
  });
  const Shape shape = decode_shape(shape_kit(points, {0x00}));
  ASSERT_EQ(shape.blocks.size(), 4u);
  EXPECT_EQ(shape.blocks[0], (PointBlock{PointBlock::kPoints8, {{-1, 127, -128}, {0, 1, 2}}}));
  EXPECT_EQ(shape.blocks[1], (PointBlock{PointBlock::kPoints16, {{-1000, 30000, -32768}}}));
  EXPECT_EQ(shape.blocks[2], (PointBlock{PointBlock::kMirrored16, {{300, -400, 500}}}));
  EXPECT_EQ(shape.blocks[3], (PointBlock{PointBlock::kMirrored8, {{0, -9, 9}}}));
  // Two, one, two and two points make seven. The mirrored point with x = 0 gives two equal
  // entries; merging them would change the count and the index of whatever follows.
  EXPECT_EQ(shape.points, (std::vector<Vec3i>{{-1, 127, -128},
                                              {0, 1, 2},
                                              {-1000, 30000, -32768},
                                              {300, -400, 500},
                                              {-300, -400, 500},
                                              {0, -9, 9},
                                              {0, -9, 9}}));
  // A mirrored copy has the width of its source, so {300, -400, 500} sets two flags.
  EXPECT_EQ(shape.wide_points, (std::vector<bool>{false, false, true, true, true, false, false}));
}

TEST(ShapePointsTest, JumpsAreRelativeToTheOffset) {
  // A jump at A with offset 0x0010 continues at A + 0x12.
  testing::CartridgeKit kit = shape_kit({0x04, 0, 0x20, 0x10, 0x00}, {0x00});
  // The jump opcode is at A = kPoints + 2 and its offset word fills A + 1 and A + 2. The offset
  // counts from A + 2, not from the next command at A + 3, so the target is $01:8114.
  kit.bytes(kPoints + 2 + 0x12, {0x04, 1, 9, 8, 7, 0x00});
  const Shape shape = decode_shape(kit);
  EXPECT_EQ(shape.points, (std::vector<Vec3i>{{9, 8, 7}}));
  // An empty point command still makes a block.
  EXPECT_EQ(shape.blocks.size(), 2u);
}

TEST(ShapePointsTest, JumpToItselfNeverTerminates) {
  // Offset -2 targets the jump itself.
  const auto kit = shape_kit({0x04, 0, 0x20, 0xFE, 0xFF}, {0x00});
  // $FFFE is -2, and A + 2 - 2 is A again. No end opcode is ever reached, so the limit on commands
  // is what stops the walk.
  EXPECT_EQ(decode_error(kit), "point command stream did not terminate");
}

std::vector<uint8_t> little_endian(uint16_t value) {
  // Low byte first, as the streams store words: $1234 becomes {$34, $12}.
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// A frame table at the start of the point stream whose entries point at `targets`.
std::vector<uint8_t> frame_table(std::initializer_list<uint32_t> targets) {
  // A table is the opcode, a one-byte count and one offset word per entry, so the first entry lies
  // at kPoints + 2. The result must go at the very start of the stream, or its offsets miss their
  // targets.
  std::vector<uint8_t> bytes = {0x1C, static_cast<uint8_t>(targets.size())};
  uint32_t entry = kPoints + 2;
  for (const uint32_t target : targets) {
    // An offset is relative to its own entry, so neighbouring entries that share a target hold
    // different words, the later one 2 less.
    const uint16_t offset = relative_offset(entry, target);
    bytes.push_back(static_cast<uint8_t>(offset));
    bytes.push_back(static_cast<uint8_t>(offset >> 8));
    entry += 2;
  }
  return bytes;
}

TEST(ShapePointsTest, AnimatedTableStopsAtTheFirstInvalidTarget) {
  auto kit = shape_kit(frame_table({0x018200, 0x018210, 0x018220, 0x018230}), {0x00});
  kit.bytes(0x018200, {0x04, 1, 1, 1, 1, 0x00});
  kit.bytes(0x018210, {0x04, 1, 2, 2, 2, 0x00});
  kit.bytes(0x018220, {0x99});  // not a point opcode
  kit.bytes(0x018230, {0x04, 1, 4, 4, 4, 0x00});
  const Shape shape = decode_shape(kit);
  // frame_count reports the table's own count, 4, while frames holds just the entries before the
  // bad one. The fourth target holds a good stream, but the scan does not skip over the gap to
  // reach it.
  EXPECT_EQ(shape.frame_count, 4);
  ASSERT_EQ(shape.frames.size(), 2u);
  EXPECT_EQ(shape.frames[0].points, (std::vector<Vec3i>{{1, 1, 1}}));
  EXPECT_EQ(shape.frames[1].points, (std::vector<Vec3i>{{2, 2, 2}}));
  EXPECT_EQ(shape.points, shape.frames[0].points);
  EXPECT_EQ(shape.blocks, shape.frames[0].blocks);
}

TEST(ShapePointsTest, FramesShareCommandsBeforeAndAfterTheTable) {
  // Common points, then the table; each frame jumps back to a shared tail.
  std::vector<uint8_t> points = concat({point_command(0x04, {{1, 0, 0}}), {0x1C, 2, 0, 0, 0, 0}});
  auto kit = shape_kit(points, {0x00});
  // The common point command takes 5 bytes (opcode, count, x, y, z), so the table opcode lies at
  // kPoints + 5 and its entries at table + 2 and table + 4. The zeros there are overwritten next,
  // as an offset depends on the address of its entry.
  const uint32_t table = kPoints + 5;
  kit.word(table + 2, relative_offset(table + 2, 0x018200));
  kit.word(table + 4, relative_offset(table + 4, 0x018210));
  kit.bytes(0x018200, {0x04, 1, 2, 0, 0, 0x20}).word(0x018206, relative_offset(0x018206, 0x018220));
  kit.bytes(0x018210, {0x04, 1, 3, 0, 0, 0x20}).word(0x018216, relative_offset(0x018216, 0x018220));
  kit.bytes(0x018220, {0x38, 1, 9, 9, 9, 0x00});
  const Shape shape = decode_shape(kit);
  ASSERT_EQ(shape.frames.size(), 2u);
  // A frame includes the commands before the table, then its own point, then the tail, whose
  // mirrored command adds two points.
  EXPECT_EQ(shape.frames[0].points,
            (std::vector<Vec3i>{{1, 0, 0}, {2, 0, 0}, {9, 9, 9}, {-9, 9, 9}}));
  EXPECT_EQ(shape.frames[1].points,
            (std::vector<Vec3i>{{1, 0, 0}, {3, 0, 0}, {9, 9, 9}, {-9, 9, 9}}));
}

TEST(ShapePointsTest, NestedTableUsesTheFrameModuloItsOwnCount) {
  // Outer table of 3 frames; every entry leads to an inner table of 2 entries.
  auto kit = shape_kit(frame_table({0x018200, 0x018200, 0x018200}), {0x00});
  kit.bytes(0x018200, {0x1C, 2});
  kit.word(0x018202, relative_offset(0x018202, 0x018300));
  kit.word(0x018204, relative_offset(0x018204, 0x018310));
  kit.bytes(0x018300, {0x04, 1, 10, 0, 0, 0x00});
  kit.bytes(0x018310, {0x04, 1, 11, 0, 0, 0x00});
  const Shape shape = decode_shape(kit);
  ASSERT_EQ(shape.frames.size(), 3u);
  // Frame 2 has no entry of its own in the inner table, so it takes entry 2 mod 2 = 0 and repeats
  // x = 10.
  EXPECT_EQ(shape.frames[0].points[0].x, 10);
  EXPECT_EQ(shape.frames[1].points[0].x, 11);
  EXPECT_EQ(shape.frames[2].points[0].x, 10);
}

TEST(ShapePointsTest, MalformedPointStreams) {
  // An invalid first entry is an error because no frame is left, while an invalid later one merely
  // shortens the list, as AnimatedTableStopsAtTheFirstInvalidTarget shows. In the last case the
  // full command takes 2 + 255 * 3 = 767 bytes, which puts the jump opcode at $01:92FF and its
  // offset word at $01:9300.
  const struct {
    const char* label;
    std::vector<uint8_t> points;
    // Bytes at absolute addresses outside the main stream, used for the targets that frame entries
    // lead to.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> extra;
    const char* message;
  } cases[] = {
      {"table of zero frames", {0x1C, 0}, {}, "animated point table has zero frames"},
      {"table of zero frames after points",
       {0x04, 0, 0x1C, 0},
       {},
       "animated point table has zero frames"},
      {"first frame target invalid",
       frame_table({0x018200, 0x018210}),
       {{0x018200, {0x10}}, {0x018210, {0x00}}},
       "animated point table has no valid frame targets"},
      {"unknown opcode in the counting pass", {0x04, 0, 0x10}, {}, "unsupported point opcode 16"},
      {"unknown opcode only a frame reaches",
       frame_table({0x018200}),
       {{0x018200, {0x04, 0, 0xFD}}},
       "unsupported point opcode 253"},
      {"frame leads to a table of zero frames",
       frame_table({0x018200}),
       {{0x018200, {0x1C, 0}}},
       "animated point table has zero frames"},
      // The counting pass stops at the table; the frame walk then loops forever.
      {"frame target jumps to itself",
       frame_table({0x018200}),
       {{0x018200, {0x20, 0xFE, 0xFF}}},
       "point command stream did not terminate"},
      {"frame loops over a full point command",
       frame_table({0x019000}),
       {{0x019000, concat({{0x04, 255}, std::vector<uint8_t>(765, 1), {0x20}})},
        {0x019000 + 768, little_endian(relative_offset(0x019000 + 768, 0x019000))}},
       "point command stream did not terminate"},
  };
  for (const auto& c : cases) {
    auto kit = shape_kit(c.points, {0x00});
    // The targets must be in the kit before decode_error() takes the ROM image from it.
    for (const auto& [address, bytes] : c.extra) kit.bytes(address, bytes);
    EXPECT_EQ(decode_error(kit), c.message) << c.label;
  }
}

TEST(ShapePointsTest, CountingPassGivesUpAfter4096Commands) {
  // An empty point command (a stream may not start with a jump), a jump to $01:9000, 4,093
  // more empty point commands, then an end: the end is the 4,096th command, still in time.
  auto kit = shape_kit({0x04, 0, 0x20}, {0x00});
  kit.word(kPoints + 3, relative_offset(kPoints + 3, 0x019000));
  for (uint32_t i = 0; i < 4093; ++i) kit.bytes(0x019000 + 2 * i, {0x04, 0});
  kit.byte(0x019000 + 2 * 4093, 0x00);
  // 1 + 4,093 point commands make 4,094 blocks. The jump and the end count towards the limit but
  // make no block.
  EXPECT_EQ(decode_shape(kit).blocks.size(), 4094u);
  // One more point command pushes the end to the 4,097th.
  kit.bytes(0x019000 + 2 * 4093, {0x04, 0, 0x00});
  EXPECT_EQ(decode_error(kit), "point command stream did not terminate");
}

}  // namespace
}  // namespace zorvane::assets
