// Creating SDL's GPU renderer for the window: the preparation hooks, the driver choice (a user's
// SDL_GPU_DRIVER always wins), the test switches and the refusal of CPU devices.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

#include "catalogue/renderer_backend.h"

namespace zorvane::app {

struct GpuRendererAttempt {
  SDL_Renderer* renderer = nullptr;  // null: SDL's error says why
  // GPU raster binning may be used (a renderer exists and no software device was asked for).
  bool bins_allowed = false;
};

// The presenter-shader delay of test runs: ZORVANE_TEST_RENDERER_SHADER_DELAY_MS clamped to
// 0-20000; 0 outside test runs.
uint32_t presenter_shader_delay_ms();

// SDL_CreateRendererWithProperties for "gpu" on `window`. CPU devices are refused unless
// ZORVANE_TEST_SOFTWARE_GPU is set.
GpuRendererAttempt create_gpu_renderer(SDL_Window* window, render::RendererBackend backend);

// The lines of test runs after a renderer change: the picker's outcome and, for SDL's GPU
// renderer, the device's name and driver.
void print_renderer_picker(SDL_Renderer* renderer, render::RendererBackend backend, bool gpu_mode,
                           SDL_GPUDevice* device);

}  // namespace zorvane::app
