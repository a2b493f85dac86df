// The volumetric fog of a native frame: the fog a stereo eye was handed, else the frame's fog
// scene rendered on the window's fog pass (SDL's GPU renderer only), as the chain's fog input.
#pragma once

#include <cstdint>

#include "app/window/native_road.h"
#include "app/window/presentation_effects.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::app {

struct NativeFogFrame {
  void* device = nullptr;  // the renderer's GPU device
  uint32_t width = 0;      // physical pixels
  uint32_t height = 0;
  bool eye_raster = false;
  bool sdl_gpu_renderer = false;
};

// Fills the settings' fog input; false when the frame needs fog and has none (the caller then
// takes the CPU road, which draws the CPU fog). ZORVANE_TEST_FAIL_FOG_GPU makes the GPU fog fail.
bool prepare_native_fog(NativeRoad& road, const PresentationEffects& effects,
                        const NativeFogFrame& frame, render::GpuEffectSettings& settings);

}  // namespace zorvane::app
