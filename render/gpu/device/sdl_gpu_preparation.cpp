/*
 * Runs the compilation work that SDL hands over and reports failure as false with an SDL error
 * set. Both callbacks work out a delay and a trace flag and meet in run_hook, which sends the work
 * through responsive_prepare between optional trace lines. They differ in where the delay comes
 * from: the shader callback takes it from its context, while the pipeline callback reads the
 * environment and applies it at most once per process.
 */
#include "render/gpu/device/sdl_gpu_preparation.h"

#include <SDL3/SDL.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/gpu/device/preparation.h"

namespace zorvane::render {

namespace {

// What differs between the two hooks.
struct HookKind {
  const char* trace_name;    // "presenter-shaders"
  const char* error_prefix;  // "Presenter shader preparation"
};

constexpr HookKind kPresenterShaders{"presenter-shaders", "Presenter shader preparation"};
constexpr HookKind kPresenterPipeline{"presenter-pipeline", "Presenter pipeline preparation"};

bool run_hook(const HookKind& kind, uint32_t delay_ms, bool trace, bool (*work)(void*),
              void* argument) noexcept {
  try {
    const auto start = std::chrono::steady_clock::now();
    if (trace) {
      diagnostics::write_line(std::string("gpu-renderer-prepare: begin ") + kind.trace_name +
                              " delay-ms=" + std::to_string(delay_ms));
    }
    const Result result = responsive_prepare([delay_ms, work, argument] {
      if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      Result job;
      // Clearing first keeps an older error on this thread from being reported as this job's. When
      // work fails without setting an error, take_sdl_failure fills in its fallback text.
      SDL_ClearError();
      job.value = work(argument);
      if (!job.value) take_sdl_failure(job.message);
      return job;
    });
    // The job may have run on a worker, whose SDL error the calling thread cannot see, so the text
    // travels in the result and is set again here. The "%s" keeps percent signs in it from being
    // read as format directives.
    if (!result.value) SDL_SetError("%s", result.message.data());
    if (trace) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      diagnostics::write_line(std::string("gpu-renderer-prepare: end ") + kind.trace_name +
                              " success=" + (result.value ? "1" : "0") +
                              " ms=" + std::to_string(elapsed.count()));
    }
    return result.value;
  } catch (const std::exception& error) {
    SDL_SetError("%s: %s", kind.error_prefix, error.what());
  } catch (...) {
    SDL_SetError("%s failed", kind.error_prefix);
  }
  return false;
}

// One static object gives all renderers in the process the same taken flag.
FirstPipelineDelay& process_pipeline_delay() {
  static FirstPipelineDelay delay;
  return delay;
}

}  // namespace

uint32_t parse_preparation_delay(const char* text) {
  if (text == nullptr) return 0;
  const char* end = text + std::strlen(text);
  long long value = 0;
  const auto [last, error] = std::from_chars(text, end, value);
  // An out-of-range number leaves value at 0, so the sign decides: thirty nines give 20000, and
  // the same with a leading minus gives 0.
  if (error == std::errc::result_out_of_range) {
    return *text == '-' ? 0 : kMaxPreparationDelayMs;
  }
  // The whole text must be the number: "250" gives 250, while "250ms", " 250", "+250" and an empty
  // text give 0.
  if (error != std::errc() || last != end || value < 1) return 0;
  return value > kMaxPreparationDelayMs ? kMaxPreparationDelayMs : static_cast<uint32_t>(value);
}

uint32_t FirstPipelineDelay::take(bool test_run, const char* text) {
  // The exchange lets exactly one caller through, even with several threads compiling. The flag is
  // set before test_run is looked at, so a first call outside a test run uses up the delay too.
  if (taken_.exchange(true)) return 0;
  return test_run ? parse_preparation_delay(text) : 0;
}

bool SdlGpuPreparation::prepare(void* context, bool (*work)(void*), void* argument) {
  const auto* shaders = static_cast<const PresenterShaderContext*>(context);
  // A null context is allowed and means no delay and no trace.
  const PresenterShaderContext settings = shaders != nullptr ? *shaders : PresenterShaderContext{};
  return run_hook(kPresenterShaders, settings.delay_ms, settings.trace, work, argument);
}

bool SdlGpuPreparation::prepare_pipeline(void* /*context*/, bool (*work)(void*), void* argument) {
  const bool trace = diagnostics::environment_switch(diagnostics::kTraceGpuVariable);
  uint32_t delay = 0;
  try {
    delay = process_pipeline_delay().take(
        diagnostics::test_run(),
        diagnostics::environment_value("ZORVANE_TEST_RENDERER_PIPELINE_DELAY_MS"));
  } catch (...) {
    // An exception while the delay is read costs only the delay; the pipeline is still compiled.
    delay = 0;
  }
  return run_hook(kPresenterPipeline, delay, trace, work, argument);
}

const SdlGpuPreparationHook* SdlGpuPreparation::pipeline_hook() {
  // SDL holds on to the address, so the record needs static storage.
  static const SdlGpuPreparationHook hook{1, nullptr, &SdlGpuPreparation::prepare_pipeline};
  return &hook;
}

}  // namespace zorvane::render
