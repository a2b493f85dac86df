/*
 * Runs the environment pass over the expanded frame and, for traced frames with water, writes its
 * timings to the diagnostics.
 */
#include "app/window/environment_stage.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "render/environment/environment_pass.h"

namespace zorvane::app {

namespace {

std::string milliseconds(double value) {
  char text[32];
  // snprintf cuts the text to the buffer and always ends it with a null.
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

void apply_environment_stage(const render::Framebuffer& frame, std::vector<uint8_t>& rgba,
                             const PresentationEffects& effects, render::RowWorkers& workers) {
  // Water always runs the pass early, so only that road is ever traced.
  const bool traced = kTraceSceneCost.on() && render::environment_has_water(effects.environment);
  const auto start = std::chrono::steady_clock::now();
  double water_ms = 0;
  render::apply_environment(effects.environment, frame, rgba, &workers,
                            traced ? &water_ms : nullptr);
  if (!traced) return;
  // The clock spans the whole call, so this figure also takes in the time reported in water_ms;
  // the two are not to be added.
  const double whole_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  diagnostics::write_line("cpu-water-grid-ms: " + milliseconds(water_ms));
  diagnostics::write_line("cpu-water-environment-ms: " + milliseconds(whole_ms));
}

}  // namespace zorvane::app
