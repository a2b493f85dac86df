// Motion blur of a composed frame on the GPU: every moving world pixel is splatted along its
// screen motion at several instants of a virtual shutter, nearer splats hiding farther ones, and
// the instants are averaged in linear light; where moving content swept away, the underlay (a
// second composition of the same frame) shows. Particles can be exposed with the blur as analytic
// shapes, from the CPU's scene-effect frame or from a resident particle buffer. The work is
// recorded into the caller's command buffer.
//
// CPU reference: render/motion/motion_blur.cpp:reconstruct_motion_blur (the particle drawing has
// none; its reference is in the tests).
//
// Every call catches its failures: the status becomes the message and the call answers false.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "render/post/motion_blur_settings.h"
#include "render/post/scene_fx_frame.h"
#include "render/scene/gpu_composite_output.h"

namespace zorvane::render {

class GpuMotionBlur {
 public:
  GpuMotionBlur();
  ~GpuMotionBlur();
  GpuMotionBlur(const GpuMotionBlur&) = delete;
  GpuMotionBlur& operator=(const GpuMotionBlur&) = delete;

  // Blurs `source` into `output` (an SDL_GPUTexture, null first): the source's own texture when
  // nothing blurs, else the object's output texture, valid until the next call, release_device()
  // or destruction. `command_buffer` is an SDL_GPUCommandBuffer; `jitter` the guides' sub-pixel
  // offset; particles come from `scene_fx` or `resident_particles` (an SDL_GPUBuffer), or neither.
  bool enqueue(void* command_buffer, const GpuCompositeOutput& source,
               const GpuCompositeOutput& underlay, const MotionBlurSettings& settings,
               bool history_valid, void*& output, const std::array<float, 2>& jitter,
               const SceneFxFrame* scene_fx, float particle_scale, void* resident_particles);

  // Compute passes the last call recorded.
  uint32_t dispatch_count() const;
  // Deletes the private state and every GPU object in it.
  void release_device();
  const std::string& status() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
