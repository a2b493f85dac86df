/*
 * Collects raster commands with their side data and sorts them into screen bins. Texels are stored
 * first, because a command carries the offset that storing returns; add then keeps the command if
 * it touches the target. Binning is a separate pass over the finished list and must be run again
 * after commands change.
 */
#include "render/software/raster_commands.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace zorvane::render {

namespace {

// Columns and rows of a command inside [0, width) x [0, height); empty when it misses.
struct CoveredRange {
  int64_t x0, x1, y0, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

CoveredRange covered(const RasterCommand& c, uint32_t width, uint32_t height) {
  return {std::max<int64_t>(c.left, 0), std::min<int64_t>(c.right, width),
          std::max<int64_t>(c.top, 0), std::min<int64_t>(c.bottom, height)};
}

}  // namespace

void RasterCommands::add(const RasterCommand& command) {
  if (command.right <= 0 || command.bottom <= 0) return;
  // Widened to 64 bits so that a negative left or top is not converted to a huge unsigned value
  // and dropped.
  if (int64_t{command.left} >= width || int64_t{command.top} >= height) return;
  if (command.left >= command.right || command.top >= command.bottom) return;
  commands.push_back(command);
}

uint32_t RasterCommands::append_texels(std::span<const uint8_t> block, uint32_t alignment) {
  const size_t align = std::max<uint32_t>(alignment, 1);
  // Rounds up to the alignment: 10 bytes stored and an alignment of 4 give 13 / 4 * 4 = 12.
  const size_t offset = (texels.size() + align - 1) / align * align;
  // Checked before the resize, so a throw leaves texels as it was.
  if (offset + block.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("raster command side data exceeds 32-bit offsets");
  }
  texels.resize(offset, 0);
  // The block must not point into texels itself, since growing the vector may move its storage.
  texels.insert(texels.end(), block.begin(), block.end());
  return static_cast<uint32_t>(offset);
}

uint32_t RasterCommands::store_texels(std::span<const uint8_t> block) {
  const TexelBlock key{block.data(), block.size()};
  if (const auto found = texel_cache.find(key); found != texel_cache.end()) {
    const size_t offset = found->second;
    // The bounds test covers texels that have shrunk since the entry was made. An empty block
    // skips memcmp, as its pointer may be null.
    if (offset + block.size() <= texels.size() &&
        (block.empty() || std::memcmp(texels.data() + offset, block.data(), block.size()) == 0)) {
      return found->second;
    }
  }
  const uint32_t offset = append_texels(block);
  // Replaces a stale entry; the old bytes stay, so commands already recorded keep their texels.
  texel_cache[key] = offset;
  return offset;
}

void RasterCommands::bin_rows() {
  bin_rows_into(bin_offsets, bin_commands, bin_cursor);
}

// A counting sort in two passes over the commands: count per bin, then place the indices.
void RasterCommands::bin_rows_into(std::vector<uint32_t>& offsets, std::vector<uint32_t>& entries,
                                   std::vector<uint32_t>& cursor) const {
  const uint64_t tiles = tiles_per_row();
  offsets.assign(tiles * height + 1, 0);
  // Clipping here as well as in add() keeps the bins sound for lists built by hand.
  const auto for_each_bin = [&](const RasterCommand& command, auto&& visit) {
    const CoveredRange r = covered(command, width, height);
    if (r.empty()) return;
    const uint64_t t0 = static_cast<uint64_t>(r.x0) >> 6;
    // The end tile rounds up: columns 60 to 130 (exclusive) touch tiles 0 to 2, since (130 + 63)
    // >> 6 is 3.
    const uint64_t t1 = (static_cast<uint64_t>(r.x1) + 63) >> 6;
    for (auto y = static_cast<uint64_t>(r.y0); y < static_cast<uint64_t>(r.y1); ++y) {
      for (uint64_t t = t0; t < t1; ++t) visit(y * tiles + t);
    }
  };
  for (const RasterCommand& command : commands) {
    for_each_bin(command, [&](uint64_t bin) { ++offsets[bin + 1]; });
  }
  // Counts were stored one bin late, so the running sum yields start positions: counts 2, 0, 3
  // become 0, 2, 2, 5.
  for (size_t b = 1; b < offsets.size(); ++b) offsets[b] += offsets[b - 1];
  entries.resize(offsets.back());
  // The copy advances as bins fill while offsets keeps the starts. Going through the commands in
  // index order preserves painter's order within a bin.
  cursor = offsets;
  for (size_t i = 0; i < commands.size(); ++i) {
    for_each_bin(commands[i],
                 [&](uint64_t bin) { entries[cursor[bin]++] = static_cast<uint32_t>(i); });
  }
}

}  // namespace zorvane::render
