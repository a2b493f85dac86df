// Window::submit_scene and its companions: a frame's recorded scene rendered resident on the GPU,
// with the frame's TAA jitter, FSR1 reduced size and MSAA request decided around the render.
#include <SDL3/SDL.h>

#include <string>
#include <variant>

#include "app/window/anti_aliasing_choices.h"
#include "app/window/render_jitter.h"
#include "app/window/temporal_world_choices.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

bool submission_has_model(std::span<const render::GpuDrawRecord> draws) {
  return std::any_of(draws.begin(), draws.end(), [](const render::GpuDrawRecord& record) {
    return std::holds_alternative<render::GpuModelDraw>(record);
  });
}

// The MSAA request of a scene: the samples are kept and resolved with the frame's palette later
// (resolve_msaa_palette), so the scene resolves them through opaque black.
struct SubmissionMsaa {
  std::array<render::Rgba8, 256> palette = render::GpuEffectSettings::opaque_black();
  render::GpuScene::MsaaSettings settings{};
};

// Null stands for no MSAA. Otherwise the pointer aims into the caller's `msaa`, which therefore
// has to live until the render call that takes the settings has returned.
const render::GpuScene::MsaaSettings* submission_msaa(SubmissionMsaa& msaa, uint32_t samples) {
  if (samples == 0) return nullptr;
  msaa.settings = {.samples = samples, .palette = msaa.palette, .retain_samples = true};
  return &msaa.settings;
}

// The scene's draws with their models' previous poses when the frame carries temporal inputs
// (kept in the road for the history after presentation); the recording's own draws otherwise.
std::span<const render::GpuDrawRecord> draws_with_motion(NativeRoad& road,
                                                         const render::GpuSceneRecording& recording,
                                                         uint32_t width, uint32_t height) {
  const TemporalFrameInputs& inputs = road.temporal_inputs;
  if (!inputs.enabled) return recording.draws;
  // The frame's key and layer size go into the road before prepare, which is handed them with the
  // draws. Without temporal inputs the function has already returned, and motion_frame and
  // scene_draws keep what an earlier frame put there.
  road.motion_frame = {.sequence = inputs.frame_number,
                       .stream = inputs.history_key,
                       .width = width,
                       .height = height};
  road.scene_draws = road.motion_history.prepare(recording.draws, road.motion_frame);
  return road.scene_draws;
}

}  // namespace

// The values stay until the next call. Both the mono and the stereo submission read them, so a
// frame's inputs have to be set before its scene is submitted.
void Window::set_temporal_inputs(bool enabled, uint64_t frame_number, uint64_t history_key) {
  impl_->native.temporal_inputs = {enabled, frame_number, history_key};
}

uint32_t Window::scene_msaa_samples() const {
  const PresentationSettings& s = impl_->settings;
  const bool native = native_gpu_enabled();
  const bool fsr1 = fsr1_active(s.fsr1_mode, native);
  if (diagnostics::environment_switch("ZORVANE_TRACE_MSAA")) {
    diagnostics::write_line("stereo-msaa-request: type=" + std::to_string(s.anti_aliasing_type) +
                            " quality=" + std::to_string(s.anti_aliasing_quality) +
                            " fsr=" + (fsr1 ? "1" : "0") + " dlss=0");
  }
  // The app:: qualifier reaches the free function; the bare name would find this member, which
  // takes no arguments.
  return app::scene_msaa_samples(s.anti_aliasing_type, s.anti_aliasing_quality, fsr1);
}

