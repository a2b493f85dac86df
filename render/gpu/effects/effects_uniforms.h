// The two uniform blocks of the effects kernel (shaders/effects/portable.comp), mirrored as std140
// records: `EffectsStageSettings` (slot 0, what one dispatch does) and `EffectsSceneSettings`
// (slot 1, the scene items and depth camera every dispatch of a frame shares). Many stages reuse
// fields for parameters of their own; the stage files of the kernel say which.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::render {

using EffectsUint4 = std::array<uint32_t, 4>;
using EffectsFloat4 = std::array<float, 4>;

// The order and types must match the shader block exactly. The 36 leading scalars fill 144 bytes,
// a multiple of 16, so the vectors after them need no padding. Arrays use four-component entries
// because std140 gives every array element a stride of at least 16 bytes; a plain array of words
// would not line up.
struct EffectsStageSettings {
  uint32_t width = 0;  // physical
  uint32_t height = 0;
  uint32_t scale = 1;
  uint32_t stage = 0;
  uint32_t hdr = 0;
  // The trail and exposure stages carry flag bits here, including whether their history restarts.
  uint32_t chromatic = 0;
  uint32_t smoothing = 0;
  uint32_t model_effect = 0;
  uint32_t world_effect = 0;
  uint32_t model_intensity = 0;
  uint32_t world_intensity = 0;
  uint32_t aa = 0;
  uint32_t lighting = 0;
  uint32_t surface_width = 0;
  uint32_t surface_height = 0;
  uint32_t reserved = 0;  // 1: packed pixel words, else byte planes
  int32_t surface_x = 0;
  int32_t surface_y = 0;
  int32_t minimum_x = 0;
  int32_t minimum_y = 0;
  int32_t maximum_x = 0;
  int32_t maximum_y = 0;
  // Floats go in by bit pattern, not by conversion: a decay of 0.5 is stored as 0x3F000000, and a
  // numeric cast would turn it into 0. The trail stages put the decay in `pad0` and a plain
  // integer strength in `pad1`.
  int32_t pad0 = 0;  // some stages read these two as float bits
  int32_t pad1 = 0;
  uint32_t bloom_model = 0;
  uint32_t bloom_world = 0;
  uint32_t bloom_width = 0;
  uint32_t bloom_height = 0;
  uint32_t filter = 0;
  uint32_t highlight_filter = 0;
  uint32_t overlay_filter = 0;
  uint32_t pad3 = 0;
  uint32_t shadow_width = 0;
  uint32_t shadow_height = 0;
  int32_t shadow_y = 0;
  uint32_t shadow_enabled = 0;
  std::array<EffectsUint4, 48> window_rows{};  // 192 words or 768 bytes
  // 64 entries of 16 bytes, 1024 in all, which moves the next field from 912 to 1936.
  std::array<EffectsUint4, 64> environment_classes{};
  EffectsUint4 environment_modes{};
  // The camera response stage puts the image centre and the reference point here, and its crop in
  // the first component of `environment_plane`.
  EffectsFloat4 environment_motion{};
  EffectsFloat4 environment_plane{};
  // This vector and the two after it also carry the rows of the camera response matrix.
  EffectsFloat4 backdrop_projection{};
  EffectsFloat4 backdrop_keep0{};
  EffectsFloat4 backdrop_keep1{};
  EffectsFloat4 backdrop_palette_sky{};
  EffectsFloat4 backdrop_palette_surface{};
  std::array<EffectsUint4, 4> backdrop_ramp{};
  EffectsFloat4 scroll_fraction{};
  EffectsFloat4 ground_gradient_far{};
  EffectsFloat4 ground_gradient_near{};
};

// Holds only four-component vectors, so the C++ layout and std140 agree without padding: 1 + 144 +
// 1 + 1 entries of 16 bytes make 2352 bytes.
struct EffectsSceneSettings {
  EffectsFloat4 scene_camera{};
  std::array<EffectsFloat4, 144> scene_data{};
  EffectsUint4 depth_modes{};
  EffectsFloat4 depth_camera{};
};

// Word i of a u32x4 array is component i mod 4 of entry i / 4.
inline uint32_t& effects_word(std::array<EffectsUint4, 48>& rows, size_t i) {
  // Word 13 is component 1 of entry 3. The index must be below 192, as nothing checks it, and the
  // reference lets callers write the word in place.
  return rows[i / 4][i % 4];
}

