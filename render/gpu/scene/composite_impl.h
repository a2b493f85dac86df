// The compositor's state: its GPU objects on one device, the fences of its submissions, and what
// it remembers of the last frame's CPU layer and palette to send less of the next one.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/scene/composite_inputs.h"
#include "render/gpu/scene/composite_settings.h"
#include "render/gpu/scene/cpu_layer_packing.h"
#include "render/gpu/scene/gpu_composite.h"

namespace zorvane::render {

struct GpuComposite::Impl {
  // The storage buffers, each grown to what a composition asks and never shrunk.
  enum Slot : uint8_t {
    kCpuWords,     // the CPU layer's words (4 bytes for a uniform or striped layer)
    kPalette,      // 256 words
    kPixels,       // composed words
    kSurfaces,     // composed surface samples
    kPlaceholder,  // bound for every absent input buffer
    kEdgeColours,  // the margins' two indices
    kDepth,        // composed depth (4 bytes without scene depth)
    kMotion,       // composed motion (16 bytes without scene motion)
    kSlotCount,
  };

  // What compose_with_cpu_inputs of another compositor takes from this one.
  struct SharedCpuLayer {
    CpuLayerSize size;
    CpuLayerDescription layer;
    bool shareable = false;
  };

  Impl();
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  // The pipelines and the placeholder texture on `device`; on failure nothing is kept and the
  // device is forgotten.
  void initialize(SDL_GPUDevice* device);
  // One composition (with `shared`, over that compositor's CPU layer and palette).
  void compose(const CompositeRequest& request, const Impl* shared);
  void read(Framebuffer& target, std::vector<uint8_t>& rgba, SurfaceBuffer* surfaces);
  void read_motion(bool with_motion, std::vector<MotionBlurGuide>& out);
  // After a failed composition: nothing is valid and nothing remembered can be trusted.
  void invalidate();

  // Waits for the oldest in-flight submissions until at most `limit` remain, stopping early at
  // one that has not finished once no more than `limit` remain.
  void retire(size_t limit);
  // Waits for every submission.
  void finish();

  SDL_GPUComputePipeline* pixel_pipeline = nullptr;  // both phases when not split
  SDL_GPUComputePipeline* edge_pipeline = nullptr;
  bool split = false;
  std::array<GpuBufferView, kSlotCount> slots{};
  SDL_GPUTransferBuffer* upload = nullptr;
  uint32_t upload_capacity = 0;
  SDL_GPUTransferBuffer* download = nullptr;
  uint32_t download_capacity = 0;
  SDL_GPUTexture* output_texture = nullptr;
  SDL_GPUTexture* placeholder_texture = nullptr;
  SDL_GPUFence* last_fence = nullptr;
  std::deque<SDL_GPUFence*> in_flight;  // oldest first

  uint32_t output_width = 0;
  uint32_t output_height = 0;
  bool output_valid = false;
  bool scene_has_depth = false;
  bool scene_has_motion = false;
  bool ordered_queue = false;
  bool pipeline_form_reported = false;
  bool ordered_submission_reported = false;

  CpuLayerCache cpu_layer;
  std::array<uint32_t, 256> palette_image{};
  bool palette_valid = false;
  SharedCpuLayer shared;
  uint32_t last_cpu_upload_bytes = 0;
  uint32_t last_palette_upload_bytes = 0;

  GpuStatus status;
  std::string ready_status;  // "GPU composition: <driver>", the status of every success
  DeviceBinding binding{[this](SDL_GPUDevice* bound) { release_objects(bound); }};

 private:
  void release_objects(SDL_GPUDevice* bound) noexcept;
  // Grows a slot; true when the buffer was made anew.
  bool grow(Slot slot, uint32_t bytes, SDL_GPUBufferUsageFlags usage);
  void check_shareable(const Impl& other) const;
  void prepare_output_texture(uint32_t width, uint32_t height);
  void size_outputs(const CompositeRequest& request, const CompositeSizes& sizes);
  void stage_uploads(uint32_t cpu_pixels, const std::array<uint32_t, 256>* palette);
  void record_uploads(SDL_GPUCommandBuffer* commands, uint32_t cpu_pixels, bool palette);
  void encode(SDL_GPUCommandBuffer* commands, CompositeSettings settings,
              const CompositeRequest& request, const Impl& words_owner);
  void report_once();
  // After every submission: one copy pass (`record`) into the download buffer, grown to 24 bytes
  // per output pixel, submitted and waited for.
  void download_after_finish(uint64_t pixels, const std::function<void(SDL_GPUCopyPass*)>& record);
};

}  // namespace zorvane::render
