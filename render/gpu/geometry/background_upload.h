// What the GPU background pass hands its shaders, built on the CPU without SDL: the checked size
// of a draw, the upload block (video memory, palette and, for layer 2, the per-line tables, the
// region list and the tunnel margins) and the two uniform blocks, mirrored byte for byte from
// shaders/geometry/background.comp and background2.comp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "render/layers/tunnel_margin.h"
#include "render/scene/background_settings.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

// The upload block: offsets in bytes.
inline constexpr uint32_t kUploadCgramOffset = 65536;
inline constexpr uint32_t kUploadHorizontalTableOffset = 66560;
inline constexpr uint32_t kUploadVerticalTableOffset = 67456;
inline constexpr uint32_t kUploadRegionsOffset = 68352;
inline constexpr uint32_t kUploadMarginOffset = 70400;
inline constexpr uint32_t kUploadBlockBytes = 72352;
inline constexpr uint32_t kUploadRegionBytes = 32;
inline constexpr size_t kMaxBackgroundRegions = 64;

// A checked draw: the output size (physical) and the logical size it shows.
struct BackgroundExtent {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 1;
  uint32_t logical_width = 0;
  uint32_t logical_height = 0;
};

// The draw's extent when every input is in range, else none (the pass answers "Invalid GPU
// background input").
std::optional<BackgroundExtent> background_extent(uint32_t width, uint32_t height, uint32_t scale,
                                                  const GpuBackgroundSettings& settings);

// The tag a layer's pixels carry: the settings' tag, or Overlay for "none" (0x80 and above), as
// the software road stores an untagged write.
uint32_t background_tag(const GpuBackgroundSettings& settings);

// Whether layer 2 of this draw continues a tunnel's walls beyond the map with the tunnel's margin
// fit, when the fit has one (as the software road decides it).
bool continues_tunnel_walls(const simulation::TaviPpuState& state,
                            const GpuBackgroundSettings& settings, const BackgroundExtent& extent);

// Fills the used prefix of `block` (kUploadBlockBytes long) and returns its length: 66,560 bytes
// for layers 1 and 3; for layer 2, 68,352 plus 32 a region, or the whole block with `margin`.
uint32_t fill_background_upload(const simulation::TaviPpuState& state,
                                const GpuBackgroundSettings& settings, const TunnelMargin* margin,
                                std::span<uint8_t> block);

// Layers 1 and 3 (std140, 96 bytes).
struct BackgroundUniforms {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 1;
  uint32_t bits = 4;
  uint32_t map_base = 0;
  uint32_t char_base = 0;
  uint32_t tiles_wide = 32;
  uint32_t tiles_high = 32;
  int32_t scroll_x = 0;
  int32_t scroll_y = 0;
  int32_t origin_x = 0;
  int32_t clip_left = 0;
  int32_t clip_right = 0;
  uint32_t mosaic = 1;
  uint32_t tile_edge = 8;
  uint32_t priority = 0;
  uint32_t tag = 0;
  uint32_t enabled = 0;
  uint32_t transparent_black = 0;
  uint32_t text_outline = 0;
  uint32_t logical_width = 0;
  uint32_t logical_height = 0;
  std::array<float, 2> raster_jitter{};
};
static_assert(sizeof(BackgroundUniforms) == 96);
static_assert(offsetof(BackgroundUniforms, raster_jitter) == 88);

// Layer 2's flag word. Bits 0-13 carry the options and snapshot flags, bits 14 on the rules the
// software road derives from them for the whole draw.
namespace layer2_flags {
inline constexpr uint32_t kFullWidth = 1U << 0;
inline constexpr uint32_t kWrap = 1U << 1;
inline constexpr uint32_t kColumnOffsets = 1U << 2;  // mode 2 with the per-column table
inline constexpr uint32_t kLineHorizontal = 1U << 3;
inline constexpr uint32_t kLineVertical = 1U << 4;
inline constexpr uint32_t kTunnel = 1U << 5;
inline constexpr uint32_t kMode1 = 1U << 6;
inline constexpr uint32_t kTerrainScatter = 1U << 7;
inline constexpr uint32_t kTerrainScatterAll = 1U << 8;
inline constexpr uint32_t kRegionEverywhere = 1U << 9;
inline constexpr uint32_t kNoFloorMemory = 1U << 10;
inline constexpr uint32_t kMargins = 1U << 11;
inline constexpr uint32_t kWideTunnelClamp = 1U << 12;
inline constexpr uint32_t kCeilingPage = 1U << 13;
inline constexpr uint32_t kSurfaceBand = 1U << 14;
inline constexpr uint32_t kFloorMemory = 1U << 15;
inline constexpr uint32_t kMode1EdgeClamp = 1U << 16;
inline constexpr uint32_t kWideColumnOffsets = 1U << 17;
inline constexpr uint32_t kTunnelWide = 1U << 18;
inline constexpr uint32_t kBandValid = 1U << 19;
}  // namespace layer2_flags

// Layer 2 (std140, 144 bytes).
struct Background2Uniforms {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 1;
  uint32_t phase = 0;
  uint32_t map_base = 0;
  uint32_t char_base = 0;
  uint32_t tiles_wide = 32;
  uint32_t tiles_high = 32;
  int32_t scroll_x = 0;
  int32_t scroll_y = 0;
  int32_t origin_x = 0;
  int32_t clip_left = 0;
  int32_t clip_right = 0;
  uint32_t mosaic = 1;
  uint32_t tile_edge = 8;
  uint32_t priority = 0;
  uint32_t tag = 0;
  uint32_t enabled = 0;
  uint32_t transparent_black = 0;
  uint32_t flags = 0;
  uint32_t single_rows = 0;
  uint32_t region_count = 0;
  int32_t register_x = 0;
  int32_t register_y = 0;
  uint32_t terrain_first = 0;
  uint32_t terrain_last = 0;
  uint32_t logical_width = 0;
  uint32_t logical_height = 0;
  std::array<float, 2> raster_jitter{};
  uint32_t sky_source_min = 0;
  float stereo_sky_source_x = 0.0F;
  uint32_t surface_first = 0;
  uint32_t surface_last = 0;
  std::array<uint32_t, 2> zero{};
};
static_assert(sizeof(Background2Uniforms) == 144);
static_assert(offsetof(Background2Uniforms, raster_jitter) == 112);
static_assert(offsetof(Background2Uniforms, surface_first) == 128);

BackgroundUniforms layer_uniforms(const simulation::TaviPpuState& state,
                                  const GpuBackgroundSettings& settings,
                                  const BackgroundExtent& extent);
Background2Uniforms layer2_uniforms(const simulation::TaviPpuState& state,
                                    const GpuBackgroundSettings& settings,
                                    const BackgroundExtent& extent, bool margins);

// The tunnel ceiling's scroll page shown on rows 0..9 (24 or 280), or 0: when the line table and
// the tunnel are on, layer 2 is shown, the table's rows 0..9 are 0 and the mode is 1 or 2.
int tunnel_ceiling_guard_page(const simulation::TaviPpuState& state);

}  // namespace zorvane::render
