// The scene's merge pass: a raster produced on its own (an indexed layer drawn at its own scale,
// a model drawn apart, an overlay) laid over the scene drawn so far in one compute dispatch that
// writes a fresh output into one of two scratch slots, choosing per element between the new
// raster and the scene and carrying surfaces, depth and motion along. The scene encoder owns one
// and records every merge of its batches through it into the command buffer it encodes; nothing
// here submits.
//
// CPU reference: render/post/layer_composite.cpp:composite_transparent_layer for the layer
// mapping; the element rule is written out in tests/render/gpu/scene/scene_merge_kit.cpp
// (merge_reference).
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/scene/scene_merge_settings.h"
#include "render/scene/gpu_raster_output.h"

namespace zorvane::render {

class SceneMerge {
 public:
  // The four buffers of a scratch slot, in the order of the shader's written bindings.
  enum Plane : uint8_t { kPixels, kSurfaces, kDepth, kMotion, kPlaneCount };
  static constexpr std::array<uint32_t, kPlaneCount> kElementBytes{4, 16, 4, 16};
  static constexpr size_t kSlotCount = 2;

  struct Slot {
    std::array<GpuBufferView, kPlaneCount> buffers{};
    bool used_in_batch = false;  // written by a merge of the batch being encoded

    // The elements `plane` holds.
    uint32_t capacity(Plane plane) const { return buffers[plane].bytes / kElementBytes[plane]; }
  };

  SceneMerge() = default;
  ~SceneMerge();
  SceneMerge(const SceneMerge&) = delete;
  SceneMerge& operator=(const SceneMerge&) = delete;

  // Makes the merge pipeline on `device` when it has none; another device first releases what
  // was made on the old one. Throws "GPU scene merge requires Vulkan, Metal or D3D12" or SDL's
  // error text.
  void initialize(SDL_GPUDevice* device);
  // Releases the eight scratch buffers (capacities zero) and the pipeline and forgets the device.
  void release() noexcept;

  // A batch's merges share its command buffer: each slot is cycled on its first use in the batch
  // only, so a batch does not make more copies of a slot than it needs.
  void begin_batch();
  void end_batch();
  bool inside_batch() const { return inside_batch_; }

  // Grows `slot` to `count` elements, motion, depth and surfaces to a single element when not
  // asked for, the pixels always. A buffer is replaced (the new one made before the old one goes)
  // only when it holds fewer elements. Every size is checked against one storage binding first.
  void allocate(size_t slot, uint32_t count, bool surfaces, bool depth, bool motion);

  // Checks `request` and records its merge into request.command_buffer, writing the scratch slot
  // that none of its inputs uses. Returns the new output (not updatable in place, generation
  // counted up). Throws std::runtime_error with the merge's messages; nothing is recorded after
  // a failure.
  GpuRasterOutput enqueue(const SceneMergeRequest& request);

  const Slot& slot(size_t index) const { return slots_[index]; }
  uint64_t generation() const { return generation_; }
  SDL_GPUDevice* device() const { return device_; }
  bool has_pipeline() const { return pipeline_ != nullptr; }

 private:
  // The slot the merge writes (step 6 of the merge's rule).
  size_t free_slot(const SceneMergeRequest& request) const;
  void record(const SceneMergeRequest& request, const SceneMergeSettings& settings,
              DispatchLayout layout, const Slot& target, bool cycle);

  SDL_GPUDevice* device_ = nullptr;
  SDL_GPUComputePipeline* pipeline_ = nullptr;
  std::array<Slot, kSlotCount> slots_{};
  uint64_t generation_ = 0;
  bool inside_batch_ = false;
};

}  // namespace zorvane::render
