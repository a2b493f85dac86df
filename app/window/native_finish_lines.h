// The lines a native frame leaves with ZORVANE_TRACE_GPU: what the chain drew this frame (some
// every frame, some once per window) and the pipeline's summary, and the slow-pass threshold.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

#include "app/window/native_road.h"
#include "app/window/presentation_effects.h"
#include "app/window/presentation_settings.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::app {

// The slow-pass threshold in microseconds: ZORVANE_TRACE_GPU_PASS_COST_US, else 20000; read once.
uint64_t native_pass_cost_threshold_us();

void print_native_finish_lines(NativeRoad& road, const render::GpuEffectSettings& settings,
                               const PresentationEffects& effects,
                               const PresentationSettings& options, SDL_GPUDevice* device,
                               bool traced);

}  // namespace zorvane::app
