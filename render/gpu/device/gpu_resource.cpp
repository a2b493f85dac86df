/*
 * Supplies the trace lines, the error hand-over and two SDL calls wrapped as work for
 * prepare_gpu_resource. SDL keeps its error text per thread, so a failure met on a worker must be
 * set again on the calling thread before require can read it there.
 */
#include "render/gpu/device/gpu_resource.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::render {

namespace preparation_trace {

bool on() {
  return diagnostics::environment_switch(diagnostics::kTraceGpuVariable);
}

void begin(const char* name) {
  diagnostics::write_line(std::string("gpu-prepare-resource: begin ") + name);
}

void end(const char* name, std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  diagnostics::write_line(std::string("gpu-prepare-resource: end ") + name +
                          " ms=" + std::to_string(elapsed.count()));
}

void set_sdl_error(const std::array<char, 1024>& message) {
  // Passed as an argument of "%s", so a percent sign in the message is not taken as a format.
  SDL_SetError("%s", message.data());
}

}  // namespace preparation_trace

SDL_GPUComputePipeline* create_gpu_compute_pipeline(SDL_GPUDevice* device,
                                                    const SDL_GPUComputePipelineCreateInfo& info) {
  return prepare_gpu_resource(
      [device, &info] { return SDL_CreateGPUComputePipeline(device, &info); }, "compute");
}

bool wait_gpu_retirement(SDL_GPUDevice* device, bool wait_all, SDL_GPUFence* const* fences,
                         uint32_t count) {
  // With wait_all false, one signalled fence is enough to end the wait.
  return prepare_gpu_resource([&] { return SDL_WaitForGPUFences(device, wait_all, fences, count); },
                              "retirement-fences");
}

void require(bool ok) {
  // Call this right after the SDL call it checks and on the same thread, as a later SDL call may
  // replace the text.
  if (!ok) throw std::runtime_error(SDL_GetError());
}

}  // namespace zorvane::render
