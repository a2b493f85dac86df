/*
 * Turns the PPU state and the background settings into the data the GPU reads: an upload block
 * with video memory, palette and tables, and one uniform block per layer. background_extent
 * belongs first, since its checks bound the sizes, scrolls and region count that the other
 * functions use without checking. layer_uniforms serves the first and third layers;
 * layer2_uniforms serves the second, whose drawing rules are worked out here and passed as flag
 * bits. Nothing is kept between calls.
 */
#include "render/gpu/geometry/background_upload.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/layers/tile_layer.h"
#include "render/software/framebuffer.h"

namespace zorvane::render {

namespace {

using simulation::TaviPpuState;

constexpr uint32_t kMaxScale = 10;
constexpr uint32_t kMaxSide = 8192;
constexpr uint64_t kMaxPixels = 16777216;
constexpr uint32_t kMaxLogicalSide = 4096;
constexpr int32_t kMaxOrigin = 65536;
constexpr int32_t kMaxScroll = 1000000;
constexpr uint32_t kMaxTag = 4;

bool usable_float(float value, float limit) {
  return std::isfinite(value) && std::fabs(value) <= limit;
}

// Copied bytewise because the block is a plain byte span with no promised alignment. The caller
// must make sure the offset leaves room for four bytes.
void put_word(std::span<uint8_t> block, size_t offset, uint32_t word) {
  std::memcpy(block.data() + offset, &word, sizeof word);
}

// The low bits of the register select layers and the bits from 4 up hold the block size less one.
// With 0x31, layer bit 1 gives 3 + 1 = 4 and layer bit 2 gives 1. The result is at least 1, so
// layer_uniforms can divide by it.
uint32_t mosaic_block(const TaviPpuState& state, uint8_t layer_bit) {
  return (state.mosaic & layer_bit) != 0 ? (state.mosaic >> 4) + 1U : 1U;
}

// Column sums are made in 64 bits and saturate here instead of wrapping when narrowed.
int32_t clamp_column(int64_t column) {
  return static_cast<int32_t>(std::clamp<int64_t>(column, INT32_MIN, INT32_MAX));
}

// The geometry fields both blocks share.
template <typename Uniforms>
void set_geometry(Uniforms& u, const TileLayer& layer, const BackgroundExtent& extent,
                  const GpuBackgroundSettings& settings) {
  u.width = extent.width;
  u.height = extent.height;
  u.scale = extent.scale;
  u.map_base = layer.map_base;
  u.char_base = layer.char_base;
  u.tiles_wide = layer.tiles_wide();
  u.tiles_high = layer.tiles_high();
  u.origin_x = settings.origin_x;
  u.tile_edge = layer.edge();
  u.priority = static_cast<uint32_t>(settings.priority);
  u.tag = background_tag(settings);
  u.transparent_black = settings.transparent_black ? 1U : 0U;
  u.logical_width = extent.logical_width;
  u.logical_height = extent.logical_height;
  u.raster_jitter = settings.raster_jitter;
}

}  // namespace

uint32_t background_tag(const GpuBackgroundSettings& settings) {
  return is_tag_set(settings.tag) ? settings.tag : static_cast<uint32_t>(PixelLayer::Overlay);
}

std::optional<BackgroundExtent> background_extent(uint32_t width, uint32_t height, uint32_t scale,
                                                  const GpuBackgroundSettings& s) {
  // Setting either logical side makes the size explicit, and the side left at 0 then fails the
  // range check below, so both must be given. Without them 1280 x 720 at scale 5 becomes 256 x
  // 144, while scale 3 is refused because 1280 does not divide evenly.
  const bool explicit_size = s.logical_width != 0 || s.logical_height != 0;
  // The scale range comes first so that the remainders, and the divisions after the early return,
  // never see a zero scale.
  const bool sizes = scale >= 1 && scale <= kMaxScale && width >= 1 && width <= kMaxSide &&
                     height >= 1 && height <= kMaxSide && uint64_t{width} * height <= kMaxPixels &&
                     (explicit_size || (width % scale == 0 && height % scale == 0));
  if (!sizes) return std::nullopt;
  const BackgroundExtent extent{width, height, scale,
                                explicit_size ? s.logical_width : width / scale,
                                explicit_size ? s.logical_height : height / scale};
  // Origin and scrolls are widened before std::abs because the smallest 32-bit integer has no
  // positive counterpart in 32 bits.
  const bool valid =
      extent.logical_width >= 1 && extent.logical_width <= kMaxLogicalSide &&
      extent.logical_height >= 1 && extent.logical_height <= kMaxLogicalSide && s.mode >= 1 &&
      s.mode <= 3 && static_cast<uint32_t>(s.priority) <= 2 && background_tag(s) <= kMaxTag &&
      std::abs(int64_t{s.origin_x}) <= kMaxOrigin && std::abs(int64_t{s.scroll_x}) <= kMaxScroll &&
      std::abs(int64_t{s.scroll_y}) <= kMaxScroll && s.regions.size() <= kMaxBackgroundRegions &&
      usable_float(s.raster_jitter[0], 16.0F) && usable_float(s.raster_jitter[1], 16.0F) &&
      usable_float(s.stereo_sky_source_x, 65536.0F);
  if (!valid) return std::nullopt;
  return extent;
}

// Every condition must hold: wall continuation applies to a full-width tunnel in mode 2, and only
// when both the logical frame and the layer's map are wider than the game area.
bool continues_tunnel_walls(const TaviPpuState& state, const GpuBackgroundSettings& settings,
                            const BackgroundExtent& extent) {
  return settings.mode == 2 && settings.tunnel_extensions && state.tunnel_background &&
         settings.full_width && extent.logical_width > kGameWidth &&
         TileLayer::bg2(state).map_width() > kGameWidth;
}

// Returns the end of the last section needed, so its size depends on the mode, the regions and the
// margin. The block must be at least that large; nothing here checks it.
uint32_t fill_background_upload(const TaviPpuState& state, const GpuBackgroundSettings& settings,
                                const TunnelMargin* margin, std::span<uint8_t> block) {
  std::memcpy(block.data(), state.vram.data(), state.vram.size());
  for (size_t i = 0; i < state.cgram.size(); ++i) {
    // Each palette entry takes a full 32-bit word, so entry 5 lies 20 bytes after the start of the
    // palette.
    put_word(block, kUploadCgramOffset + 4 * i, state.cgram[i]);
  }
  // The other modes use neither the line tables nor the regions, so their upload ends where the
  // first table would begin.
  if (settings.mode != 2) return kUploadHorizontalTableOffset;
  for (size_t y = 0; y < TaviPpuState::kLines; ++y) {
    put_word(block, kUploadHorizontalTableOffset + 4 * y,
             static_cast<uint32_t>(int32_t{state.bg2_horizontal_offsets[y]}));
    // Going through int32_t keeps the sign: an offset of -1 is stored as 0xFFFFFFFF, which the
    // reader can take back as a signed word.
    put_word(block, kUploadVerticalTableOffset + 4 * y,
             static_cast<uint32_t>(int32_t{state.bg2_line_vofs[y]}));
  }
  for (size_t r = 0; r < settings.regions.size(); ++r) {
    const BackgroundUniqueRegion& region = settings.regions[r];
    const size_t at = kUploadRegionsOffset + kUploadRegionBytes * r;
    // The order of these eight words is the layout of a region record, 32 bytes in all. Signed
    // fields travel as their bit patterns.
    const std::array<uint32_t, 8> words{static_cast<uint32_t>(region.left),
                                        static_cast<uint32_t>(region.top),
                                        static_cast<uint32_t>(region.right),
                                        static_cast<uint32_t>(region.bottom),
                                        region.colour_min,
                                        region.colour_max,
                                        region.fill,
                                        static_cast<uint32_t>(region.offset)};
    std::memcpy(block.data() + at, words.data(), sizeof words);
  }
  if (margin == nullptr) {
    return kUploadRegionsOffset +
           static_cast<uint32_t>(settings.regions.size()) * kUploadRegionBytes;
  }
  // The margin has a fixed place, whatever the number of regions, so the whole block counts as
  // used. Region slots that were not filled keep their earlier bytes.
  std::memcpy(block.data() + kUploadMarginOffset, margin->words.data(), sizeof margin->words);
  return kUploadBlockBytes;
}

BackgroundUniforms layer_uniforms(const TaviPpuState& state, const GpuBackgroundSettings& s,
                                  const BackgroundExtent& extent) {
  // Every mode but 1 selects the third layer here, so mode 2 must go to layer2_uniforms.
  const bool first_layer = s.mode == 1;
  const TileLayer layer = first_layer ? TileLayer::bg1(state) : TileLayer::bg3(state);
  BackgroundUniforms u;
  set_geometry(u, layer, extent, s);
  u.bits = layer.bits_per_pixel;
  u.scroll_x = first_layer ? state.bg1_hofs : state.bg3_hofs;
  u.scroll_y = first_layer ? state.bg1_vofs : state.bg3_vofs;
  u.mosaic = mosaic_block(state, first_layer ? 1 : 4);
  u.text_outline = first_layer && s.text_outline ? 1U : 0U;
  // Must follow set_geometry, which copies the setting for any layer; this overwrites it with 0
  // for the third layer.
  u.transparent_black = first_layer && s.transparent_black ? 1U : 0U;
  // The drawn columns as BackgroundRenderer::draw_bg1 and draw_bg3 narrow them.
  const ColumnRange columns = drawn_columns(s.origin_x, s.full_width, extent.logical_width);
  int64_t first = columns.first;
  int64_t end = columns.end;
  if (first_layer && !s.full_width) {
    // The margin trims both sides of the game area, in whole mosaic blocks when clipping.
    const int64_t block = s.mosaic_clip ? u.mosaic : 1;
    // Both edges round up to a block start, so a mosaic block is kept or dropped by its first
    // column. A margin of 10 with blocks of 4 gives 12 on the left and 248 on the right, relative
    // to the origin; with blocks of 1 it gives 10 and 246. At the cap of 128 the edges meet and no
    // column is left.
    const int64_t trim = std::min<uint32_t>(s.margin, 128);
    first = std::max<int64_t>(first, s.origin_x + (trim + block - 1) / block * block);
    end = std::min<int64_t>(
        end, s.origin_x + std::min<int64_t>(kGameWidth, (255 + block - trim) / block * block));
  } else if (first_layer && state.tunnel_background && s.priority == TilePriorityPass::kHighOnly) {
    // A tunnel's high tiles stay inside the game area.
    first = std::max<int64_t>(first, s.origin_x);
    end = std::min<int64_t>(end, int64_t{s.origin_x} + kGameWidth);
  }
  u.clip_left = clamp_column(first);
  u.clip_right = clamp_column(end);
  // The first layer also needs a background mode from 1 to 3; the third depends on its main screen
  // bit alone.
  u.enabled = first_layer
                  ? (state.main_screen_layers & 1) != 0 && state.bg_mode >= 1 && state.bg_mode <= 3
                  : (state.main_screen_layers & 4) != 0;
  return u;
}

Background2Uniforms layer2_uniforms(const TaviPpuState& state, const GpuBackgroundSettings& s,
                                    const BackgroundExtent& extent, bool margins) {
  namespace f = layer2_flags;
  const TileLayer layer = TileLayer::bg2(state);
  Background2Uniforms u;
  set_geometry(u, layer, extent, s);
  u.scroll_x = s.scroll_x;
  u.scroll_y = s.scroll_y;
  u.mosaic = mosaic_block(state, 2);
  const ColumnRange columns = drawn_columns(s.origin_x, s.full_width, extent.logical_width);
  u.clip_left = clamp_column(columns.first);
  u.clip_right = clamp_column(columns.end);
  u.enabled = (state.main_screen_layers & 2) != 0;
  u.single_rows = s.single_rows;
  u.region_count = static_cast<uint32_t>(s.regions.size());
  // The scroll above comes from the settings, unlike in layer_uniforms, so the register values are
  // passed beside it.
  u.register_x = state.bg2_hofs;
  u.register_y = state.bg2_vofs;
  u.sky_source_min = s.sky_source_min;
  u.stereo_sky_source_x = s.stereo_sky_source_x;
  u.surface_first = s.surface_rows[0];
  u.surface_last = s.surface_rows[1];

  // The rules as render/layers/layer2_frame.cpp derives them for a draw.
  const int64_t map_height = layer.map_height();
  const bool wide = extent.logical_width > kGameWidth;
  const bool column_offsets = state.bg_mode == 2 && state.bg2_vertical_offsets_enabled;
  const bool wide_column_offsets = column_offsets && s.full_width && wide;
  // The band needs its first row before its last and must end within the map; equal rows, such as
  // 0 and 0, mean no band.
  const bool band_valid = s.surface_rows[0] < s.surface_rows[1] && s.surface_rows[1] <= map_height;
  const bool surface_band = band_valid && wide_column_offsets && !state.tunnel_background;
  // A surface band takes precedence, so the two flags are never set together. Tunnels exclude
  // both, and the logical height must be above 192.
  const bool floor_memory = s.floor_memory && wide_column_offsets && !state.tunnel_background &&
                            !surface_band && extent.logical_height > 192;
  const bool wide_tunnel_clamp = state.tunnel_background && s.full_width && wide &&
                                 layer.map_width() > kGameWidth && state.bg_mode == 2 &&
                                 !state.bg2_line_vofs_enabled;
  // A single region that always applies is enough to set the flag for the whole layer.
  const bool everywhere = std::any_of(s.regions.begin(), s.regions.end(),
                                      [](const BackgroundUniqueRegion& r) { return r.always(); });
  const auto bit = [](bool on, uint32_t value) { return on ? value : 0U; };
  // kNoFloorMemory mirrors the setting, while kFloorMemory also needs the frame to qualify. Both
  // bits are therefore clear when the setting is on but, for example, the frame is not wide.
  u.flags = bit(s.full_width, f::kFullWidth) | bit(s.wrap_horizontally, f::kWrap) |
            bit(column_offsets, f::kColumnOffsets) |
            bit(state.bg2_horizontal_offsets_enabled, f::kLineHorizontal) |
            bit(state.bg2_line_vofs_enabled, f::kLineVertical) |
            bit(state.tunnel_background, f::kTunnel) | bit(state.bg_mode == 1, f::kMode1) |
            bit(s.terrain_scatter, f::kTerrainScatter) |
            bit(s.terrain_scatter_all, f::kTerrainScatterAll) |
            bit(everywhere, f::kRegionEverywhere) | bit(!s.floor_memory, f::kNoFloorMemory) |
            bit(margins, f::kMargins) | bit(wide_tunnel_clamp, f::kWideTunnelClamp) |
            bit(s.tunnel_extensions && tunnel_ceiling_guard_page(state) != 0, f::kCeilingPage) |
            bit(surface_band, f::kSurfaceBand) | bit(floor_memory, f::kFloorMemory) |
            bit(state.bg_mode == 1 && state.bg2_line_vofs_enabled && !state.tunnel_background &&
                    s.full_width,
                f::kMode1EdgeClamp) |
            bit(wide_column_offsets, f::kWideColumnOffsets) |
            bit(state.tunnel_background && s.full_width, f::kTunnelWide) |
            bit(band_valid, f::kBandValid);
  return u;
}

// Recognises a tunnel ceiling by its line offsets and returns the offset found, 24 or 280, or 0
// when there is none. layer2_uniforms uses only whether the result is zero.
int tunnel_ceiling_guard_page(const TaviPpuState& state) {
  if (!state.bg2_line_vofs_enabled || !state.tunnel_background ||
      (state.main_screen_layers & 2) == 0 || (state.bg_mode != 1 && state.bg_mode != 2)) {
    return 0;
  }
  const auto& lines = state.bg2_line_vofs;
  // The first ten lines must all have offset 0 and the eleventh decides: ten zeros followed by 280
  // return 280, but a 1 on any of those ten lines returns 0.
  if (std::any_of(lines.begin(), lines.begin() + 10, [](int16_t v) { return v != 0; })) return 0;
  return lines[10] == 24 || lines[10] == 280 ? lines[10] : 0;
}

}  // namespace zorvane::render
