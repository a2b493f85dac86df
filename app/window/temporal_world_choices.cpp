/*
 * Holds the decision rules and parameter tables of the temporal, motion-blur and camera-response
 * roads as plain functions of their arguments. None keeps state, so the same input gives the same
 * answer in any order of calls. The temporal road takes its reprojection camera and its history
 * weight from here. The yes/no questions reject on the first condition that fails.
 */
#include "app/window/temporal_world_choices.h"

#include <algorithm>
#include <array>
#include <variant>

namespace zorvane::app {

bool temporal_world_road_runs(const TemporalWorldConditions& c) {
  return !c.paused && !c.eye_raster && c.temporal_inputs && c.world_frame &&
         (c.fsr1_active || c.taa_enabled);
}

ReferenceCamera reference_camera(std::span<const render::GpuDrawRecord> draws) {
  ReferenceCamera camera;
  for (const render::GpuDrawRecord& record : draws) {
    const auto* draw = std::get_if<render::GpuModelDraw>(&record);
    // Only draws made with temporal_camera 1 take part; other records and other models neither set
    // nor contradict the reference.
    if (draw == nullptr || draw->temporal_camera != 1) continue;
    const double vx = draw->pose.vanish[0];
    const double vy = draw->pose.vanish[1];
    const double f = draw->settings.focal_length;
    if (!camera.present) {
      camera = {.present = true, .vanish_x = vx, .vanish_y = vy, .focal_length = f};
    } else if (vx != camera.vanish_x || vy != camera.vanish_y || f != camera.focal_length) {
      // The first camera's values stay in the result and present stays true, so a caller has to
      // test both flags. The comparison is exact: a focal length of 300 against 300.0001 already
      // ends the scan here.
      camera.consistent = false;
      break;
    }
  }
  return camera;
}

float taa_history_weight(uint8_t anti_aliasing_quality) {
  constexpr std::array<float, 4> kWeights = {0.85F, 0.65F, 0.80F, 0.90F};
  // The weights do not rise with the quality number: 0 gives 0.85, 1 drops to 0.65, and 200 is cut
  // to index 3 and gives 0.90.
  return kWeights[std::min<size_t>(anti_aliasing_quality, kWeights.size() - 1)];
}

bool scene_fx_lights_present(const render::SceneFxFrame& scene) {
  const float count = scene.camera[3];
  // Also false for a count that is not a number.
  if (!(count > 0.0F)) return false;
  // The limit is compared as a float before the cast, because converting a count too large for
  // size_t would be undefined. A fraction is cut off: 2.7 looks at two items, and 0.5 looks at
  // none and so finds no light.
  const size_t items = count >= static_cast<float>(render::SceneFxFrame::kMaxItems)
                           ? render::SceneFxFrame::kMaxItems
                           : static_cast<size_t>(count);
  return std::any_of(scene.items.begin(), scene.items.begin() + static_cast<std::ptrdiff_t>(items),
                     [](const auto& item) { return item[1][0] == 1.0F; });  // type 1: a light
}

bool jittered_replay_needed(bool temporal_result, float jitter_x, float jitter_y) {
  return !temporal_result && (jitter_x != 0.0F || jitter_y != 0.0F);
}

bool motion_blur_live(bool software_renderer, uint8_t strength, bool test_switch) {
  return !software_renderer && (strength != 0 || test_switch);
}

render::MotionBlurSettings motion_blur_request(uint8_t strength, uint32_t frame_scale) {
  constexpr std::array<double, 4> kShutter = {0.0, 1.0 / 240, 1.0 / 120, 1.0 / 60};
  constexpr std::array<uint32_t, 4> kSamples = {1, 5, 9, 13};
  constexpr std::array<uint32_t, 4> kRadius = {0, 16, 32, 48};
  constexpr uint32_t kMaxRadius = 128;
  // Entry 0 of the tables is not reached, since strength 0 is sent to entry 2.
  const size_t i = strength == 0 ? 2 : std::min<size_t>(strength, 3);
  const uint32_t scale = std::clamp<uint32_t>(frame_scale, 1, 10);
  render::MotionBlurSettings settings;
  settings.shutter = kShutter[i];
  settings.samples = kSamples[i];
  // Strength 3 at scale 2 gives 96 pixels; at scale 3 the product 144 is cut to 128.
  settings.radius = static_cast<float>(std::min(kMaxRadius, scale * kRadius[i]));
  settings.depth_tolerance = 0.02F;
  return settings;
}

bool underlay_inputs_ready(const UnderlayConditions& c) {
  if (c.stereo_eye > 2 || !c.world_frame) return false;
  if (!c.temporal_result && c.temporal_render_size) return false;
  if (c.fog_texture && !c.fog_scene) return false;  // a resident-only fog cannot be rendered again
  if (c.cpu_shadow_mask) return false;
  // The lighting the TAA frame did not align to its jitter would not match the resolved world.
  const bool aligned = !c.taa_result || c.taa_surfaces_aligned;
  // From here on, most tests pair a feature with what it needs, so a feature the frame does not
  // use cannot block the underlay. Without a TAA result, aligned is true and only the readiness
  // flags count.
  if (c.reflection_output && (!c.motion_reflection_ready || !aligned)) return false;
  if (c.shadow_output && (!c.motion_shadow_ready || !aligned)) return false;
  if (c.scene_fx_count > 0 && !c.scene_fx_split) return false;
  if (c.second_split_count > 0 && !aligned) return false;
  if (c.depth_enhancements && !aligned) return false;
  return !c.blocked_effects && !c.model_layer_texture;
}

bool camera_response_runs(const CameraResponseConditions& c) {
  if (!c.active || !c.world_frame || c.overlay_layers) return false;
  // TAA without a jitter does not count as unresolved even when it gave no result, so the response
  // still runs on that frame.
  const bool unresolved = c.temporal_inputs && !c.temporal_result &&
                          ((c.fsr1_active && !c.taa_enabled) || (c.taa_enabled && c.jittered));
  return !unresolved;
}

}  // namespace zorvane::app
