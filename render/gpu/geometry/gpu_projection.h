// The vertex stage of the GPU model road: compute passes, recorded on the caller's command
// buffer, that transform and project the packed vertices of a model (render/gpu/packing/
// packed_projection.h) into screen points and decide which visibility records face the viewer.
// Each stage keeps one arithmetic policy of the software renderer exactly: the native stages the
// coprocessor's 16-bit words (render/software/model_points.cpp:rotate and project_point in their
// exact form), the continuous stages doubles, emulated in 32-bit integers on the GPU.
//
// Every call records one compute pass (none on failure) and returns its output buffer, owned by
// the projection and valid until the next call of the same kind, or null with the reason in
// `status`. Nothing here submits or cancels the caller's command buffer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/geometry/projection_records.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/overlays/dust_renderer.h"
#include "render/overlays/particle_renderer.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::render {

// Points a projection stage takes, and visibility records a visibility stage tests.
inline constexpr uint32_t kProjectionElementLimit = 4000000;

// Vertices of one per-vertex motion call: the motion stage's rows of work groups hold at most
// 65,535 x 64 of them in a single row.
inline constexpr uint32_t kMotionVertexLimit = 4194240;

class GpuProjection {
 public:
  // The per-pixel motion pass's settings (render/gpu/packing/derived_sources.h).
  using MotionSurfaceSettings = render::MotionSurfaceSettings;

  // The particle stage's block: the owner's position and the interpolation fraction (doubles
  // as {low, high} words), the logical frame, the particle count, the stereo eye.
  struct ParticleSettings {
    std::array<uint32_t, 2> owner_x{};
    std::array<uint32_t, 2> owner_y{};
    std::array<uint32_t, 2> owner_z{};
    std::array<uint32_t, 2> alpha{};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t count = 0;
    uint32_t padding = 0;
    float eye_x = 0;
    float convergence = 1;
    std::array<uint32_t, 2> reserved{};
  };
  // The dust stage's block: the columns of the Q15 camera matrix, {logical width, height, screen
  // offset x, y}, the point count, the stereo eye.
  struct DustSettings {
    Int4 row_x{};
    Int4 row_y{};
    Int4 row_z{};
    Int4 viewport{};
    uint32_t count = 0;
    float eye_x = 0;
    float convergence = 1;
    uint32_t padding = 0;
  };

  GpuProjection();
  ~GpuProjection();
  GpuProjection(const GpuProjection&) = delete;
  GpuProjection& operator=(const GpuProjection&) = delete;

