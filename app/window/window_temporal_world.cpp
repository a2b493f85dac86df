/*
 * Runs the parts of a frame that depend on the frame before it: resolving the world by TAA or
 * FSR1, pairing scene points with their earlier positions, and keeping or dropping the histories.
 * match_scene_motion leaves its points pending, and keep_temporal_histories must follow once it is
 * known whether the frame was presented, because only a presented frame may become the next one's
 * past. The shared state lives in the native road, the temporal road and the motion blur underlay.
 */
#include "app/window/window_temporal_world.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "app/window/anti_aliasing_choices.h"
#include "app/window/motion_blur_underlay.h"
#include "app/window/render_jitter.h"
#include "app/window/temporal_world_choices.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// The lighting passes after TAA read the world's surfaces and depth at the jitter-free grid: the
// GPU renderer with live motion blur and any lighting input (depth effects, resident shadows or
// reflections, dynamic lights among the scene items).
bool temporal_surfaces_wanted(const Window::Impl& w, const PresentationEffects& effects,
                              const render::GpuEffectSettings& settings) {
  const bool live = motion_blur_live(
      w.renderer_mode == simulation::RendererMode::kSoftware, w.settings.motion_blur_strength,
      diagnostics::environment_switch("ZORVANE_TEST_MOTION_BLUR_LIVE"));
  // Any one input is enough: one of the low four flag bits, a resident shadow or reflection
  // buffer, or a light among the scene items.
  const bool lighting = (effects.depth_enhancements.flags & 0xFU) != 0 ||
                        settings.resident_shadow.buffer != nullptr ||
                        settings.resident_reflection.buffer != nullptr ||
                        scene_fx_lights_present(effects.scene_fx);
  return w.renderer_mode == simulation::RendererMode::kGpu && live && lighting;
}

}  // namespace

// Resolves the world when the road's conditions hold and otherwise leaves `result` empty. Either
// way it reports whether the scene must be replayed without jitter, which the caller has to act
// on.
TemporalWorldStep temporal_world_step(const Window& window, Window::Impl& w,
                                      const NativeWorldInputs& native,
                                      const render::GpuRasterOutput* eye_raster,
                                      const render::GpuEffectSettings& settings) {
  const NativeRoad& road = w.native;
  const SceneSubmissionState& submission = road.submission;
  const bool traced = diagnostics::kTraceGpu.on();
  // Passed both to the test below and to the resolve, so they cannot disagree on which method is
  // in use.
  const bool fsr1 = fsr1_active(w.settings.fsr1_mode, window.native_gpu_enabled());
  TemporalWorldStep step;
  // The test receives the pause state, whether an eye raster was given, whether the submission has
  // temporal inputs and a world frame exists, and which method is on.
  if (temporal_world_road_runs({.paused = w.settings.game_paused,
                                .eye_raster = eye_raster != nullptr,
                                .temporal_inputs = submission.temporal,
                                .world_frame = native.effects.native_world_frame != nullptr,
                                .fsr1_active = fsr1,
                                .taa_enabled = window.taa_enabled()})) {
    // The jitter is converted with both the frame's size and the submission's temporal size, since
    // the two may differ. `align_surfaces` asks for surfaces at the jitter-free grid only when a
    // later lighting pass reads them.
    step.result = resolve_temporal_world(
        w.temporal, {.native = native,
                     .composition = native.composite.output(),
                     .device = window.effect_device(),
                     .draws = road.scene_draws,
                     .upscale_region = submission.upscale_region,
                     .temporal_size = submission.temporal_size,
                     .physical_jitter =
                         physical_jitter(submission.jitter, native.frame.width, native.frame.height,
                                         submission.temporal_size[0], submission.temporal_size[1]),
                     .history_key = road.temporal_inputs.history_key,
                     .fsr1 = fsr1,
                     .anti_aliasing_quality = w.settings.anti_aliasing_quality,
                     .align_surfaces = temporal_surfaces_wanted(w, native.effects, settings),
                     .keep_world = native.effects.camera_response_active,
                     .traced = traced});
  }
  // Depends on whether a resolve gave a result and on both jitter offsets, so it must come after
  // the resolve.
  step.replay_unjittered =
      jittered_replay_needed(step.result.has_value(), submission.jitter[0], submission.jitter[1]);
  if (step.replay_unjittered && traced) {
    diagnostics::write_line("dlss-fallback: unjittered scene replay");
  }
  return step;
}

