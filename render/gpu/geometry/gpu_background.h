// The GPU console-background pass: one background layer of a picture-unit snapshot drawn into a
// resident buffer of pixel words (palette index, tag, drawn mark), the picture the software
// background renderer draws for the same layer and settings (BackgroundRenderer::draw_bg1,
// draw_bg2, draw_bg3). Layers 1 and 3 take one tile shader, layer 2 a two-phase shader.
//
// `enqueue` records on the caller's command buffer and never submits it. It never throws: a
// failure becomes the status and an all-zero output, and the caller falls back to the software
// layer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"
#include "render/scene/background_settings.h"
#include "render/scene/gpu_raster_output.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

class GpuBackground {
 public:
  GpuBackground();
  ~GpuBackground();
  GpuBackground(const GpuBackground&) = delete;
  GpuBackground& operator=(const GpuBackground&) = delete;

  // Draws the layer `settings.mode` of `state` into a width x height frame (physical) at render
  // `scale`: {device, pixels, no surfaces, width, height, generation}.
  GpuRasterOutput enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                          const simulation::TaviPpuState& state, uint32_t width, uint32_t height,
                          uint32_t scale, const GpuBackgroundSettings& settings);

  const std::string& status() const { return status_.text(); }
  // Drops the pipelines and buffers.
  void release_device();

  // The tunnel ceiling's scroll page (24 or 280) the snapshot shows on rows 0..9, or 0.
  static int tunnel_ceiling_guard_page(const simulation::TaviPpuState& state);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
