// The GPU objects of span emission that a GpuClip holds beside its clip: the span pipelines, the
// span-command and mask buffers (grown, never shrunk) and the once-only test result lines.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/gpu_clip.h"

namespace zorvane::render {

struct GpuClip::SpanImpl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* spans = nullptr;
  SDL_GPUComputePipeline* span_clear = nullptr;
  GpuBufferView commands;
  GpuBufferView masks;
  uint32_t mask_bytes = 0;
  std::array<bool, 3> clear_reported{};  // by policy: full, bounds, parallel
  bool trace_reported = false;

  void release() {
    if (device == nullptr) return;
    release_compute_pipeline(device, spans);
    release_compute_pipeline(device, span_clear);
    release_buffer(device, commands);
    release_buffer(device, masks);
    mask_bytes = 0;
    device = nullptr;
  }
};

}  // namespace zorvane::render