// These checks pin each field to its place in the shader block. Without them a moved or resized
// field would still compile, and the kernel would read its neighbours' values; a layout change has
// to update the shader and these numbers together.
static_assert(offsetof(EffectsStageSettings, width) == 0);
static_assert(offsetof(EffectsStageSettings, height) == 4);
static_assert(offsetof(EffectsStageSettings, scale) == 8);
static_assert(offsetof(EffectsStageSettings, stage) == 12);
static_assert(offsetof(EffectsStageSettings, hdr) == 16);
static_assert(offsetof(EffectsStageSettings, chromatic) == 20);
static_assert(offsetof(EffectsStageSettings, smoothing) == 24);
static_assert(offsetof(EffectsStageSettings, model_effect) == 28);
static_assert(offsetof(EffectsStageSettings, world_effect) == 32);
static_assert(offsetof(EffectsStageSettings, model_intensity) == 36);
static_assert(offsetof(EffectsStageSettings, world_intensity) == 40);
static_assert(offsetof(EffectsStageSettings, aa) == 44);
static_assert(offsetof(EffectsStageSettings, lighting) == 48);
static_assert(offsetof(EffectsStageSettings, surface_width) == 52);
static_assert(offsetof(EffectsStageSettings, surface_height) == 56);
static_assert(offsetof(EffectsStageSettings, reserved) == 60);
static_assert(offsetof(EffectsStageSettings, surface_x) == 64);
static_assert(offsetof(EffectsStageSettings, surface_y) == 68);
static_assert(offsetof(EffectsStageSettings, minimum_x) == 72);
static_assert(offsetof(EffectsStageSettings, minimum_y) == 76);
static_assert(offsetof(EffectsStageSettings, maximum_x) == 80);
static_assert(offsetof(EffectsStageSettings, maximum_y) == 84);
static_assert(offsetof(EffectsStageSettings, pad0) == 88);
static_assert(offsetof(EffectsStageSettings, pad1) == 92);
static_assert(offsetof(EffectsStageSettings, bloom_model) == 96);
static_assert(offsetof(EffectsStageSettings, bloom_world) == 100);
static_assert(offsetof(EffectsStageSettings, bloom_width) == 104);
static_assert(offsetof(EffectsStageSettings, bloom_height) == 108);
static_assert(offsetof(EffectsStageSettings, filter) == 112);
static_assert(offsetof(EffectsStageSettings, highlight_filter) == 116);
static_assert(offsetof(EffectsStageSettings, overlay_filter) == 120);
static_assert(offsetof(EffectsStageSettings, pad3) == 124);
static_assert(offsetof(EffectsStageSettings, shadow_width) == 128);
static_assert(offsetof(EffectsStageSettings, shadow_height) == 132);
static_assert(offsetof(EffectsStageSettings, shadow_y) == 136);
static_assert(offsetof(EffectsStageSettings, shadow_enabled) == 140);
// 36 scalars of 4 bytes come before the first array.
static_assert(offsetof(EffectsStageSettings, window_rows) == 144);
// 144 plus 48 entries of 16 bytes.
static_assert(offsetof(EffectsStageSettings, environment_classes) == 912);
static_assert(offsetof(EffectsStageSettings, environment_modes) == 1936);
static_assert(offsetof(EffectsStageSettings, environment_motion) == 1952);
static_assert(offsetof(EffectsStageSettings, environment_plane) == 1968);
static_assert(offsetof(EffectsStageSettings, backdrop_projection) == 1984);
static_assert(offsetof(EffectsStageSettings, backdrop_keep0) == 2000);
static_assert(offsetof(EffectsStageSettings, backdrop_keep1) == 2016);
static_assert(offsetof(EffectsStageSettings, backdrop_palette_sky) == 2032);
static_assert(offsetof(EffectsStageSettings, backdrop_palette_surface) == 2048);
static_assert(offsetof(EffectsStageSettings, backdrop_ramp) == 2064);
// The ramp's four entries take 64 bytes from 2064.
static_assert(offsetof(EffectsStageSettings, scroll_fraction) == 2128);
static_assert(offsetof(EffectsStageSettings, ground_gradient_far) == 2144);
static_assert(offsetof(EffectsStageSettings, ground_gradient_near) == 2160);
// 136 vectors of 16 bytes, so the block ends on a vector boundary and needs no tail padding.
static_assert(sizeof(EffectsStageSettings) == 2176);

static_assert(offsetof(EffectsSceneSettings, scene_camera) == 0);
static_assert(offsetof(EffectsSceneSettings, scene_data) == 16);
// 16 bytes of camera plus 144 entries of 16 bytes; changing the entry count moves both depth
// fields.
static_assert(offsetof(EffectsSceneSettings, depth_modes) == 2320);
static_assert(offsetof(EffectsSceneSettings, depth_camera) == 2336);
static_assert(sizeof(EffectsSceneSettings) == 2352);

}  // namespace zorvane::render
