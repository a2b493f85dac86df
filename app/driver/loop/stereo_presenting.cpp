/*
 * Shows a composed frame through the GPU road, as a stereo pair when one is asked for and
 * possible, else mono. The frame loop's entry point gathers the frame's pieces and a callback that
 * reruns the shadows, then the resident-frame function chooses the road. The stereo attempt runs
 * its checks before it presents. When it fails, the steps are ordered: roll back the stereo
 * history, submit the mono scene, rerun the shadows, present mono. The frame points at the
 * caller's effects, which is how the rerun's new mask reaches the mono present.
 */
#include "app/driver/loop/stereo_presenting.h"

#include <string>
#include <string_view>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/process_state.h"
#include "app/driver/scenery/scenery_stage.h"
#include "app/window/sr_platform_readiness.h"
#include "app/window/window.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// The highest output mode accepted below, and the one mode that needs the SR platform to be ready.
constexpr uint32_t kStereoSrOutput = 9;

// The checks and hand-overs before the pair; the failure's text, or empty when the window may
// present the pair.
std::string_view stereo_pair_blocker(GpuSceneRoad& road, const ResidentFrame& frame,
                                     const StereoSwitches& switches) {
  // The tests that need no submission come first, so a refused frame leaves the scene alone. Mode
  // 9 without a ready SR platform stops with that failure's text, mode 10 stops as "scene
  // submission", and modes 1 to 8 go on.
  const uint32_t mode = frame.sizes.stereo_output;
  if (switches.fail_present) return "injected presentation failure";
  if (mode == kStereoSrOutput && !road.sr_platform_ready()) return kSrPlatformRoadFailure;
  if (mode > kStereoSrOutput) return "scene submission";
  road.clear_eye_presented();
  const render::GpuSceneRecording& recording = *frame.recording;
  // A stereo scene that is already submitted is reused; the short-circuit skips the second
  // submission.
  if (!road.stereo_scene_submitted() &&
      !road.submit_stereo_scene(recording, frame.sizes.width, frame.sizes.height)) {
    return "scene submission";
  }
  // A stereo scene whose sample count differs from the mono scene's is submitted again. With 4
  // samples against 0 it is resubmitted and then resolved; with 0 on both sides this step and the
  // palette resolve are skipped.
  const uint32_t samples = road.scene_msaa_samples();
  if (samples != road.stereo_msaa_samples() &&
      !road.submit_stereo_scene(recording, frame.sizes.width, frame.sizes.height)) {
    return "MSAA sample-count submission";
  }
  if (samples != 0) {
    if (!road.resolve_stereo_msaa_palette(frame.frame.palette)) return "MSAA palette resolve";
    if (switches.result || frame.trace_msaa) {
      diagnostics::write_line("stereo-msaa: samples=" + std::to_string(samples) +
                              " late-palette=1");
    }
  }
  // An empty text is the success value, so each failure above must return a non-empty one.
  return {};
}

}  // namespace

// The checks dereference the recording, so the frame must have one; present_resident_frame tests
// this before calling.
bool present_stereo_pair(GpuSceneRoad& road, const ResidentFrame& frame,
                         const StereoSwitches& switches) {
  const std::string_view blocker = stereo_pair_blocker(road, frame, switches);
  if (!blocker.empty()) {
    road.report_stereo_failure(blocker, switches.result);
  } else if (road.present_stereo({.frame = frame.frame,
                                  .recording = frame.recording,
                                  .mode = frame.sizes.stereo_output,
                                  .duplicate_fog = switches.duplicate_fog,
                                  .fail_after_left = switches.fail_after_left,
                                  .result = switches.result,
                                  .reticle_depth = switches.reticle_depth})) {
    return true;
  }
  // The window reported its own failures; either way the mono frame starts clean.
  road.roll_back_stereo_history();
  return false;
}

