/*
 * Turns a native frame's effect settings and stage times into trace lines and draws nothing
 * itself. The finish lines treat a feature as drawn when its member of the settings is filled in,
 * and bits and a flag kept in the road hold back lines that were already printed. The cost line
 * works apart from these: it takes clock marks the caller collected and compares their total with
 * a threshold read from the environment.
 */
#include "app/window/native_finish_lines.h"

#include <cstdlib>
#include <string>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

std::string finish_flag(bool on) {
  return on ? "1" : "0";
}

// Prints `line` the first time its bit is asked for.
void finish_once(NativeRoad& road, uint32_t bit, bool applies, const char* line) {
  // A feature that is absent leaves its bit clear, so its line can still come on a later frame.
  // Bit 5, for example, tests and sets the value 32; a new line needs an unused bit below 32, or
  // the line that shares its bit would silence it.
  if (!applies || (road.feature_lines_reported & (1U << bit)) != 0) return;
  road.feature_lines_reported |= 1U << bit;
  diagnostics::write_line(line);
}

}  // namespace

uint64_t native_pass_cost_threshold_us() {
  static const uint64_t threshold = [] {
    // The whole text must be a decimal number: "5000" gives 5000, while "5ms" stops at the m and
    // falls back to 20000. Zero is accepted and lets every timed frame print.
    const char* text = diagnostics::environment_value("ZORVANE_TRACE_GPU_PASS_COST_US");
    if (text == nullptr || *text == '\0') return uint64_t{20000};
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' ? static_cast<uint64_t>(value) : uint64_t{20000};
  }();
  return threshold;
}

void print_native_finish_lines(NativeRoad& road, const render::GpuEffectSettings& s,
                               const PresentationEffects& effects,
                               const PresentationSettings& options, SDL_GPUDevice* device,
                               bool traced) {
  if (!traced) return;
  // A std::string must not be built from a null pointer, so a missing device or driver name
  // becomes empty text.
  const std::string driver = device != nullptr && SDL_GetGPUDeviceDriver(device) != nullptr
                                 ? SDL_GetGPUDeviceDriver(device)
                                 : "";
  const bool isolated =
      s.subtractive_overlays[0].has_value() || s.subtractive_overlays[1].has_value();
  if (isolated) {
    // Only the first overlay supplies this figure; a frame that has just the second one prints 0.
    const uint32_t portrait = s.subtractive_overlays[0] ? s.subtractive_overlays[0]->brightness : 0;
    diagnostics::write_line(
        "native-pipeline: GPU resident isolated sources filter=" +
        std::to_string(options.two_d_filter) + " portrait=" + std::to_string(portrait) +
        " driver=" + driver + " math=" + finish_flag(s.colour_math.has_value()) + " wipe=" +
        finish_flag(s.window.has_value()) + " fade=" + finish_flag(s.screen_dim.has_value()) +
        " lighting=" + std::to_string(options.enhanced_lighting) + " aa=" + std::to_string(s.aa));
  }
  if (effects.margin_stars != nullptr) {
    diagnostics::write_line("native-pipeline: GPU late margin stars");
  }
  finish_once(road, 0, s.model_layer_output != nullptr,
              "native-pipeline: GPU separated model layer");
  finish_once(road, 1, isolated, "native-pipeline: GPU planet/briefing overlays");
  finish_once(road, 2, s.setup_overlay.has_value(), "native-pipeline: GPU setup overlay");
  finish_once(road, 3, s.host_overlays[1].has_value(),
              "native-pipeline: GPU confirmation/slot overlay");
  finish_once(road, 4, s.host_overlays[0].has_value(), "native-pipeline: GPU host FPS overlay");
  finish_once(road, 5, s.window.has_value(), "native-pipeline: GPU cartridge window mask");
  finish_once(road, 6, s.colour_math.has_value(), "native-pipeline: GPU fixed colour math");
  finish_once(road, 7, s.background_fade != 0, "native-pipeline: GPU background fade");
  finish_once(road, 8, s.circle.has_value(), "native-pipeline: GPU bomb colour disk");
  finish_once(road, 9, s.border_mask.has_value(), "native-pipeline: GPU horizontal scramble wipe");
  if (!road.pipeline_reported) {
    diagnostics::write_line(
        "native-pipeline: resident raster -> composition -> effects -> presentation driver=" +
        driver);
    road.pipeline_reported = true;
  }
}

void print_native_cost_line(const NativeStageTimes& t) {
  if (!t.on) return;
  // Read before any text is built, so the draw figure does not include the cost of formatting the
  // line.
  const NativeStageTimes::Clock::time_point end = NativeStageTimes::Clock::now();
  const auto micros = [](NativeStageTimes::Clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
  };
  if (static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(end - t.start).count()) <
      native_pass_cost_threshold_us()) {
    return;
  }
  // Each figure is the gap between neighbouring marks, so the marks must be taken in the order
  // start, layers, compose, setup, effects. One left at its default would spoil the two figures
  // that use it.
  diagnostics::write_line(
      "gpu-native-cost-us layers=" + micros(t.layers - t.start) +
      " compose=" + micros(t.compose - t.layers) + " setup=" + micros(t.setup - t.compose) +
      " effects=" + micros(t.effects - t.setup) + " draw=" + micros(end - t.effects));
}

}  // namespace zorvane::app
