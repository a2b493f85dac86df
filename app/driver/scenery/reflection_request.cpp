/*
 * Describes the water for the ray tracer, submits the mono frame's reflections to the window and
 * reports the outcome. ray_water builds the description, and the submission takes it by pointer,
 * null meaning no water. That pointer also affects the quality passed on and the flag in the
 * output. The choices themselves come from the reflection_choice functions.
 */
#include "app/driver/scenery/reflection_request.h"

#include <algorithm>
#include <variant>

#include "app/driver/frame/gpu_trace_switch.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

std::optional<render::shadows::RayWater> ray_water(const RayWaterInputs& in) {
  // The null check has to come first, because the last test dereferences the materials.
  if (in.materials == nullptr || !in.receiver || !water_present(in.ground, *in.materials)) {
    return std::nullopt;
  }
  const ReflectionSettings& s = in.settings;
  const bool traced = s.renderer == simulation::RendererMode::kSoftware || s.ray_tracing;
  render::shadows::RayWater water;
  water.time = in.time;
  // Untraced settings still yield a water description, only with zero reflectivity; traced,
  // setting 2 gives about 0.67.
  water.reflectivity = traced ? static_cast<float>(s.reflective_surfaces / 3.0) : 0.0F;
  water.kind = water_kind(in.ground);
  water.mirrors = reflection_material(s) == 28;
  // The camera's Q15 matrix column by column.
  for (size_t column = 0; column < 3; ++column) {
    for (size_t row = 0; row < 3; ++row) {
      // The indices swap on purpose: transform entry 1 takes view entry 3, the first column's
      // second row.
      water.transform[column * 3 + row] = static_cast<float>(in.view[row * 3 + column] / 32768.0);
    }
  }
  for (size_t axis = 0; axis < 3; ++axis)
    water.translation[axis] = static_cast<float>(in.eye[axis]);
  water.intensity = static_cast<float>(in.brightness / 15.0);
  water.caustics = in.caustics;
  return water;
}

bool submit_reflection_request(RayWindow& window, const ReflectionRequestFrame& frame,
                               GpuReflectionOutput& output) {
  // Cleared before submitting, so a failed trace cannot leave an earlier frame's owner or strength
  // behind.
  output = {};
  const ReflectionSettings& s = frame.settings;
  const auto material = static_cast<render::Effect>(reflection_material(s) & 0xFF);
  const uint8_t quality = reflection_quality(s, frame.water != nullptr);
  const bool traced =
      window.submit_reflections(frame.camera, frame.palette, static_cast<uint32_t>(RaySlot::kMono),
                                material, frame.background, frame.receiver, frame.water, quality);
  if (traced) {
    const ReflectionStrength strength = reflection_strength(s);
    // A negative viewport offset is raised to 0 before the unsigned cast, which would otherwise
    // make it a huge row. At scale 4, an offset of 8 gives row 32.
    output = {
        .owner = window.reflection_owner(RaySlot::kMono),
        .strength = strength.strength,
        .water_material = strength.water_material,
        .ray_water = frame.water != nullptr,
        .first_row = frame.render_scale * static_cast<uint32_t>(std::max(frame.viewport_y, 0))};
  }
  if (frame.last_frame && kTraceGpu.on()) {
    diagnostics::write_line(
        gpu_reflection_scene_line(output, frame.background != nullptr, frame.colour_warp));
  }
  return traced;
}

const render::GpuBackgroundDraw* reflection_background(const render::GpuSceneRecording* recording) {
  if (recording == nullptr) return nullptr;
  for (const render::GpuDrawRecord& record : recording->draws) {
    // The first background draw in recording order wins. The pointer refers into the recording's
    // own list, so it must not outlive the recording or a change to its draws.
    if (const auto* draw = std::get_if<render::GpuBackgroundDraw>(&record)) return draw;
  }
  return nullptr;
}

std::string gpu_reflection_scene_line(const GpuReflectionOutput& output, bool authored_background,
                                      bool colour_warp) {
  return "reflection-scene: GPU resident, intensity=" + std::to_string(output.strength) +
         ", background=" + (authored_background ? "authored BG2" : "fallback") +
         ", colour-warp=" + (colour_warp ? "1" : "0") +
         ", ray-water=" + (output.ray_water ? "1" : "0");
}

}  // namespace zorvane::app
