// The compute-effects back end the window tries for renderers other than SDL's GPU renderer. This
// build has no GPU implementation behind it: every request is refused, so the window takes its
// CPU effect passes, but the whole calling protocol (apply, read back, status, release) answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/scene/gpu_effect_settings.h"
#include "render/software/framebuffer.h"

namespace zorvane::render {

class GpuEffects {
 public:
  GpuEffects();
  ~GpuEffects();
  GpuEffects(const GpuEffects&) = delete;
  GpuEffects& operator=(const GpuEffects&) = delete;

  // Always false; `rgba` is never touched. After release_device, a request without work that only
  // a GPU chain could do makes the back end available again (still refusing).
  bool apply(void* device, const Framebuffer& frame, std::vector<uint8_t>& rgba,
             const GpuEffectSettings& settings);
  // Always false; `rgba` is never touched.
  bool readback(std::vector<uint8_t>& rgba);
  const std::string& status() const;
  void release_device();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
