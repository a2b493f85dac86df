// The lines a native frame leaves with ZORVANE_TRACE_GPU: what the chain drew this frame (some
// every frame, some once per window) and the pipeline's summary, and the slow-pass threshold.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <chrono>
#include <cstdint>

#include "app/window/native_road.h"
#include "app/window/presentation_effects.h"
#include "app/window/presentation_settings.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::app {

// The slow-pass threshold in microseconds: ZORVANE_TRACE_GPU_PASS_COST_US, else 20000; read once.
uint64_t native_pass_cost_threshold_us();

// When a native frame's stages ended, for the cost line (taken only with
// ZORVANE_TRACE_GPU_PASS_COST).
struct NativeStageTimes {
  using Clock = std::chrono::steady_clock;
  bool on = false;
  Clock::time_point start{};
  Clock::time_point layers{};   // the layer stages
  Clock::time_point compose{};  // the composition
  Clock::time_point setup{};    // the settings, fog, textures and the temporal road
  Clock::time_point effects{};  // the effects chain

  // Now, when timing is on.
  static Clock::time_point mark(bool on) { return on ? Clock::now() : Clock::time_point{}; }
};

// "gpu-native-cost-us layers= compose= setup= effects= draw=" when the frame took at least the
// slow-pass threshold.
void print_native_cost_line(const NativeStageTimes& times);

void print_native_finish_lines(NativeRoad& road, const render::GpuEffectSettings& settings,
                               const PresentationEffects& effects,
                               const PresentationSettings& options, SDL_GPUDevice* device,
                               bool traced);

}  // namespace zorvane::app