  // Stage 0: `count` SourcePoint records to native screen points (ProjectedPoint).
  SDL_GPUBuffer* enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                         SDL_GPUBuffer* points, uint32_t count);

  // Stages 2 and 5, then stage 0: `vertex_count` NativeTransformVertex records turned by their
  // poses (`pose_count` records in `poses`, or exactly one inline pose with `poses` null) and
  // projected. `transformed_out`, when given, receives the SourcePoint buffer.
  SDL_GPUBuffer* enqueue_transformed(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                     SDL_GPUBuffer* vertices, uint32_t vertex_count,
                                     SDL_GPUBuffer* poses, uint32_t pose_count,
                                     SDL_GPUBuffer** transformed_out,
                                     std::span<const NativeTransformPose> inline_poses = {});

  // Stages 3 and 6: `vertex_count` ContinuousTransformVertex records turned by their poses
  // (`pose_count` records in `poses`, or 1 to 6 inline poses with `poses` null) and projected
  // into ContinuousPoint records, in doubles rounded to float at the end. `residuals_out`, when
  // given, receives a buffer of what the rounding left (or, with `exact_residuals`, the double
  // camera position's words) for the later stages.
  SDL_GPUBuffer* enqueue_continuous(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                    SDL_GPUBuffer* vertices, uint32_t vertex_count,
                                    SDL_GPUBuffer* poses, uint32_t pose_count,
                                    SDL_GPUBuffer** residuals_out, bool exact_residuals,
                                    std::span<const ContinuousTransformPose> inline_poses = {});

  // Stages 1 and 4 over the last projection of their kind: one word per visibility record, 1
  // visible.
  SDL_GPUBuffer* enqueue_visibility(SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* faces,
                                    uint32_t face_count);
  SDL_GPUBuffer* enqueue_continuous_visibility(SDL_GPUCommandBuffer* command_buffer,
                                               SDL_GPUBuffer* faces, uint32_t face_count);

  // The two ends of an axis model: the means of two groups of `points` (group g: `index_count`
  // indices from `ranges[2g]`, `ranges[2g + 1]` of them), as ContinuousPoint records from
  // continuous points (`fractional`: float rather than integer coordinates; `residuals`, when
  // given, their low parts), or, `native`, as SourcePoint records from the native transform's
  // words, the end behind the eye moved onto the eye plane. A group that cannot be reduced
  // stays {0, 0, 0, -1} (words: no point).
  SDL_GPUBuffer* enqueue_axis_points(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                     SDL_GPUBuffer* points, uint32_t point_count,
                                     SDL_GPUBuffer* indices, uint32_t index_count,
                                     const uint32_t* ranges, bool fractional, float vanish_x,
                                     float vanish_y, float focal, SDL_GPUBuffer* residuals,
                                     SDL_GPUBuffer** centre_residuals_out, bool native);

  // The ground grid's 15 x 15 lattice points projected into a `width` x `height` logical frame:
  // {x, y, depth, 1} for a drawn point, {0, 0, depth, 0} otherwise, in lattice order.
  SDL_GPUBuffer* enqueue_grid(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                              const DustRenderer::GridLattice& lattice, uint32_t width,
                              uint32_t height, float eye_x, float convergence);

  // The projected text of `frame` drawn into `width` x `height` pixel words (colour | tag << 8
  // | bit 26 where drawn, else 0) at `scale`, placed in the frame of `reference` logical pixels
  // (zeros: the output's own size over the scale) and sampled with the raster `jitter`.
  SDL_GPUBuffer* enqueue_text(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                              const ScaledTextRenderer::ProjectedFrame& frame, uint32_t width,
                              uint32_t height, uint32_t scale, uint8_t tag, float eye_x,
                              float convergence, std::array<uint32_t, 2> reference,
                              std::array<float, 2> jitter);

  // The owner's live particles packed, uploaded and projected (enqueue_particles).
  SDL_GPUBuffer* enqueue_particle_frame(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                        const ParticleRenderer::OwnerFrame& frame, uint32_t width,
                                        uint32_t height, float eye_x, float convergence);
  // `settings.count` Particle records of `particles` projected: per particle {current, previous}
  // screen points (render/gpu/geometry/projection_records.h).
  SDL_GPUBuffer* enqueue_particles(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                   SDL_GPUBuffer* particles, const ParticleSettings& settings);
  // The frame's dust points packed (DustRenderer::pack_dust_points), uploaded with the colours
  // and projected (enqueue_dust).
  SDL_GPUBuffer* enqueue_dust_frame(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                    const DustRenderer::DustFrame& frame, uint32_t width,
                                    uint32_t height, float eye_x, float convergence);
  // `settings.count` packed dust points projected with 64 colour words: {x, y, colour, w} each.
  SDL_GPUBuffer* enqueue_dust(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                              SDL_GPUBuffer* points, SDL_GPUBuffer* colours,
                              const DustSettings& settings);

  // An independent output's {logical width, logical height, raster width}, or zeros.
  using SpanOutput = std::array<uint32_t, 3>;
  // The points of the last grid (modes 0 and 1), dust (2) or particle (3) projection, recorded
  // on `command_buffer`, as a row-span grid of `height` physical rows x N records (N: 225 grid
  // points, 675 grid-line pieces, the dust or particle count) for GpuRaster::enqueue_row_spans.
  // `start`: the grid line's start point, or the dust's excluded or the particles' clipping
  // column range [start[0], start[1]).
  SDL_GPUBuffer* enqueue_point_spans(SDL_GPUCommandBuffer* command_buffer, uint32_t height,
                                     uint32_t scale, uint8_t colour, uint8_t tag,
                                     const int16_t* start, uint32_t mode, SpanOutput output,
                                     std::array<float, 2> jitter);
  // Grid points (no `start`) or grid lines from `start`.
  SDL_GPUBuffer* enqueue_grid_spans(SDL_GPUCommandBuffer* command_buffer, uint32_t height,
                                    uint32_t scale, uint8_t colour, uint8_t tag,
                                    const int16_t* start, SpanOutput output,
                                    std::array<float, 2> jitter);
  SDL_GPUBuffer* enqueue_dust_spans(SDL_GPUCommandBuffer* command_buffer, uint32_t height,
                                    uint32_t scale, uint8_t tag, std::array<int16_t, 2> excluded,
                                    SpanOutput output, std::array<float, 2> jitter);
  SDL_GPUBuffer* enqueue_particle_spans(SDL_GPUCommandBuffer* command_buffer, uint32_t height,
                                        uint32_t scale, uint8_t tag, std::array<int16_t, 2> clip,
                                        SpanOutput output, std::array<float, 2> jitter);

  // Per-vertex motion between two buffers of `count` ContinuousPoint records: {(previous screen
  // - current screen) x scale, current depth, 1}, or zeros where either point is unusable or
  // `reset` is set.
  SDL_GPUBuffer* enqueue_motion(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                SDL_GPUBuffer* current, SDL_GPUBuffer* previous, uint32_t count,
                                float scale_x, float scale_y, bool reset);
  // Whether a per-pixel motion pass can run with `settings`.
  static bool valid_motion_surface_settings(const MotionSurfaceSettings& settings);
  // Per-pixel motion over a width x height surface of geometry depths (one float per pixel).
  SDL_GPUBuffer* enqueue_motion_surface(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                        SDL_GPUBuffer* depth,
                                        const MotionSurfaceSettings& settings);

  const std::string& status() const { return status_.text(); }
  // Drops every pipeline and buffer and forgets the device.
  void release_device();

  struct Impl;

 private:
  // Binds `device` (releasing the objects of another one first).
  Impl& bound(SDL_GPUDevice* device);
  // Stage 1 or 4.
  SDL_GPUBuffer* visibility(SDL_GPUCommandBuffer* command_buffer, SDL_GPUBuffer* faces,
                            uint32_t face_count, bool continuous);

  std::unique_ptr<Impl> impl_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
