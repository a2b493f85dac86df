// The uniform blocks of the raster shaders (shaders/geometry/raster.comp and raster_bins.comp),
// mirrored byte for byte, and the flag bits they carry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::render {

// The raster pass (std140, 96 bytes).
struct RasterSettings {
  uint32_t width = 0;  // of the list, or of the row-span frame
  uint32_t height = 0;
  uint32_t want_surface = 0;  // write the surfaces buffer
  uint32_t reserved = 0;      // the kRaster* bits
  uint32_t has_back = 0;
  uint32_t has_back_surface = 0;
  uint32_t take_surface = 0;  // take surface samples from the commands
  uint32_t padding = 0;       // row spans: the kList* mode, or wave settings
  uint32_t texel_bytes = 0;
  uint32_t reserved1 = 0;  // independent output width, or 0
  uint32_t reserved2 = 0;  // independent output height, or 0
  uint32_t painter_flags = 0;
  uint32_t want_depth = 0;
  uint32_t plane_count = 0;
  uint32_t has_back_depth = 0;
  uint32_t depth_padding = 0;
  std::array<float, 4> depth_projection{1.0F, 1.0F, 0.0F, 0.0F};
  std::array<float, 2> raster_jitter{};
  std::array<uint32_t, 2> jitter_padding{};  // x: capacity of the compact lists in words
};
static_assert(sizeof(RasterSettings) == 96);
static_assert(offsetof(RasterSettings, texel_bytes) == 32);
static_assert(offsetof(RasterSettings, want_depth) == 48);
static_assert(offsetof(RasterSettings, depth_projection) == 64);
static_assert(offsetof(RasterSettings, raster_jitter) == 80);
static_assert(offsetof(RasterSettings, jitter_padding) == 88);

// RasterSettings::reserved.
inline constexpr uint32_t kRasterGpuBins = 1U;
inline constexpr uint32_t kRasterMarkDrawn = 1U << 30;
inline constexpr uint32_t kRasterRowSpans = 1U << 31;
inline constexpr uint32_t kRasterSpanCountMask = (1U << 30) - 1;
// RasterSettings::padding in row-span mode.
inline constexpr uint32_t kListWave = 1U;
inline constexpr uint32_t kListCompact = 1U << 30;
inline constexpr uint32_t kListFixed = 1U << 31;
// RasterSettings::painter_flags.
inline constexpr uint32_t kPainterMarkTagOne = 1U;
inline constexpr uint32_t kPainterClearSurfaces = 2U;
inline constexpr uint32_t kPainterBox = 1U << 30;
inline constexpr uint32_t kPainterInPlace = 1U << 31;
// RasterSettings::depth_padding.
inline constexpr uint32_t kDepthInPlace = 1U;

// The bin and list stages (std140, 32 bytes).
struct RasterBinSettings {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t command_count = 0;  // commands, or spans
  uint32_t stage = 0;
  uint32_t list_length = 0;  // capacity of the compact lists in words
  std::array<uint32_t, 3> settings_padding{};
};
static_assert(sizeof(RasterBinSettings) == 32);
static_assert(offsetof(RasterBinSettings, list_length) == 16);

// The stages of raster_bins.comp.
enum class BinStage : uint32_t {
  kZeroCounts = 0,
  kCountPairs = 1,
  kBlockSums = 2,
  kBlockTotals = 3,
  kOffsets = 4,
  kPlace = 5,
  kFrameLists = 6,
  kSpanBox = 7,
  kBoxWords = 8,
  kBoxLists = 9,
  kCompactCounts = 10,
  kCompactBlockSums = 11,
  kCompactBlockTotals = 12,
  kCompactOffsets = 13,
  kCompactEntries = 14,
};

// The bounds buffer (16 words) and the indirect-argument buffer (three triples at 0, 16, 32).
inline constexpr uint32_t kBoundsBytes = 64;
inline constexpr uint32_t kIndirectBytes = 48;
inline constexpr std::array<uint32_t, 16> kEmptyBounds{0xFFFFFFFF, 0xFFFFFFFF};
inline constexpr uint32_t kBoxTilesTriple = 0;  // the box road's raster pass
inline constexpr uint32_t kBoxBlocksTriple = 16;
inline constexpr uint32_t kBoxRowsTriple = 32;

}  // namespace zorvane::render
