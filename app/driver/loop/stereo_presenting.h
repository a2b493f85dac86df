// The stereo road of a frame whose scene stayed on the GPU: the checks before the window is asked
// for a stereo pair (the injected failure, the SR display, the stereo scene's submission, its
// MSAA samples and palette), the pair itself, and the mono road the frame takes when any of it
// fails. A stereo failure is never fatal: it is reported, the window's motion histories are
// rolled back and the same frame is shown mono; the next frame tries stereo again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/driver/frame/gpu_scene_road.h"

namespace zorvane::app {

// The stereo switches of a test run (all off outside one).
struct StereoSwitches {
  bool fail_present = false;     // ZORVANE_TEST_FAIL_STEREO_PRESENT
  bool result = false;           // ZORVANE_TEST_STEREO_RESULT: the road's result lines
  bool duplicate_fog = false;    // ZORVANE_TEST_STEREO_DUPLICATE_FOG_SCENES is exactly "1"
  bool shadow_download = false;  // ZORVANE_TEST_STEREO_SHADOW_DOWNLOAD
  bool fail_after_left = false;  // ZORVANE_TEST_FAIL_STEREO_AFTER_LEFT
  // ZORVANE_TEST_STEREO_RETICLE_DEPTH: the crosshair depth's text, replacing the setting.
  std::optional<std::string> reticle_depth;
  bool operator==(const StereoSwitches&) const = default;
};

// A resident frame as the GPU roads take it.
struct ResidentFrame {
  NativeFrame frame;
  const render::GpuSceneRecording* recording = nullptr;  // null: the frame was not recorded
  SceneSubmission sizes;    // the scene layer's raster size; STEREO_OUTPUT
  bool trace_msaa = false;  // ZORVANE_TRACE_MSAA
};

// The stereo road: true when the frame was shown as a stereo pair. False after the failure was
// reported and the motion histories rolled back.
bool present_stereo_pair(GpuSceneRoad& road, const ResidentFrame& frame,
                         const StereoSwitches& switches);

// What the mono road needs after a stereo fall-back: the frame's shadow request run again for a
// mono mask, and the request's shadow members refreshed (`frame.frame.effects` points at them).
using MonoShadowRerun = std::function<void()>;

// A resident frame shown as a stereo pair when STEREO_OUTPUT asks for one and the scene was
// recorded, else, and after a stereo failure, mono through present_native (the mono scene
// submitted again and the shadows run again first after a failure). True when the frame was
// presented on a GPU road.
bool present_resident_frame(GpuSceneRoad& road, ResidentFrame frame, const StereoSwitches& switches,
                            const MonoShadowRerun& rerun_shadows);

struct ProcessState;
struct RunState;
struct PresentationEffects;

// The frame loop's GPU roads for a composed frame whose scene stayed on the GPU: the frame's
// stereo eyes' shadows and crosshair depth handed on, then present_resident_frame with the run's
// stereo switches; the mono shadow request runs again after a stereo failure.
bool present_scene_frame(ProcessState& process, RunState& run, GpuSceneRoad& road,
                         PresentationEffects& effects);

}  // namespace zorvane::app
