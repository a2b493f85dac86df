// The painter order of the GPU model road: a compute pass, recorded on the caller's command
// buffer, that walks packed BSP trees (render/gpu/packing/packed_bsp.h) and writes each tree's
// faces in drawing order, with one status record per tree; the fused pass also tests the
// visibility records first. CPU references: render/software/face_order.cpp:ordered_faces (the
// tree walk) and faces_viewer.
//
// A call records one compute pass (none on failure) and returns the buffers it wrote, owned by
// the GpuBsp and valid until its next call, or all null with the reason in `status`. Nothing here
// submits or cancels the caller's command buffer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"

namespace zorvane::render {

// Trees of one plain walk, and the ordered-face slots of one call.
inline constexpr uint32_t kGpuBspTreeLimit = 65536;
inline constexpr uint32_t kGpuBspOutputLimit = 16777216;
// Visibility records and projected points of one fused call.
inline constexpr uint32_t kGpuBspFusedVisibilityLimit = 4096;
inline constexpr uint32_t kGpuBspPointLimit = 4000000;
// Vertices and visibility records of one bounded small-model call.
inline constexpr uint32_t kGpuBspBoundedLimit = 128;

// The plain walk's uniform block.
struct GpuBspSettings {
  uint32_t tree_count = 0;
  uint32_t node_count = 0;
  uint32_t visibility_count = 0;
  uint32_t face_count = 0;
  uint32_t output_count = 0;
  uint32_t padding[3] = {};
};

static_assert(sizeof(GpuBspSettings) == 32);
static_assert(offsetof(GpuBspSettings, output_count) == 16);

// One tree of a walk: the root node (kPackedNone for an empty tree), the first output slot, the
// slots reserved for it and the step budget of its walk.
struct GpuBspTree {
  uint32_t root = 0;
  uint32_t first_slot = 0;
  uint32_t slot_count = 0;
  uint32_t step_budget = 0;
};

static_assert(sizeof(GpuBspTree) == 16);

// What a tree's walk reports: faces written and its status.
enum class GpuBspStatus : uint32_t {
  kComplete = 0,
  kOutOfRange = 1,  // the tree's slots or a node's face range lie outside the buffers
  kTooDeep = 2,     // more than 64 nested nodes
  kSlotsFull = 3,   // the tree's reserved slots are exhausted
  kOutOfSteps = 4,  // the step budget is exhausted
};

struct GpuBspResult {
  uint32_t faces = 0;
  uint32_t status = 0;
};

static_assert(sizeof(GpuBspResult) == 8);

// The buffers of one call: ordered face indices, a GpuBspResult per tree, and (from the fused
// and bounded passes) the visibility flags, projected points and projection residuals.
struct GpuBspOutput {
  SDL_GPUBuffer* ordered = nullptr;
  SDL_GPUBuffer* results = nullptr;
  SDL_GPUBuffer* visibility = nullptr;
  SDL_GPUBuffer* points = nullptr;
  SDL_GPUBuffer* residuals = nullptr;
};

class GpuBsp {
 public:
  GpuBsp();
  ~GpuBsp();
  GpuBsp(const GpuBsp&) = delete;
  GpuBsp& operator=(const GpuBsp&) = delete;

  // The plain walk of `settings.tree_count` trees over visibility flags computed earlier (one
  // word per record, non-zero visible): PackedBspNode records, the face list and GpuBspTree
  // records, one thread per tree.
  GpuBspOutput enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                       SDL_GPUBuffer* nodes, SDL_GPUBuffer* visibility, SDL_GPUBuffer* faces,
                       SDL_GPUBuffer* trees, const GpuBspSettings& settings);

  // Fused visibility and walk of one tree (`settings.tree_count` 1) in one work group: the
  // visibility records {a, b, c, kind} tested against `point_count` projected points (word
  // points {x, y, z, w}, or, `continuous`, ContinuousPoint records), then the walk.
  GpuBspOutput enqueue_projected(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                 SDL_GPUBuffer* nodes, SDL_GPUBuffer* points,
                                 SDL_GPUBuffer* visibility_faces, SDL_GPUBuffer* faces,
                                 SDL_GPUBuffer* trees, const GpuBspSettings& settings,
                                 uint32_t point_count, bool continuous);

  // Bounded pass of one small continuous model (`settings.tree_count` 1) in one work group:
  // `vertex_count` ContinuousTransformVertex records projected by their `pose_count` poses as the
  // continuous projection stage projects them (residuals kept as rounding residuals, or with
  // `keep_residuals` the exact camera words), then the fused visibility and walk.
  GpuBspOutput enqueue_continuous_model(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                        SDL_GPUBuffer* vertices, SDL_GPUBuffer* poses,
                                        uint32_t pose_count, SDL_GPUBuffer* nodes,
                                        SDL_GPUBuffer* visibility_faces, SDL_GPUBuffer* faces,
                                        SDL_GPUBuffer* trees, const GpuBspSettings& settings,
                                        uint32_t vertex_count, bool keep_residuals);

  const std::string& status() const { return status_.text(); }
  // Drops every pipeline and buffer and forgets the device.
  void release_device();

  struct Impl;

 private:
  Impl& bound(SDL_GPUDevice* device);

  std::unique_ptr<Impl> impl_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
