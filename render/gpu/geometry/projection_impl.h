// What a GpuProjection holds: its device, one pipeline per stage (made at first use), and the
// scratch buffers the stages write, which grow to the largest call and never shrink.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <initializer_list>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/geometry/gpu_projection.h"

namespace zorvane::render {

enum class ProjectionStage : uint8_t {
  kProjection,
  kVisibility,
  kTransform,
  kContinuous,
  kContinuousVisibility,
  kTransformInline,
  kContinuousInline,
  kMotion,
  kAxis,
  kGrid,
  kGridSpans,
  kProjectedText,
  kParticles,
  kDust,
};
inline constexpr size_t kProjectionStageCount = 14;

// The last projection of one overlay kind: its points and the command buffer and logical height
// it was recorded with, for the spans made from them.
struct OverlayPoints {
  SDL_GPUBuffer* buffer = nullptr;
  SDL_GPUCommandBuffer* commands = nullptr;
  uint32_t height = 0;
  uint32_t count = 0;
};

struct GpuProjection::Impl {
  SDL_GPUDevice* device = nullptr;
  std::array<SDL_GPUComputePipeline*, kProjectionStageCount> pipelines{};
  GpuBufferView projected;  // native screen points, 16 bytes each
  GpuBufferView visible;    // a word per visibility record
  GpuBufferView points;     // SourcePoint or ContinuousPoint records, 32 bytes each
  GpuBufferView residuals;  // 32 bytes per continuous point, at least one
  GpuBufferView motion;     // 16 bytes per vertex or pixel
  GpuBufferView centres;    // the two axis ends, 32 bytes each
  GpuBufferView centre_residuals;
  // The overlays' projections, each with the command buffer and logical height it was recorded
  // with: spans are made only from points of the same command buffer.
  GpuBufferView grid_points;  // 225 lattice points, 16 bytes each
  SDL_GPUCommandBuffer* grid_commands = nullptr;
  uint32_t grid_height = 0;
  OverlayPoints particles;  // projected particles, 32 bytes each
  OverlayPoints dust;       // projected dust points, 16 bytes each
  GpuBufferView spans;      // a raster command per point and frame row
  // Projected text: the glyph rows widened to words, their upload, the work buffer (a header and
  // a word per pixel) and the pixel words handed out.
  GpuBufferView text_glyphs;
  SDL_GPUTransferBuffer* text_upload = nullptr;
  uint32_t text_upload_bytes = 0;
  GpuBufferView text_work;
  GpuBufferView text_pixels;
  // Particles and dust: fixed-size inputs, their uploads and outputs.
  GpuBufferView particle_input;  // 300 Particle records
  SDL_GPUTransferBuffer* particle_upload = nullptr;
  uint32_t particle_upload_bytes = 0;
  GpuBufferView particle_output;  // 300 projected particles
  GpuBufferView dust_points;      // 511 packed points
  GpuBufferView dust_colours;     // 64 colour words
  SDL_GPUTransferBuffer* dust_upload = nullptr;
  uint32_t dust_upload_bytes = 0;
  GpuBufferView dust_output;  // 511 projected points
  // Points of the last projection of each kind: a visibility stage refers to the latest
  // projection of its own kind, and a projection of the other kind forgets it.
  uint32_t native_points = 0;
  uint32_t continuous_points = 0;

  void release();
  SDL_GPUComputePipeline* pipeline(ProjectionStage stage);
  // Grows `view` to `count` records of `record_bytes` (checked against one storage binding).
  void grow(GpuBufferView& view, uint64_t count, uint32_t record_bytes, const char* what);
  // One compute pass of `stage`: `read` buffers in the shader's read-only order, `written` ones
  // (cycled) in its read-write order, the uniform block, `groups` one-dimensional groups.
  void pass(SDL_GPUCommandBuffer* commands, ProjectionStage stage,
            std::initializer_list<SDL_GPUBuffer*> read,
            std::initializer_list<SDL_GPUBuffer*> written, const void* uniforms,
            uint32_t uniform_bytes, uint32_t groups, uint32_t group_rows = 1, bool cycle = true);

  // Stage 0 over `count` SourcePoint records in `source`.
  void project_native(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* source, uint32_t count);
  // The motion stage over `block.count` elements, laid out in rows of work groups.
  SDL_GPUBuffer* run_motion(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* current,
                            SDL_GPUBuffer* previous, MotionBlock block);
  // Stage 1 or 4 over the last projection of its kind; throws with the visibility messages.
  SDL_GPUBuffer* test_visibility(SDL_GPUCommandBuffer* commands, ProjectionStage stage,
                                 SDL_GPUBuffer* faces, uint32_t face_count);
};

}  // namespace zorvane::render
