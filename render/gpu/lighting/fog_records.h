// What the GPU fog hands out and takes in: its output and resident-scene records, the
// parameter block its kernel reads, and the checks of its inputs (each throws
// std::invalid_argument with the pass's message; the pass turns it into its status).
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "render/gpu/device/gpu_limits.h"
#include "render/raylight/volumetric_fog.h"
#include "render/shadows/ray_records.h"

namespace zorvane::render {

// A scene uploaded by a fog pass, reusable by a later pass on the same device.
struct GpuVolumetricSceneOutput {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* node_buffer = nullptr;
  SDL_GPUBuffer* triangle_buffer = nullptr;
  uint32_t node_count = 0;
  uint32_t triangle_count = 0;
  uint32_t node_bytes = 0;
  uint32_t triangle_bytes = 0;
  bool valid = false;

  bool operator==(const GpuVolumetricSceneOutput&) const = default;
};

// The fog of the last pass: width x height entries of four f32, row-major: in-scattered light
// R, G, B (linear) and the transmittance.
struct GpuVolumetricFogOutput {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const GpuVolumetricFogOutput&) const = default;
};

// The kernel's uniform block (std140, ten four-float vectors).
struct FogParameters {
  std::array<float, 4> extent{};      // width, height, node count, steps
  std::array<float, 4> projection{};  // focal x, focal y, centre x, centre y
  std::array<float, 4> medium{};      // density, anisotropy, max distance, 1 with a ground
  std::array<float, 4> albedo{};
  std::array<float, 4> ambient{};
  std::array<float, 4> sunlight{};
  std::array<float, 4> light{};  // unit sun direction; w 1 for the full depth
  std::array<float, 4> ground_point{};
  std::array<float, 4> ground_normal{};
  std::array<float, 4> eye_origin{};
};
static_assert(sizeof(FogParameters) == 160);
static_assert(offsetof(FogParameters, medium) == 32);
static_assert(offsetof(FogParameters, light) == 96);
static_assert(offsetof(FogParameters, eye_origin) == 144);

// One fog pass's inputs besides the scene.
struct GpuFogInputs {
  VolumetricProjection projection;
  uint32_t width = 0;
  uint32_t height = 0;
  VolumetricMedium medium;
  shadows::Vec3 sun;
  std::optional<VolumetricGround> ground;
  bool full_depth = false;  // integrate to the reach or the ground without searching the scene
  shadows::Vec3 eye;        // where every view ray starts
};

// The most pixels one output binding holds (16 bytes a pixel).
inline constexpr uint64_t kMaxFogPixels = kMaxStorageBindingBytes / 16;
// The largest node count the block's f32 carries exactly.
inline constexpr uint64_t kMaxFogNodes = uint64_t{1} << 24;

// The size of the output: 1 to 16,384 in each direction and at most kMaxFogPixels pixels, else
// "Invalid GPU fog inputs".
void check_fog_output_size(uint32_t width, uint32_t height);
// The packed scene's lists: "GPU fog node count exceeds exact float range" above 2^24 nodes,
// "Invalid GPU fog inputs" for a list one binding cannot hold.
void check_fog_scene_size(uint64_t nodes, uint64_t triangles);
// A resident scene for a pass bound to `device` whose output buffer is `output`: "Invalid
// resident GPU fog scene" unless it is valid, on that device, with two distinct buffers that
// are not the output, nodes exactly when it has triangles, counts and bytes of at least
// max(count, 1) records that one binding holds.
void check_resident_fog_scene(const GpuVolumetricSceneOutput& scene, SDL_GPUDevice* device,
                              SDL_GPUBuffer* output);
// The block for `inputs` with the node count given: "Invalid GPU fog inputs" for an input the
// fog model refuses, "GPU fog inputs exceed float range" when a value is not finite as f32,
// "GPU fog inputs underflow float range" when a focal length or the reach is 0 as f32.
FogParameters fog_parameters(const GpuFogInputs& inputs, uint32_t node_count);

}  // namespace zorvane::render
