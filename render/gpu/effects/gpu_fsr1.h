// FSR1 upscaling on the GPU: a composed frame rendered at a reduced size goes through
// edge-adaptive spatial upsampling (EASU) and robust contrast-adaptive sharpening (RCAS), two
// dispatches of one shader, and the HUD and 2D pixels of the full-size composed frame are put
// back over the result, so that only the 3D world is upscaled.
//
// CPU reference: tests/render/gpu/effects/fsr1_reference.cpp:easu_reference and rcas_reference
// (the software road has no FSR1).
//
// Every call catches its failures: the status becomes the message and the result is null or all
// zero; passes already recorded stay in the caller's command buffer. The object belongs to one
// device: a call with another fails until release_device().
#pragma once

#include <memory>
#include <string>

#include "render/gpu/effects/fsr1_extent.h"
#include "render/scene/gpu_composite_output.h"

namespace zorvane::render {

class GpuFsr1 {
 public:
  GpuFsr1();
  ~GpuFsr1();
  GpuFsr1(const GpuFsr1&) = delete;
  GpuFsr1& operator=(const GpuFsr1&) = delete;

  // Upscales `source` (composed at the render size) to `target`'s size and restores `target`'s
  // HUD over it. Returns `target` with its texture replaced by the result, all zero on failure.
  // With `world_output` the upscaled world before the HUD restoration is copied into an RGBA8
  // texture of the object's own, stored there (null first, and on failure).
  GpuCompositeOutput enqueue_composite(void* command_buffer, const GpuCompositeOutput& source,
                                       const GpuCompositeOutput& target, float sharpness,
                                       void** world_output);

  // EASU then RCAS of `source_texture` (an SDL_GPUTexture with sampler use) of `source_size`
  // into an `output_size` RGBA16F texture (the object's own, valid until the next call that
  // resizes or releases it), or null. The output is at least the source on each side. A
  // `sharpness` of 0 sharpens most, 2 and above least.
  void* enqueue(void* device, void* command_buffer, void* source_texture, Fsr1Extent source_size,
                Fsr1Extent output_size, float sharpness, bool linear_source);

  const std::string& status() const;
  void release_world_output();
  // Releases every GPU object and forgets the device; the status stays.
  void release_device();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
