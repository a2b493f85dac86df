// The GPU device of the benchmark program: Mesa's software Vulkan device under the offscreen
// video driver, made at its first use and kept for the program. The driver's shader cache is
// off, so every pipeline creation compiles its shader.
#pragma once

#include <SDL3/SDL_gpu.h>
#include <benchmark/benchmark.h>

namespace zorvane::bench {

// The device; throws std::runtime_error with SDL's error text when there is none.
SDL_GPUDevice* bench_gpu_device();
// The device, or null after skipping `state` with the reason.
SDL_GPUDevice* bench_gpu_device(benchmark::State& state);

// Submits `commands` and waits for the device.
void submit_and_wait(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands);

}  // namespace zorvane::bench
