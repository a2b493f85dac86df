// What one merge of the scene reads (a front raster over the scene so far, optionally an indexed
// layer mapped through its placement, optionally motion rebuilt from the front's depth), the
// checks it passes before anything is recorded, and the uniform block of its shader
// (shaders/scene/scene.comp, std140, 240 bytes).
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstddef>
#include <cstdint>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/scene/draw_records.h"
#include "render/scene/gpu_raster_output.h"

namespace zorvane::render {

// The arguments of a merge, in the order the scene's merge takes them.
struct SceneMergeRequest {
  SDL_GPUCommandBuffer* command_buffer = nullptr;  // the caller's; never submitted here
  GpuRasterOutput front{};
  const GpuRasterOutput* back = nullptr;  // the scene so far, or none
  bool mark_hud = false;                  // front pixels of tag 1 gain the HUD mark
  bool clear_surfaces = false;            // drawn front pixels clear the surface
  const GpuIndexedLayerDraw* layer = nullptr;
  uint32_t width = 0;  // the output size, read only with a layer
  uint32_t height = 0;
  const MotionSurfaceSettings* motion = nullptr;  // motion rebuilt from the front's depth
};

// The output of a checked merge and what it carries.
struct SceneMergeShape {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t elements = 0;
  bool surfaces = false;
  bool depth = false;
  bool motion = false;
};

// The merge's checks, in order, each throwing std::runtime_error with its message: "Invalid GPU
// indexed layer mapping", "Invalid GPU scene merge input", "Invalid deferred foreground motion
// input". A layer's front carrying depth or motion must hold at least the output's elements (both
// are read at output elements); a layer's raster and frame hold fewer than 2^28 elements, and an
// output of another size than the frame keeps its coordinate times the frame's size in 32 bits.
SceneMergeShape check_scene_merge(const SceneMergeRequest& request);

// True when `buffer` (not null) is one of the front's or the back's buffers.
bool scene_merge_reads(const SceneMergeRequest& request, SDL_GPUBuffer* buffer);

// The motion part of the merge's block when no motion is rebuilt.
inline constexpr MotionSurfaceSettings kSceneMergeNoMotion = [] {
  MotionSurfaceSettings none;
  none.current_projection = {1, 1, 0, 0};
  none.previous_projection = {1, 1, 0, 0};
  none.previous_row0 = {1, 0, 0, 0};
  none.previous_row1 = {0, 1, 0, 0};
  none.previous_row2 = {0, 0, 1, 0};
  return none;
}();

struct SceneMergeSettings {
  uint32_t count = 0;  // output elements
  uint32_t has_front_surfaces = 0;
  uint32_t has_back = 0;
  uint32_t has_back_surfaces = 0;
  uint32_t want_depth = 0;
  uint32_t has_front_depth = 0;
  uint32_t has_back_depth = 0;
  uint32_t padding = 0;  // bit 0 mark HUD-tagged front pixels, bit 1 front pixels clear surfaces
  uint32_t want_motion = 0;
  uint32_t has_front_motion = 0;
  uint32_t has_back_motion = 0;
  uint32_t motion_padding = 0;  // 1: the front is an indexed layer to be mapped
  uint32_t output_width = 0;
  uint32_t output_height = 0;
  uint32_t source_width = 0;  // front
  uint32_t source_height = 0;
  uint32_t source_scale = 1;       // layer scale
  uint32_t destination_scale = 1;  // target scale
  uint32_t reference_width = 0;    // the frame the layer is placed on
  uint32_t reference_height = 0;
  int32_t offset_x = 0;  // logical target pixels
  int32_t offset_y = 0;
  int32_t clip_left = INT32_MIN;  // left and top inclusive, right and bottom exclusive
  int32_t clip_top = INT32_MIN;
  int32_t clip_right = INT32_MAX;
  int32_t clip_bottom = INT32_MAX;
  int32_t mosaic_x = 0;  // mosaic origin
  int32_t mosaic_y = 0;
  uint32_t mosaic_step = 1;  // block size, 1 = off
  uint32_t want_surfaces = 0;
  uint32_t inline_motion = 0;  // motion rebuilt from the front's depth
  uint32_t dispatch_row_stride = 0;
  // The motion settings, a verbatim copy when motion is rebuilt from depth; otherwise zero but
  // for unit projections and identity rows.
  MotionSurfaceSettings inline_settings = kSceneMergeNoMotion;
};

static_assert(sizeof(SceneMergeSettings) == 240);
static_assert(offsetof(SceneMergeSettings, count) == 0);
static_assert(offsetof(SceneMergeSettings, has_front_surfaces) == 4);
static_assert(offsetof(SceneMergeSettings, has_back) == 8);
static_assert(offsetof(SceneMergeSettings, has_back_surfaces) == 12);
static_assert(offsetof(SceneMergeSettings, want_depth) == 16);
static_assert(offsetof(SceneMergeSettings, has_front_depth) == 20);
static_assert(offsetof(SceneMergeSettings, has_back_depth) == 24);
static_assert(offsetof(SceneMergeSettings, padding) == 28);
static_assert(offsetof(SceneMergeSettings, want_motion) == 32);
static_assert(offsetof(SceneMergeSettings, has_front_motion) == 36);
static_assert(offsetof(SceneMergeSettings, has_back_motion) == 40);
static_assert(offsetof(SceneMergeSettings, motion_padding) == 44);
static_assert(offsetof(SceneMergeSettings, output_width) == 48);
static_assert(offsetof(SceneMergeSettings, output_height) == 52);
static_assert(offsetof(SceneMergeSettings, source_width) == 56);
static_assert(offsetof(SceneMergeSettings, source_height) == 60);
static_assert(offsetof(SceneMergeSettings, source_scale) == 64);
static_assert(offsetof(SceneMergeSettings, destination_scale) == 68);
static_assert(offsetof(SceneMergeSettings, reference_width) == 72);
static_assert(offsetof(SceneMergeSettings, reference_height) == 76);
static_assert(offsetof(SceneMergeSettings, offset_x) == 80);
static_assert(offsetof(SceneMergeSettings, offset_y) == 84);
static_assert(offsetof(SceneMergeSettings, clip_left) == 88);
static_assert(offsetof(SceneMergeSettings, clip_top) == 92);
static_assert(offsetof(SceneMergeSettings, clip_right) == 96);
static_assert(offsetof(SceneMergeSettings, clip_bottom) == 100);
static_assert(offsetof(SceneMergeSettings, mosaic_x) == 104);
static_assert(offsetof(SceneMergeSettings, mosaic_y) == 108);
static_assert(offsetof(SceneMergeSettings, mosaic_step) == 112);
static_assert(offsetof(SceneMergeSettings, want_surfaces) == 116);
static_assert(offsetof(SceneMergeSettings, inline_motion) == 120);
static_assert(offsetof(SceneMergeSettings, dispatch_row_stride) == 124);
// Bytes 128 to 239: the motion settings.
constexpr size_t kSceneMergeMotionAt = offsetof(SceneMergeSettings, inline_settings);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, width) == 128);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, height) == 132);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, reset) == 136);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, reserved) == 140);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, current_projection) == 144);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, previous_projection) == 160);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, previous_row0) == 176);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, previous_row1) == 192);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, previous_row2) == 208);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, jitter_x) == 224);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, jitter_y) == 228);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, previous_near) == 232);
static_assert(kSceneMergeMotionAt + offsetof(MotionSurfaceSettings, padding) == 236);

// The block of a checked merge laid out as `layout` (its dispatch row stride is 64 threads a
// group across the row). The layer's placement is brought into the range the shader's 32-bit
// sums cannot leave, drawing the same pixels.
SceneMergeSettings scene_merge_settings(const SceneMergeRequest& request,
                                        const SceneMergeShape& shape, DispatchLayout layout);

// The threads of the merge's work groups.
inline constexpr uint32_t kSceneMergeGroupSize = 64;

}  // namespace zorvane::render