// Pairs this frame's points with the stored ones and returns how many have a known motion, or
// nothing when live motion blur does not apply. The stored points are not replaced here; that
// waits for keep_temporal_histories.
std::optional<size_t> Window::match_scene_motion(std::span<const render::SceneMotionPoint> points,
                                                 uint32_t width, uint32_t height, bool paused,
                                                 std::span<render::SceneMotionSample> samples) {
  Impl& w = *impl_;
  MotionBlurUnderlay& u = w.underlay;
  const TemporalFrameInputs& inputs = w.native.temporal_inputs;
  // Dropped before the early return, so a frame that does not match leaves no older points waiting
  // to be stored.
  u.pending = false;
  u.pending_points.clear();
  // The software argument can be a plain false because the mode has just been tested.
  if (!inputs.enabled || w.renderer_mode != simulation::RendererMode::kGpu ||
      !motion_blur_live(false, w.settings.motion_blur_strength,
                        diagnostics::environment_switch("ZORVANE_TEST_MOTION_BLUR_LIVE"))) {
    return std::nullopt;
  }
  // A paused frame's points are not motion: they are kept as cut, so nothing pairs with them.
  u.pending_stamp = {.sequence = inputs.frame_number,
                     .stream = inputs.history_key,
                     .width = width,
                     .height = height,
                     .cut = paused};
  const std::vector<render::SceneMotionSample> matched =
      u.scene_motion.prepare(points, u.pending_stamp);
  // Copies no more than the caller has room for: 10 matches into 8 samples write 8. Samples beyond
  // the matches keep their old values.
  std::copy_n(matched.begin(), std::min(matched.size(), samples.size()), samples.begin());
  // Copied because the span belongs to the caller and the points are needed again after
  // presentation.
  u.pending_points.assign(points.begin(), points.end());
  u.pending = true;
  // Counts over all matches, so the number can exceed what fitted into `samples`.
  return static_cast<size_t>(std::count_if(
      matched.begin(), matched.end(), [](const render::SceneMotionSample& s) { return s.known; }));
}

// Closes the frame: what was drawn becomes history if it reached the screen, and is forgotten if
// it did not. Scene points and model poses are decided separately, so one may be kept while the
// other is dropped.
void Window::keep_temporal_histories(bool presented) {
  Impl& w = *impl_;
  NativeRoad& road = w.native;
  // Without temporal inputs only the per-frame state is cleared; the histories themselves are not
  // touched.
  if (!road.temporal_inputs.enabled) {
    road.submission.temporal = false;
    road.scene_draws.clear();
    return;
  }
  MotionBlurUnderlay& u = w.underlay;
  if (presented && u.pending && u.pending_stamp.width != 0 && u.pending_stamp.height != 0 &&
      !u.pending_stamp.cut) {
    u.scene_motion.store(u.pending_points, u.pending_stamp);
  } else {
    // An unpresented, paused or unmatched frame breaks the chain: the next frame then finds no
    // earlier points, rather than pairing with ones two frames old.
    u.scene_motion.clear();
  }
  u.pending = false;
  u.pending_points.clear();
  // A stereo pair keeps no model history of its own.
  const bool mono_scene = road.submission.recording != nullptr && !road.submission.stereo;
  // All three are needed: the frame was shown, it was a recorded mono scene, and it was submitted
  // with temporal inputs.
  if (presented && mono_scene && road.submission.temporal) {
    // Must come before the draws are cleared at the end, since they are what is committed.
    road.motion_history.commit(road.scene_draws, road.motion_frame);
    // The interval the next frame's blur spans starts here.
    if (std::isfinite(w.settings.frame_time)) {
      w.underlay.timeline.store(w.settings.frame_time, road.temporal_inputs.frame_number,
                                road.temporal_inputs.history_key);
    } else {
      // A time that is not finite cannot start an interval, so the next blur gets no start at all.
      w.underlay.timeline.clear();
    }
    if (diagnostics::kTraceGpu.on()) {
      // For the trace only: counts the model draws that carried a pose from the frame before.
      const size_t previous = static_cast<size_t>(
          std::count_if(road.scene_draws.begin(), road.scene_draws.end(),
                        [](const render::GpuDrawRecord& record) {
                          const auto* model = std::get_if<render::GpuModelDraw>(&record);
                          return model != nullptr && model->previous_pose.has_value();
                        }));
      const render::GpuRasterOutput output = road.main_scene.resident_output();
      diagnostics::write_line(
          "temporal-inputs: serial=" + std::to_string(road.temporal_inputs.frame_number) +
          " previous=" + std::to_string(previous) +
          " depth=" + (output.geometry_depth != nullptr ? "1" : "0") +
          " motion=" + (output.motion != nullptr ? "1" : "0"));
    }
  } else {
    // Committing empty values replaces the model history with nothing. The temporal road and the
    // timeline go with it, so no part keeps a past the others have lost.
    road.motion_history.commit({}, {});
    w.temporal.discard_history();
    w.underlay.timeline.clear();
  }
  // Both are per-frame: the next submission must set them again, or it counts as having no
  // temporal inputs.
  road.submission.temporal = false;
  road.scene_draws.clear();
}

}  // namespace zorvane::app
