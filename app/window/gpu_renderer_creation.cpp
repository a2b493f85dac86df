/*
 * Collects everything SDL needs to build its GPU renderer in one property set, creates the
 * renderer from it and describes the result in trace lines. Hooks, driver, test switches and
 * window go in first, then the optional Vulkan requests, because SDL reads the set only during
 * creation. A creation that fails with Vulkan options present is tried once more without them. The
 * set is destroyed after the last attempt, and the caller gets a null renderer when nothing
 * worked.
 */
#include "app/window/gpu_renderer_creation.h"

#include <string>

#include "app/shell/startup_trace.h"
#include "app/window/window_environment.h"
#include "app/window/window_state.h"
#include "diagnostics/trace.h"
#include "render/gpu/device/sdl_gpu_preparation.h"
#include "render/gpu/lighting/unavailable_ray_backends.h"

namespace zorvane::app {

namespace {

// The driver the back-end asks for; a user's SDL_GPU_DRIVER is never overwritten.
bool choose_gpu_driver(SDL_PropertiesID properties, render::RendererBackend backend) {
  // With the variable set, neither the hint nor the property is touched, and true means only that
  // no setting failed.
  if (diagnostics::environment_value("SDL_GPU_DRIVER") != nullptr) return true;
  if (backend == render::RendererBackend::kVulkan) {
    SDL_SetHintWithPriority(SDL_HINT_GPU_DRIVER, "vulkan", SDL_HINT_NORMAL);
    return SDL_SetStringProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING, "vulkan");
  }
  // Hints last for the whole process, so one left by an earlier Vulkan request would still steer
  // this creation if it were not reset.
  SDL_ResetHint(SDL_HINT_GPU_DRIVER);
  return true;
}

}  // namespace

uint32_t presenter_shader_delay_ms() {
  if (!diagnostics::test_run()) return 0;
  return render::parse_preparation_delay(
      diagnostics::environment_value("ZORVANE_TEST_RENDERER_SHADER_DELAY_MS"));
}

GpuRendererAttempt create_gpu_renderer(SDL_Window* window, render::RendererBackend backend) {
  const SDL_PropertiesID properties = SDL_CreateProperties();
  if (properties == 0) throw_sdl_error("");
  // SDL reads the hook records only inside the creation call: they may live on this stack.
  render::PresenterShaderContext shaders{
      presenter_shader_delay_ms(), diagnostics::environment_switch(diagnostics::kTraceGpuVariable)};
  render::SdlGpuPreparationHook shader_hook{1, &shaders, &render::SdlGpuPreparation::prepare};
  bool set = SDL_SetPointerProperty(properties, render::kPresenterShaderHookProperty, &shader_hook);
  // The setter stands left of && so that it runs even after an earlier failure, while set still
  // ends false if one of them failed.
  set =
      SDL_SetPointerProperty(
          properties, render::kPipelineHookProperty,
          const_cast<render::SdlGpuPreparationHook*>(render::SdlGpuPreparation::pipeline_hook())) &&
      set;
  set = choose_gpu_driver(properties, backend) && set;
  const bool testing = diagnostics::test_run();
  set = SDL_SetBooleanProperty(
            properties, SDL_PROP_GPU_DEVICE_CREATE_PREFERLOWPOWER_BOOLEAN,
            testing && diagnostics::environment_switch("ZORVANE_TEST_LOW_POWER_GPU")) &&
        set;
  // SDL's debug mode is on unless told otherwise.
  set = SDL_SetBooleanProperty(
            properties, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN,
            testing && diagnostics::environment_switch("ZORVANE_TEST_GPU_VALIDATION")) &&
        set;
  const bool software_gpu = diagnostics::environment_switch("ZORVANE_TEST_SOFTWARE_GPU");
  const bool core =
      SDL_SetPointerProperty(properties, SDL_PROP_RENDERER_CREATE_WINDOW_POINTER, window) &&
      SDL_SetStringProperty(properties, SDL_PROP_RENDERER_CREATE_NAME_STRING, "gpu") &&
      SDL_SetBooleanProperty(
          properties, SDL_PROP_GPU_DEVICE_CREATE_VULKAN_REQUIRE_HARDWARE_ACCELERATION_BOOLEAN,
          !software_gpu);
  // True when at least one of the two requests below reported success; only then is there
  // something to take away for a second attempt.
  bool vulkan_options = false;
  if (core) {
    vulkan_options = render::shadows::request_vulkan_ray_query(properties);
    // The call comes before || so that the interop request is made even when the ray query request
    // already succeeded.
    vulkan_options =
        render::shadows::SdlDxrShadows::request_vulkan_interop(properties) || vulkan_options;
  }
  GpuRendererAttempt attempt;
  if (set && core) {
    attempt.renderer = trace_startup_work(
        "renderer-create", [&] { return SDL_CreateRendererWithProperties(properties); });
    // The options are extras, so losing them is better than having no renderer; the hooks, driver
    // and window stay in the set for this attempt.
    if (attempt.renderer == nullptr && vulkan_options) {
      SDL_ClearProperty(properties, "SDL.gpu.device.create.vulkan.options");
      attempt.renderer = SDL_CreateRendererWithProperties(properties);
    }
  }
  SDL_DestroyProperties(properties);
  attempt.bins_allowed = attempt.renderer != nullptr && !software_gpu;
  return attempt;
}

void print_renderer_picker(SDL_Renderer* renderer, render::RendererBackend backend, bool gpu_mode,
                           SDL_GPUDevice* device) {
  const char* actual = SDL_GetRendererName(renderer);
  std::string line =
      "renderer-picker: requested=" + std::string(render::renderer_backend_name(backend)) +
      " mode=" + (gpu_mode ? "GPU" : "SOFTWARE") + " actual=" + (actual != nullptr ? actual : "");
  // Without a GPU device there is no driver or adapter to name, so the picker line goes out alone.
  if (device == nullptr) {
    diagnostics::write_line(line);
    return;
  }
  const char* driver = SDL_GetGPUDeviceDriver(device);
  // Appending a null pointer to a std::string is undefined, so a missing driver name becomes empty
  // text.
  if (driver == nullptr) driver = "";
  diagnostics::write_line(line + " driver=" + driver);
  const char* name = SDL_GetStringProperty(SDL_GetGPUDeviceProperties(device),
                                           SDL_PROP_GPU_DEVICE_NAME_STRING, "unknown");
  diagnostics::write_line(std::string("test-gpu-adapter: ") + name + " driver=" + driver);
}

}  // namespace zorvane::app