// The frame is taken by value so that the resubmit flag can be set on a copy, while the pointers
// inside it still reach the caller's data.
bool present_resident_frame(GpuSceneRoad& road, ResidentFrame frame, const StereoSwitches& switches,
                            const MonoShadowRerun& rerun_shadows) {
  const bool stereo = frame.recording != nullptr && frame.sizes.stereo_output != 0;
  if (stereo) {
    if (present_stereo_pair(road, frame, switches)) return true;
    // The stereo attempt may have left its own submission behind, so the scene goes in again at
    // the same raster size with stereo output 0.
    const bool resubmitted = road.submit_scene(*frame.recording, {.width = frame.sizes.width,
                                                                  .height = frame.sizes.height,
                                                                  .stereo_output = 0,
                                                                  .canvas_width = 0,
                                                                  .canvas_height = 0,
                                                                  .canvas_scale = 1,
                                                                  .layer_scale = 1});
    // A failed resubmission does not end the frame here. The flag travels with it to
    // present_native, whose result is the one returned.
    frame.frame.mono_resubmit_failed = !resubmitted;
    if (rerun_shadows) rerun_shadows();
  }
  return road.present_native(frame.frame);
}

// The run must already hold its game, frame preparation, resources, scenery stage and composer, as
// they are dereferenced without a test; the ray window may be absent.
bool present_scene_frame(ProcessState& process, RunState& run, GpuSceneRoad& road,
                         PresentationEffects& effects) {
  const simulation::GameSimulation& game = *run.game;
  const FrameValues& values = run.frame_preparation->values();
  FrameResources& resources = *run.frame_resources;
  SceneryStage& scenery = *run.scenery_stage;
  const bool recorded = values.gpu.gpu_recording;
  const uint8_t output = game.stereo_output;
  // The same condition that leads to the stereo road later, so eye shadows are fetched only for
  // frames that will try it.
  if (recorded && output != 0) {
    const SceneryStage::EyeShadows eyes = scenery.eye_shadows();
    effects.eye_shadow_masks = eyes.masks;
    effects.eye_shadow_owners = eyes.owners;
    process.window->settings().stereo_reticle_depth = game.stereo_reticle_depth;
  }
  // After a stereo fall-back the mono frame needs a mono mask of its own.
  const MonoShadowRerun rerun = [&] {
    // The rerun is skipped only when the frame has no stereo shadows, no GPU mask and no shadow
    // triangles; one of the three is enough to need it.
    const ShadowFrame& shadows = scenery.shadows();
    if (!shadows.stereo_shadows() && !shadows.gpu_mask() && shadows.scene().triangles.empty()) {
      return;
    }
    const bool resident = run.composer->scene_resident();
    // The native-frame mark is set just for the shadow pass and put back to false right after it.
    if (run.ray_window) run.ray_window->set_native_frame(resident);
    scenery.select_shadow_pass(resources, resident, true);
    if (run.ray_window) run.ray_window->set_native_frame(false);
    // The mask pointer is cleared before its owner is released, and both before the stage fills
    // the effects again, so nothing from the stereo attempt lingers.
    effects.shadow_mask = nullptr;
    effects.shadow_owner.reset();
    scenery.present_into(effects);
  };
  // The effects given here are the same object the rerun changes. A null recording sends the frame
  // straight to the mono road, whatever the output mode.
  const ResidentFrame frame{.frame = {.canvas = &run.frame_preparation->frame(),
                                      .palette = run.composer->palette(),
                                      .circle = &values.circle,
                                      .effects = &effects,
                                      .commands = &resources.recordings.scene_raster(),
                                      .layer_scale = resources.scene_layer.scale,
                                      .host_ink = &run.composer->host_ink_settings(),
                                      .mono_resubmit_failed = false},
                            .recording = recorded ? &resources.recordings.scene() : nullptr,
                            .sizes = {.width = resources.scene_layer.width,
                                      .height = resources.scene_layer.height,
                                      .stereo_output = output},
                            .trace_msaa = diagnostics::environment_switch("ZORVANE_TRACE_MSAA")};
  return present_resident_frame(road, frame, process.test.stereo, rerun);
}

}  // namespace zorvane::app
