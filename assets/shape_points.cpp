// Point command streams: the vertex lists of a shape's animation frames.
#include <stdexcept>
#include <string>
#include <utility>

#include "assets/rom_image.h"
#include "assets/shape_decoder.h"
#include "assets/shape_relative.h"

namespace zorvane::assets {

namespace {

// The counting pass stops at the first frame table or end, so it gets a lower limit than a full
// frame walk.
constexpr int kCountingCommandLimit = 4096;
constexpr int kFrameCommandLimit = 16384;

constexpr uint8_t kPoints8 = 0x04;
constexpr uint8_t kPoints16 = 0x08;
constexpr uint8_t kFrameTable = 0x1C;
constexpr uint8_t kJump = 0x20;
constexpr uint8_t kMirrored16 = 0x34;
constexpr uint8_t kMirrored8 = 0x38;

bool is_end(uint8_t opcode) {
  return opcode == 0x00 || opcode == 0x0C;
}

bool is_point_command(uint8_t opcode) {
  return opcode == kPoints8 || opcode == kPoints16 || opcode == kMirrored8 || opcode == kMirrored16;
}

bool is_wide(uint8_t opcode) {
  return opcode == kPoints16 || opcode == kMirrored16;
}

bool is_mirrored(uint8_t opcode) {
  return opcode == kMirrored8 || opcode == kMirrored16;
}

// Opcode byte, count byte, then three bytes or three words per point.
uint32_t point_command_length(uint8_t opcode, uint8_t count) {
  // The count covers stored points; mirrored copies take no bytes. Ten points take 62 bytes in a
  // wide command and 32 in a narrow one.
  return 2 + (is_wide(opcode) ? 6u : 3u) * count;
}

uint32_t frame_table_target(const RomImage& rom, uint32_t table, unsigned entry) {
  // Two-byte entries follow the opcode and the count, and each offset is relative to its own
  // entry: entry 1 sits at table + 4, so an offset of 0x10 leads to table + 0x15.
  return relative_target(rom, table + 2 + 2 * entry);
}

// Whether a table entry leads to something walk_frame can start on; count_frames uses it to find
// where the usable entries stop.
bool is_frame_target(uint8_t opcode) {
  return is_end(opcode) || is_point_command(opcode) || opcode == kFrameTable || opcode == kJump;
}

[[noreturn]] void throw_unsupported(uint8_t opcode) {
  throw std::runtime_error("unsupported point opcode " + std::to_string(opcode));
}

[[noreturn]] void throw_unterminated_points() {
  throw std::runtime_error("point command stream did not terminate");
}

[[noreturn]] void throw_zero_frames() {
  throw std::runtime_error("animated point table has zero frames");
}

Vec3i read_point(const RomImage& rom, uint8_t opcode, uint32_t address) {
  if (is_wide(opcode)) {
    return {rom.read_i16(address), rom.read_i16(address + 2), rom.read_i16(address + 4)};
  }
  // Byte coordinates are signed: 0xF0 reads as -16.
  return {static_cast<int8_t>(rom.read8(address)), static_cast<int8_t>(rom.read8(address + 1)),
          static_cast<int8_t>(rom.read8(address + 2))};
}

}  // namespace

// Pass 1: how many frames the shape declares and how many of them can be decoded.
int ShapeDecoder::count_frames(Shape& shape) const {
  const RomImage& rom = *rom_;
  uint32_t address = shape.header.points;
  for (int command = 0; command < kCountingCommandLimit; ++command) {
    const uint8_t opcode = rom.read8(address);
    if (is_end(opcode)) {
      // A stream that ends without meeting a frame table is a still shape with one frame.
      shape.frame_count = 1;
      return 1;
    }
    if (opcode == kFrameTable) {
      const uint8_t entries = rom.read8(address + 1);
      if (entries == 0) throw_zero_frames();
      int usable = 0;
      // Stops at the first entry with a bad target, and later entries are not looked at: frames
      // are numbered from 0 without gaps.
      while (usable < entries &&
             is_frame_target(rom.read8(frame_table_target(rom, address, usable)))) {
        ++usable;
      }
      if (usable == 0) {
        throw std::runtime_error("animated point table has no valid frame targets");
      }
      // The declared number is stored while the usable one is returned. With 8 entries of which
      // the fifth is bad, frame_count is 8 but decode_points builds 4 frames.
      shape.frame_count = entries;
      return usable;
    }
    if (opcode == kJump) {
      address = relative_target(rom, address + 1);
    } else if (is_point_command(opcode)) {
      address += point_command_length(opcode, rom.read8(address + 1));
    } else {
      throw_unsupported(opcode);
    }
  }
  throw_unterminated_points();
}

// Pass 2: one frame's walk, calling on_block(opcode, address, count) for every point command.
template <typename OnBlock>
void ShapeDecoder::walk_frame(uint32_t start, int frame, OnBlock&& on_block) const {
  const RomImage& rom = *rom_;
  uint32_t address = start;
  for (int executed = 0;;) {
    const uint8_t opcode = rom.read8(address);
    if (is_end(opcode)) return;
    if (opcode == kFrameTable) {
      const uint8_t entries = rom.read8(address + 1);
      if (entries == 0) throw_zero_frames();
      // The frame number wraps at each table's own size, so a stream may pass through tables of
      // different lengths: frame 5 takes entry 1 of a four-entry table.
      address = frame_table_target(rom, address, static_cast<unsigned>(frame) % entries);
    } else if (opcode == kJump) {
      address = relative_target(rom, address + 1);
    } else if (is_point_command(opcode)) {
      const uint8_t count = rom.read8(address + 1);
      // The callback gets the address of the opcode, so the coordinates start two bytes further
      // on.
      on_block(opcode, address, count);
      address += point_command_length(opcode, count);
    } else {
      throw_unsupported(opcode);
    }
    // Jumps and table lookups count as well as point commands, so a loop that holds no points
    // still ends here.
    if (++executed == kFrameCommandLimit) throw_unterminated_points();
  }
}

void ShapeDecoder::decode_points(Shape& shape) const {
  const RomImage& rom = *rom_;
  // Has to run first: it sets frame_count, and it either returns at least 1 or throws.
  const int usable = count_frames(shape);
  for (int f = 0; f < usable; ++f) {
    // A cyclic walk would collect up to 16,384 blocks before failing: prove the walk ends
    // before gathering anything.
    walk_frame(shape.header.points, f, [](uint8_t, uint32_t, uint8_t) {});
    ShapeFrame frame;
    walk_frame(shape.header.points, f, [&](uint8_t opcode, uint32_t address, uint8_t count) {
      PointBlock block;
      block.kind = opcode == kPoints8     ? PointBlock::kPoints8
                   : opcode == kPoints16  ? PointBlock::kPoints16
                   : opcode == kMirrored8 ? PointBlock::kMirrored8
                                          : PointBlock::kMirrored16;
      const uint32_t stride = is_wide(opcode) ? 6 : 3;
      for (uint32_t i = 0; i < count; ++i) {
        const Vec3i point = read_point(rom, opcode, address + 2 + stride * i);
        // The block keeps the points as stored, while the frame list also receives the mirrored
        // copies. A mirrored command of 10 points adds 10 to the block and 20 to the frame.
        block.points.push_back(point);
        frame.points.push_back(point);
        frame.wide_points.push_back(is_wide(opcode));
        if (is_mirrored(opcode)) {
          // The copy directly follows its original, so a stored (5, 2, 3) fills two neighbouring
          // places with (5, 2, 3) and (-5, 2, 3). Vertex numbering depends on this order.
          frame.points.push_back({-point.x, point.y, point.z});
          // One flag per entry of frame.points, copies included, so both lists share their
          // indices.
          frame.wide_points.push_back(is_wide(opcode));
        }
      }
      frame.blocks.push_back(std::move(block));
    });
    shape.frames.push_back(std::move(frame));
  }
  // The shape's own lists are copies of frame 0. At least one frame exists here, because
  // count_frames throws rather than return 0.
  shape.blocks = shape.frames.front().blocks;
  shape.points = shape.frames.front().points;
  shape.wide_points = shape.frames.front().wide_points;
}

}  // namespace zorvane::assets
