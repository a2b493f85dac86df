// The two records a model draw is made from: the pose of one draw and the renderer's fixed
// settings. The pose travels byte for byte in recorded GPU scenes, so it stays plain data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "simulation/math/fixed_point.h"

namespace zorvane::assets {
class RomImage;
}

namespace zorvane::render {

struct ReplacementTextures;

struct RenderPose {
  double x = 0;  // view space: x right, y down, z away from the viewer
  double y = 0;
  double z = 0;
  std::array<double, 3> angles{};  // 1/65536 turn about x, y, z; used when matrix is false
  double scale = 0;
  std::array<double, 2> vanish{};  // projection centre, logical pixels
  uint32_t frame = 0;              // point frame and wabble phase
  uint32_t colour_frame = 0;
  std::array<uint32_t, 2> texture_scroll{};
  uint8_t wire_mode = 0;    // "M_WIREMODE"
  uint8_t wobble_mode = 0;  // "M_WOBBLEMODE"
  bool wabble = false;      // "M_WABBLEMODE" non-zero
  bool cel = false;         // "M_CELMODE" non-zero
  int16_t sine_offset = 0;  // "M_SINEOFFSET"
  bool colour_warp = false;
  uint16_t projected_points_address = 0x0B9F;  // seed of the colour warp
  uint8_t explosion = 0;                       // 0 = intact
  std::optional<double> explosion_fraction{};  // replaces explosion in the displacement
  simulation::MatrixQ15 rotation{};
  bool matrix = false;
  double depth = 0;  // depth band source when lighting is set
  simulation::MatrixQ15 lighting_matrix{};
  bool lighting = false;
  bool subpixel = false;
  bool continuous = false;
  std::array<int16_t, 3> depth_band_thresholds{2560, 3328, 3840};
  std::array<std::array<uint8_t, 32>, 4> depth_tables{};  // colour entries 0x3E00-0x3EFF per band
  bool depth_tables_loaded = false;
  bool force = false;
  uint8_t forced_colour = 0;
  uint8_t flat_index = 0;
  bool flat = false;
  bool sprite_model = false;
  uint8_t sprite_colour = 0;
  int16_t sprite_size = 0;
  std::array<int32_t, 2> clip_columns{};  // sprite model window [left, right) when right > left
  bool line_model = false;
  bool dust_layer = false;
  bool alternate_layer = false;  // wins over dust_layer
};

static_assert(std::is_trivially_copyable_v<RenderPose>);

struct RenderSettings {
  double focal_length = 256.0;  // the exact projection is used only at exactly 256
  uint8_t cull_back_faces = 0;
  uint8_t clear_index = 0;
  uint8_t colour_base = 112;
  uint32_t scale = 1;  // 2 or more draws continuously at physical resolution
  uint8_t line_width = 1;
  const ReplacementTextures* replacement_textures = nullptr;  // GPU model path only; may be null
};

// The depth band 0-3 of a draw: `depth` when lighting is set, else z, against the thresholds
// (a NaN depth is band 0).
int depth_band(const RenderPose& pose);

// A render scale of 2 or more draws at physical resolution, continuously.
inline bool hi_res(const RenderSettings& settings) {
  return settings.scale >= 2;
}

// Floating-point transform, projection and clipping: subpixel, continuous (which counts as
// subpixel) or hi-res.
inline bool subpixel_draw(const RenderPose& pose, const RenderSettings& settings) {
  return pose.subpixel || pose.continuous || hi_res(settings);
}

// The coprocessor's bit-exact 16-bit arithmetic: a rotation matrix and nothing subpixel.
inline bool exact_draw(const RenderPose& pose, const RenderSettings& settings) {
  return pose.matrix && !subpixel_draw(pose, settings);
}

// Loads the depth thresholds and depth colour tables from the ROM tables the cartridge points
// at; leaves them unchanged and clears depth_tables_loaded when the pointers are not ROM.
void apply_source_depth_tables(const assets::RomImage& rom, uint32_t table_address,
                               uint16_t thresholds_pointer, uint16_t tables_pointer,
                               uint8_t selector, RenderPose& pose);

}  // namespace zorvane::render
