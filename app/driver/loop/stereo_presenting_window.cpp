/*
 * Connects the stereo road's calls to the window. Most methods forward to the window and return
 * its answer unchanged. Two do more: submitting a scene adds the eye settings, and presenting a
 * pair unpacks the frame's pointers into the window's arguments.
 */
#include "app/driver/loop/stereo_presenting_window.h"

#include "app/window/window.h"

namespace zorvane::app {

bool WindowStereoRoad::stereo_scene_submitted() const {
  return window_.stereo_scene_submitted();
}

bool WindowStereoRoad::submit_stereo_scene(const render::GpuSceneRecording& recording,
                                           uint32_t width, uint32_t height) {
  // The separation and convergence are read at each submission, so a resubmitted scene takes the
  // values the settings hold at that moment.
  const PresentationSettings& settings = window_.settings();
  return window_.submit_stereo_scene(recording, width, height, settings.stereo_separation,
                                     settings.stereo_convergence);
}

uint32_t WindowStereoRoad::scene_msaa_samples() const {
  return window_.scene_msaa_samples();
}

uint32_t WindowStereoRoad::stereo_msaa_samples() const {
  return window_.stereo_msaa_samples();
}

bool WindowStereoRoad::resolve_stereo_msaa_palette(std::span<const render::Rgba8> palette) {
  return window_.resolve_stereo_msaa_palette(palette);
}

bool WindowStereoRoad::sr_platform_ready() {
  return window_.sr_platform_ready();
}

void WindowStereoRoad::clear_eye_presented() {
  window_.clear_eye_presented();
}

// The recording, canvas, circle, effects, commands and host ink are dereferenced without a test,
// so the caller must fill them all. The palette is passed on as it is, and the test switches
// travel together in the last argument.
bool WindowStereoRoad::present_stereo(const StereoFrame& stereo) {
  const NativeFrame& frame = stereo.frame;
  return window_.present_stereo(*stereo.recording, *frame.canvas, frame.palette, *frame.circle,
                                *frame.effects, *frame.commands, frame.layer_scale, *frame.host_ink,
                                stereo.mode,
                                {.duplicate_fog = stereo.duplicate_fog,
                                 .fail_after_left = stereo.fail_after_left,
                                 .result = stereo.result,
                                 .reticle_depth = stereo.reticle_depth});
}

void WindowStereoRoad::report_stereo_failure(std::string_view text, bool result) {
  window_.report_stereo_failure(text, result);
}

void WindowStereoRoad::roll_back_stereo_history() {
  window_.roll_back_stereo_history();
}

}  // namespace zorvane::app
