// The clipping stage of the GPU model road: a compute pass, recorded on the caller's command
// buffer, that cuts each visible polygon, line or point of a model draw at the eye plane and to
// the raster, one polygon per thread, in the coprocessor's 16-bit words for word geometry and in
// doubles for continuous geometry (render/gpu/geometry/clip_continuous.h). CPU references:
// render/software/model_points.cpp:near_intersection and project_point,
// render/software/screen_clip.cpp:clip_screen_polygon and clip_screen_line.
//
// A call records one compute pass (none on failure) and returns the clipped-polygon buffer,
// owned by the GpuClip and valid until its next call, or null with the reason in `status`.
// Nothing here submits or cancels the caller's command buffer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/geometry/span_order.h"

namespace zorvane::render {

// 129 records of 16 bytes per polygon: a header {vertex count, status, kind, 0}, then up to 128
// vertices {x, y, u, v}.
inline constexpr uint32_t kClippedRecords = 129;
inline constexpr uint32_t kClippedPolygonBytes = kClippedRecords * 16;
inline constexpr uint32_t kClipMaxCorners = 32;
// The polygons of one call: as many as one storage binding of clipped records holds.
inline constexpr uint32_t kClipPolygonLimit = 65027;
inline constexpr int32_t kClipMaxRasterSide = 32767;

// Polygon flag bits.
inline constexpr uint32_t kClipFlagNearPlane = 1;  // may be cut at the eye plane
inline constexpr uint32_t kClipFlagLine = 2;       // with exactly two corners
inline constexpr uint32_t kClipFlagPoint = 4;      // with flag 1 and exactly one corner
inline constexpr uint32_t kClipFlagWinding = 8;    // drawn only with a negative screen winding

// Clipped header status and kind.
enum class ClipStatus : int32_t { kValid = 0, kInvalid = 1, kTooManyVertices = 2, kNoCamera = 3 };
enum class ClipKind : int32_t { kPolygon = 0, kLine = 1, kPoint = 2 };

// The uniform block of the word clip; the last two words are filled by `enqueue`.
struct NativeClipSettings {
  uint32_t polygon_count = 0;
  uint32_t point_count = 0;
  uint32_t corner_count = 0;
  uint32_t visibility_count = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t camera_count = 0;  // the projection count for continuous geometry
  uint32_t residual_count = 0;
};

static_assert(sizeof(NativeClipSettings) == 32);
static_assert(offsetof(NativeClipSettings, width) == 16);

// The camera point of a word corner: camera-space {x, y, z, 0} and the draw's vanishing point.
struct ClipCameraPoint {
  std::array<int32_t, 4> coordinate{};
  std::array<int32_t, 4> vanish{};
};

static_assert(sizeof(ClipCameraPoint) == 32);

class GpuClip {
 public:
  GpuClip();
  ~GpuClip();
  GpuClip(const GpuClip&) = delete;
  GpuClip& operator=(const GpuClip&) = delete;

  // Clips `settings.polygon_count` polygons ({first corner, corner count, visibility flag,
  // flags}) over their corners ({point, u, v, -}) and points ({x, y, depth, w}). Word geometry
  // reads `cameras` (ClipCameraPoint records, `camera_count` of them) for the eye-plane cut.
  // Continuous geometry reads continuous points ({camera, screen} float4 pairs), `cameras` as
  // one projection {vanish x, vanish y, focal length, mode} per polygon and `residuals` (the
  // continuous projection's residual records); its vertices are floats in stored pixels, cut
  // to the raster scaled by `stored_size` / the clip size, or else by `render_scale`.
  SDL_GPUBuffer* enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                         SDL_GPUBuffer* points, SDL_GPUBuffer* corners, SDL_GPUBuffer* polygons,
                         SDL_GPUBuffer* visibility, NativeClipSettings settings, bool continuous,
                         SDL_GPUBuffer* cameras, uint32_t camera_count, SDL_GPUBuffer* residuals,
                         uint32_t residual_count, uint32_t max_corners, uint32_t render_scale,
                         std::array<uint32_t, 2> stored_size);

  // Turns the faces of the latest `enqueue` (in `order`'s painter order, else polygon order)
  // into span commands: `height` rows per face, span-major, recorded on `command_buffer` (the
  // one of that `enqueue`). With `mask_output` (set null first) coverage-mask faces write their
  // bits after a prefix of `mask_prefix_bytes` copied from `mask_prefix`, and the mask buffer is
  // stored there. `raster_size` {0, 0} draws at the clip size times `render_scale`. Returns the
  // span-command buffer, or null with the reason in `status`.
  SDL_GPUBuffer* enqueue_spans(SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* materials,
                               bool winding_independent, uint32_t render_scale,
                               const GpuSpanOrder* order, uint32_t line_thickness,
                               SDL_GPUBuffer* mask_prefix, uint32_t mask_prefix_bytes,
                               SDL_GPUBuffer** mask_output, std::array<uint32_t, 2> raster_size,
                               bool keep_commands, uint32_t samples, bool parallel_clear);
  uint32_t mask_buffer_bytes() const;

  const std::string& status() const { return status_.text(); }
  // Drops every pipeline and buffer and forgets the device.
  void release_device();

  struct Impl;
  struct SpanImpl;

 private:
  // What span emission reads of the latest clip.
  struct LastClip {
    SDL_GPUDevice* device = nullptr;
    SDL_GPUBuffer* clipped = nullptr;
    NativeClipSettings settings;
    bool continuous = false;
  };
  Impl& bound(SDL_GPUDevice* device);
  LastClip last_clip() const;
  void release_spans();

  std::unique_ptr<Impl> impl_;
  std::unique_ptr<SpanImpl> spans_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