// Renders both eyes from one recording. Success replaces the whole submission and the ray scenes;
// failure returns false and leaves the ray scenes alone, so that submit_scene can go on to draw a
// single view. The recording is kept by address and has to outlive the submission's use of it.
bool Window::submit_stereo_scene(const render::GpuSceneRecording& recording, uint32_t width,
                                 uint32_t height, double separation, double convergence) {
  Impl& w = *impl_;
  NativeRoad& road = w.native;
  if (!native_gpu_enabled()) return false;
  // SDL batches its draw calls, so what is queued so far is issued before the scene's own GPU
  // work.
  SDL_FlushRenderer(w.renderer);
  const std::span<const render::GpuDrawRecord> draws =
      draws_with_motion(road, recording, width, height);
  const TemporalFrameInputs& inputs = road.temporal_inputs;
  SubmissionMsaa msaa;
  // The eyes bin the recording's shared batches once for both (the parallel way); the stored
  // batches are the recording's own, which the driver keeps for this frame only.
  auto& batches = const_cast<render::GpuSceneRecording&>(recording).batches;
  const bool rendered =
      w.stereo.scene.render_resident(effect_device(), width, height, draws, separation, convergence,
                                     submission_msaa(msaa, scene_msaa_samples()), &batches);
  if (rendered) {
    // A stereo scene is never reduced, jittered or given MSAA by the mono road's rules.
    road.submission = {.recording = &recording, .stereo = true, .temporal = inputs.enabled};
    // The eyes' shadows and reflections trace what each eye left resident.
    w.submitted_ray_scenes = {.stereo = true,
                              .stereo_frame_valid = true,
                              .main = {},
                              .eyes = {w.stereo.scene.left_eye().ray_geometry_output(),
                                       w.stereo.scene.right_eye().ray_geometry_output()}};
  } else {
    // Only the temporal mark is dropped; the other submission fields stay as the caller left them.
    road.submission.temporal = false;
  }
  return rendered;
}

