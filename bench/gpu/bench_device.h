// The GPU device of the benchmark program: one SDL GPU device under the offscreen video driver on
// Mesa's software Vulkan device (unless the environment names another driver), with the driver's
// shader cache off, so that every pipeline creation compiles its shader. Made at its first use;
// throws std::runtime_error with SDL's error text when there is none.
#pragma once

#include <SDL3/SDL_gpu.h>

namespace zorvane::bench {

SDL_GPUDevice* bench_gpu_device();

}  // namespace zorvane::bench
