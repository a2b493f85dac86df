// ScaleFX on the GPU: the five-pass pixel-art scaler that triples an image's width and height,
// each sub-pixel a copy of a source pixel at most two steps away along a row or a column. The
// work is recorded into the caller's command buffer and the result stays on the GPU: a buffer of
// one float4 (r, g, b, a, 0 to 1) per output pixel, row-major.
//
// CPU reference: render/filters/scalefx.cpp:scale_scalefx (the shaders evaluate its formulas one
// for one, so both roads choose the same sub-pixels).
//
// Every call catches its failures: the status becomes the message and the result is all zero.
// The object belongs to one device: a call with another fails until release_device().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/scene/gpu_handles.h"

namespace zorvane::render {

// The scaled image: owned by the GpuScaleFx, overwritten by its next call. All zero on failure.
struct GpuScaleFxOutput {
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The largest width x height: the output's 9 x 16 bytes per source pixel stay within 32 bits.
inline constexpr uint64_t kGpuScaleFxMaxPixels = 29'826'161;

class GpuScaleFx {
 public:
  GpuScaleFx();
  ~GpuScaleFx();
  GpuScaleFx(const GpuScaleFx&) = delete;
  GpuScaleFx& operator=(const GpuScaleFx&) = delete;

  // Scales `source` (an SDL_GPUBuffer of width x height float4 pixels) on `device` (an
  // SDL_GPUDevice), recording into `command_buffer` (an SDL_GPUCommandBuffer).
  GpuScaleFxOutput enqueue(void* device, void* command_buffer, void* source, uint32_t width,
                           uint32_t height);
  // The same for the top-left width x height texels of `texture` (an SDL_GPUTexture), first
  // copied into an image buffer of the object's own.
  GpuScaleFxOutput enqueue_texture(void* device, void* command_buffer, void* texture,
                                   uint32_t width, uint32_t height);

  // Releases every GPU object and forgets the device; the status stays.
  void release_device();
  const std::string& status() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
