// The textures a native frame's effects chain writes: the window's frame texture, or a stereo
// eye's own texture, with the bloom layer's texture when bloom is on and the canvas-sized model
// layer when the frame is presented with its models apart.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstddef>
#include <cstdint>

#include "app/window/native_road.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "render/scene/gpu_effect_settings.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/raster_commands.h"

namespace zorvane::app {

// What a native frame's output textures depend on.
struct NativeTargetFrame {
  uint32_t width = 0;  // physical pixels
  uint32_t height = 0;
  size_t path = 0;  // native_path: 0 mono, else the eye
  bool eye_raster = false;
  const render::GpuRasterOutput& raster;
  const render::RasterCommands& commands;
};

enum class NativeTargetsOutcome : uint8_t {
  kReady,    // the settings name every texture the chain writes
  kCpuRoad,  // a texture could not be made: the frame goes to the CPU road
  kNotShown  // a stereo eye of no size, or whose eye texture cannot be made: nothing is drawn
};

struct NativeTargets {
  NativeTargetsOutcome outcome = NativeTargetsOutcome::kReady;
  bool model_layer_used = false;
  int eye = -1;  // the eye texture drawn, or -1
};

// Sets the window's bloom-layer flag and fills the settings' frame, bloom and model-layer
// textures (making them when missing), then flushes the renderer so SDL's own work goes first.
NativeTargets prepare_native_targets(Window& window, Window::Impl& w, NativeRoad& road,
                                     const NativeTargetFrame& frame,
                                     render::GpuEffectSettings& settings);

// The chain has every texture it writes this frame.
bool native_targets_complete(const Window::Impl& w, const NativeTargets& targets,
                             const render::GpuEffectSettings& settings);

}  // namespace zorvane::app
