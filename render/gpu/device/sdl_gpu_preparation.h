// The hooks through which our SDL build hands the GPU renderer's shader and pipeline compilation
// to us: SDL calls the hook's callback with the work instead of doing it, and the callback runs
// it through responsive_prepare, so the main thread keeps pumping events meanwhile. Nothing
// escapes into SDL: failures come back as false with the SDL error set.
#pragma once

#include <atomic>
#include <cstdint>

namespace zorvane::render {

// The record SDL receives as a pointer property (our SDL patches read the same layout). SDL
// ignores a record whose version is not 1 or whose callback is null.
struct SdlGpuPreparationHook {
  uint32_t version = 1;
  void* context = nullptr;
  // Must call work(argument) exactly once and return its result.
  bool (*callback)(void* context, bool (*work)(void*), void* argument) = nullptr;
};

// The renderer-creation properties that carry the hooks.
inline constexpr const char* kPresenterShaderHookProperty = "zorvane.sdl.gpu.preparation.v1";
inline constexpr const char* kPipelineHookProperty = "zorvane.sdl.gpu.pipeline.preparation.v1";
// The device property our SDL sets to the Vulkan vendor id (absent on other drivers).
inline constexpr const char* kVendorIdProperty = "zorvane.gpu.vendor_id";

// The presenter-shader hook's context, built by the window for one renderer creation.
struct PresenterShaderContext {
  uint32_t delay_ms = 0;  // 0-20000, test runs only
  bool trace = false;     // ZORVANE_TRACE_GPU was set
};

// The longest test delay of a preparation.
inline constexpr uint32_t kMaxPreparationDelayMs = 20000;
// A test delay as written in the environment: a decimal number, clamped to 0-20000; below 1,
// missing or not a number gives 0.
uint32_t parse_preparation_delay(const char* text);

// The delay of the first pipeline the process compiles: taken once (the first call answers the
// delay, every later one 0).
class FirstPipelineDelay {
 public:
  // Honoured only in test runs (`test_run`); `text` is ZORVANE_TEST_RENDERER_PIPELINE_DELAY_MS.
  uint32_t take(bool test_run, const char* text);

 private:
  std::atomic<bool> taken_{false};
};

class SdlGpuPreparation {
 public:
  // The presenter-shader callback; `context` is a PresenterShaderContext.
  static bool prepare(void* context, bool (*work)(void*), void* argument);
  // The pipeline callback (context ignored): delays the process's first pipeline in test runs by
  // ZORVANE_TEST_RENDERER_PIPELINE_DELAY_MS.
  static bool prepare_pipeline(void* context, bool (*work)(void*), void* argument);
  // The process-wide pipeline hook record (SDL keeps its address on the device).
  static const SdlGpuPreparationHook* pipeline_hook();
};

}  // namespace zorvane::render
