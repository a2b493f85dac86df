// The window's side of the temporal world road: whether this frame takes it, what the window and
// the frame hand it, and whether a jittered scene it did not resolve must be replayed unjittered.
// Not for use outside app/window.
#pragma once

#include <optional>

#include "app/window/temporal_world_road.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::app {

struct TemporalWorldStep {
  std::optional<TemporalResult> result;  // replaces the composition as the chain's input
  bool replay_unjittered = false;        // the jittered scene must not be shown
};

TemporalWorldStep temporal_world_step(const Window& window, Window::Impl& w,
                                      const NativeWorldInputs& native,
                                      const render::GpuRasterOutput* eye_raster,
                                      const render::GpuEffectSettings& settings);

}  // namespace zorvane::app