// Tries the stereo road first when asked, then settles draws, render size, temporal size, jitter
// and samples in that order, since each may depend on the ones before, and renders once. A false
// return means that no scene is resident for this frame. The submission keeps the recording's
// address, so the recording has to outlive its use.
bool Window::submit_scene(const render::GpuSceneRecording& recording, uint32_t width,
                          uint32_t height, uint8_t stereo, uint32_t canvas_width,
                          uint32_t canvas_height, uint32_t canvas_scale, uint32_t layer_scale) {
  Impl& w = *impl_;
  NativeRoad& road = w.native;
  // Cleared before the first return, so a declined frame leaves no recording, size or jitter of
  // the previous one behind.
  road.submission = {};
  // Shadows and reflections trace only what this submission leaves resident.
  w.submitted_ray_scenes = {};
  if (!native_gpu_enabled()) return false;
  SDL_FlushRenderer(w.renderer);

  // If the eyes cannot be rendered, control falls through to a single view of the same recording.
  // That view still counts as stereo for the rules below: `mono` is false, so it gets no previous
  // poses, no MSAA and no temporal mark.
  if (stereo != 0) {
    if (submit_stereo_scene(recording, width, height, w.settings.stereo_separation,
                            w.settings.stereo_convergence)) {
      road.submission.recording = &recording;
      road.submission.stereo = true;
      return true;
    }
  }
  // Set ahead of the render and kept if it fails: the failure branch clears the sizes, jitter and
  // temporal mark, but not the recording.
  road.submission.recording = &recording;
  const bool mono = stereo == 0;
  std::span<const render::GpuDrawRecord> draws =
      mono ? draws_with_motion(road, recording, width, height) : recording.draws;
  const TemporalFrameInputs& inputs = road.temporal_inputs;

  // FSR1 and TAA reproject with the world camera of the list's model draws.
  const ReferenceCamera camera = reference_camera(draws);
  const PresentationSettings& s = w.settings;
  const bool native = true;
  const SceneSubmissionFrame frame{.paused = s.game_paused,
                                   .stereo = !mono,
                                   .layer_scale = layer_scale,
                                   .canvas_width = canvas_width,
                                   .canvas_height = canvas_height,
                                   .temporal_inputs = inputs.enabled,
                                   .reference_camera = camera.present,
                                   .consistent = camera.consistent};
  uint32_t render_width = width;
  uint32_t render_height = height;
  // Owns the resized records. `draws` is pointed at them below, so they have to be declared out
  // here to live until the render call.
  std::optional<std::vector<render::GpuDrawRecord>> reduced;
  if (const std::optional<render::Fsr1Extent> canvas =
          fsr1_reduced_canvas(frame, s.fsr1_mode, native)) {
    // When the draws cannot be resized, the frame keeps its full size and the submission records
    // no upscaling.
    reduced = render::resize_scene_raster(draws, width, height);
    if (reduced) {
      draws = *reduced;
      const render::Fsr1Extent size =
          fsr1_render_size(width, height, *canvas, canvas_width, canvas_height);
      render_width = size.width;
      render_height = size.height;
      // The full layer size is what the reduced render has to be brought back to; the temporal
      // size is the reduced canvas, not the window's.
      road.submission.upscale_region = {width, height};
      road.submission.temporal_size = {canvas->width, canvas->height};
    }
  }
  const bool fsr1 = fsr1_active(s.fsr1_mode, native);
  const bool taa = taa_requested(diagnostics::environment_switch("ZORVANE_TEST_TAA"),
                                 s.anti_aliasing_type, s.anti_aliasing_quality);
  // Has to come before render_jitter, which divides by the temporal size set here. Where TAA does
  // not apply, the jitter stays at its cleared value.
  if (taa_jitter_applies(frame, taa, native, fsr1)) {
    road.submission.temporal_size = {canvas_width, canvas_height};
    road.submission.jitter = taa_jitter(inputs.frame_number);
  }
  // With render and layer width 1280, canvas and temporal width 640, layer scale 2 and canvas
  // scale 1, a canvas jitter of 0.25 becomes 1280 x 0.25 x 640 x 2 / (1280 x 640) = 0.5 rendered
  // pixels.
  const std::array<float, 2> jitter =
      render_jitter(road.submission.jitter, {.render_width = render_width,
                                             .render_height = render_height,
                                             .width = width,
                                             .height = height,
                                             .canvas_width = canvas_width,
                                             .canvas_height = canvas_height,
                                             .temporal_width = road.submission.temporal_size[0],
                                             .temporal_height = road.submission.temporal_size[1],
                                             .layer_scale = layer_scale,
                                             .canvas_scale = canvas_scale});
  SubmissionMsaa msaa;
  // The FSR1 flag comes from the mode, not from whether this frame's draws were really resized.
  // Zero samples become null settings in submission_msaa.
  const uint32_t samples =
      mono ? app::scene_msaa_samples(s.anti_aliasing_type, s.anti_aliasing_quality, fsr1) : 0;

  const bool rendered =
      road.main_scene.render_resident(effect_device(), render_width, render_height, draws, jitter,
                                      submission_msaa(msaa, samples), nullptr);
  if (rendered) {
    // Published only after success; otherwise the record cleared at the top stands and the ray
    // passes find no casters.
    w.submitted_ray_scenes.main = road.main_scene.ray_geometry_output();
    // The single view that stands in for a failed stereo frame was drawn from the recording's own
    // draws, without previous poses, so it may not count as temporal.
    road.submission.temporal = mono && inputs.enabled;
    if (!road.model_batch_reported && submission_has_model(draws)) {
      diagnostics::write_line("native-geometry: GPU model batch resident");
      road.model_batch_reported = true;
    }
  } else {
    // Nothing was rendered at the reduced size or with the jitter, so neither may stay in the
    // submission.
    road.submission.temporal = false;
    road.submission.upscale_region = {};
    road.submission.temporal_size = {};
    road.submission.jitter = {};
    // Reported once per road, as a scene that keeps failing would otherwise write this line every
    // frame.
    if (!road.submission_failure_reported) {
      diagnostics::write_line("native-geometry: " + road.main_scene.status() +
                              "; replaying complete frame");
      road.submission_failure_reported = true;
    }
  }
  return rendered;
}

}  // namespace zorvane::app
