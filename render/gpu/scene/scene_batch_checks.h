// The checks a GPU scene batch makes before it records anything: the frame, the MSAA settings,
// every record of the draw list and the frame's ray topology budget. Pure functions over the
// list (no device is touched), so every limit and message is tested on its own. Every size
// product is formed in 64 bits: a 65537 x 65537 frame must not wrap into a small one.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <SDL3/SDL_gpu.h>

#include "render/scene/draw_records.h"
#include "render/software/rgba8.h"

namespace zorvane::render {

// MSAA of a batch (passed by pointer; null means none).
struct GpuSceneMsaaSettings {
  SDL_GPUBuffer* palette_buffer = nullptr;  // resident palette; null: the batch uploads `palette`
  uint32_t samples = 4;                     // 2, 4 or 8 per pixel
  std::span<const Rgba8> palette{};         // 1 to 256 entries; read only without a buffer
  // The output carries no MSAA colour: the caller keeps the indexed samples and resolves them
  // later with the real palette.
  bool retain_samples = false;
};

// What one batch is asked to draw, as the checks see it.
struct SceneBatchFrame {
  const void* device = nullptr;
  const void* command_buffer = nullptr;
  uint32_t width = 0;  // physical pixels
  uint32_t height = 0;
  std::array<float, 2> jitter{};
  const GpuSceneMsaaSettings* msaa = nullptr;
};

// The ray-casting models of a batch: their triangle total, whether any exists and whether any
// wants its materials resident.
struct SceneRayBudget {
  uint64_t triangles = 0;
  bool has_ray_draws = false;
  bool needs_materials = false;
};

inline constexpr float kMaxSceneJitter = 16.0F;
inline constexpr uint64_t kSceneFramePixelLimit = uint64_t{1} << 28;  // exclusive
inline constexpr uint32_t kMaxSceneReducedSide = 32767;
inline constexpr uint32_t kMaxSceneTextReducedSide = 2048;
inline constexpr uint32_t kMaxSceneBackgroundSide = 4096;
inline constexpr int32_t kMaxSceneExcludedColumn = 32767;
inline constexpr uint64_t kMaxSceneRayTriangles = 1'000'000;

// Throws std::runtime_error "Invalid GPU scene batch dimensions": a jitter component that is not
// finite or exceeds 16 in magnitude, a zero side, no device or command buffer, or a frame of 2^28
// pixels or more.
void check_scene_batch_frame(const SceneBatchFrame& frame);
// Throws std::runtime_error "Invalid scene MSAA settings": without a palette buffer a palette of
// 0 or more than 256 entries; a sample count other than 2, 4 or 8. Null passes.
void check_scene_msaa(const GpuSceneMsaaSettings* msaa);
// Throws the record kind's message when `record` cannot be drawn on a width x height frame.
void check_scene_record(const GpuDrawRecord& record, uint32_t width, uint32_t height);
// The triangles of every ray-casting model (no world model, no sprite): per face of three or
// more vertices that is no point face, vertices - 2. Throws std::runtime_error "GPU ray scene
// topology too large" past 1,000,000. The records must have passed check_scene_record.
SceneRayBudget scene_ray_budget(std::span<const GpuDrawRecord> draws);

// All of the above in the batch's order: frame, MSAA, each record in list order, ray budget.
SceneRayBudget check_scene_batch(const SceneBatchFrame& frame,
                                 std::span<const GpuDrawRecord> draws);

}  // namespace zorvane::render
