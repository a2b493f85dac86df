// The GPU effects chain: one presented frame's post-effects on the SDL GPU device, as a chain of
// dispatches of the effects kernel (shaders/effects/portable.comp, one stage each), the dedicated
// dedither pass, SMAA, ScaleFX and motion blur. The frame comes from the CPU (an indexed
// Framebuffer with its expanded RGBA bytes) or stays on the GPU (a resident composition); what
// runs is described by one GpuEffectSettings. The result is read back into the caller's bytes or
// left on the GPU.
//
// CPU references: the frame post-processing passes each stage file of the kernel names.
//
// Every public call catches its failures: the status becomes the message and the call answers
// false, so the caller draws the frame on the software road. A bad frame (its settings or CPU
// planes) fails only that frame; a device, pipeline or submission failure sticks until
// release_device or a call with another device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/scene/gpu_composite_output.h"
#include "render/scene/gpu_effect_settings.h"
#include "render/software/framebuffer.h"

namespace zorvane::render {

class SdlGpuEffects {
 public:
  SdlGpuEffects();
  ~SdlGpuEffects();
  SdlGpuEffects(const SdlGpuEffects&) = delete;
  SdlGpuEffects& operator=(const SdlGpuEffects&) = delete;

  // Runs the chain on a CPU frame on `device` (an SDL_GPUDevice). `rgba` holds the frame's RGBA
  // bytes on entry and the result on return.
  bool apply(void* device, const Framebuffer& frame, std::vector<uint8_t>& rgba,
             const GpuEffectSettings& settings);
  // Runs the chain on a resident composition; `frame` gives the size and scale only. `rgba`
  // receives the result unless the settings keep it on the GPU (`base_output`).
  bool apply_resident(const GpuCompositeOutput& input, const Framebuffer& frame,
                      std::vector<uint8_t>& rgba, const GpuEffectSettings& settings);
  // Reads the last result into `rgba` (after an apply_resident whose result stayed resident).
  bool readback(std::vector<uint8_t>& rgba);

  // Drops every GPU object; the next call starts afresh (this also clears a sticky failure).
  void release_device();
  const std::string& status() const;
  // Bytes of every live texture (4 per RGBA8 texel, 16 per RGBA32F texel); a diagnostic.
  uint64_t texture_payload_bytes() const;
  uint32_t last_staging_upload_bytes() const;

  // Low byte non-zero: pipelined submissions, at most two earlier ones in flight.
  uint32_t ordered_queue = 0;

  struct Impl;

 private:
  bool run(void* device, const GpuCompositeOutput* resident, const Framebuffer& frame,
           std::vector<uint8_t>& rgba, const GpuEffectSettings& settings);

  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
