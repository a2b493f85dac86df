// The lists of row spans that may cover each 64-pixel tile of a row-span frame, built on the GPU
// so that a raster thread visits only those: fixed lists (a slot of span_count + 1 words per
// tile) while they fit 64 MiB, compact lists of the spans' screen box beyond that, or none (each
// pixel visits every span of its row).
#pragma once

#include <algorithm>
#include <cstdint>

namespace zorvane::render {

enum class SpanListKind : uint8_t { kNone, kFixed, kCompact };

// Fixed lists are used up to this size; compact lists hold at most this much too.
inline constexpr uint64_t kSpanListBytes = 64ull << 20;
// Compact lists are built for frames up to this width (a box row of at most 128 tiles).
inline constexpr uint32_t kCompactListWidth = 8192;
// Span records (span_count x height) the box road and compact lists take at most.
inline constexpr uint64_t kBoxRecords = 4194241;

struct SpanListPlan {
  uint32_t span_count = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  uint64_t tiles_per_row() const { return (uint64_t{width} + 63) / 64; }
  uint64_t frame_tiles() const { return tiles_per_row() * height; }
  // Bytes of the fixed lists of every frame tile.
  uint64_t fixed_bytes() const { return (uint64_t{span_count} + 1) * frame_tiles() * 4; }
  // Words of the compact lists: the box tiles' offsets and the total, the block sums after the
  // frame's tiles, then the entries, at most 16,777,216 words in all for frames whose tile
  // words leave room.
  uint32_t compact_words() const {
    const uint64_t tiles = frame_tiles();
    const uint64_t header = tiles + (tiles + 63) / 64;
    const uint64_t room = header >= 16777215 ? 0 : 16777214 - header;
    return static_cast<uint32_t>(std::min(room, uint64_t{span_count} * tiles) + header + 2);
  }
};

// The lists of the box road and of the full-frame road; the test switches
// ZORVANE_TEST_DISABLE_TILED_SPANS (no lists) and ZORVANE_TEST_COMPACT_SPAN_TILES (compact lists
// where they may be built) are read here.
SpanListKind box_list_kind(const SpanListPlan& plan, bool allow_compact);
SpanListKind frame_list_kind(const SpanListPlan& plan, bool wave_rows, bool allow_compact);

// The raster pass's list mode (RasterSettings::padding).
uint32_t list_mode(SpanListKind kind);

}  // namespace zorvane::render
