// The native road's CPU road: a GPU frame whose stages cannot all run on the GPU is composed on
// the CPU (the scene read back or replayed, the late layers and the background put back) and
// presented through the software presentation, so it is never lost.
#pragma once

#include <cstdint>
#include <span>

#include "app/window/presentation_effects.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "render/post/layer_composite.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/rgba8.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::app {

// present_native's arguments, as the CPU road takes them.
struct NativeCpuRoadCall {
  const render::Framebuffer& frame;
  std::span<const render::Rgba8> palette;
  const simulation::CircleEffectState& circle;
  const PresentationEffects& effects;
  const render::RasterCommands& commands;
  uint32_t scale = 1;
  const render::LayerCompositeSettings& layer;
  const render::GpuRasterOutput* eye_raster = nullptr;
  bool present = true;
  bool force_cpu_composition = false;
};

// Composes and presents the frame on the CPU; false (nothing shown) for a stereo eye or when
// `present` is clear. Throws what the software presentation and the allocations throw.
bool present_native_cpu_road(Window& window, Window::Impl& w, const NativeCpuRoadCall& call);

// Lays the pixels a late-layer replay covered over `target`: index, coverage, a cleared dither
// pair and the target's tag (the replayed one when the target sets none). A target that records
// its drawing gets one-pixel commands instead.
void lay_late_pixels(const render::Framebuffer& late, render::Framebuffer& target);

}  // namespace zorvane::app
