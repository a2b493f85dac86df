// The test-run lines of the frame's world effects: the scene effects and their points, the depth
// focus, the interpolated window wipe, the CPU reflections and the camera response's pose. Each
// switch is read once; each line is formatted by a function of plain values, so its text can be
// checked on its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/driver/frame/gpu_trace_switch.h"
#include "diagnostics/trace.h"
#include "render/post/scene_fx_frame.h"
#include "render/presentation/camera_response.h"
#include "simulation/game/renderer_readouts.h"

namespace zorvane::app {

inline diagnostics::EnvironmentSwitch kTraceSceneFx{"ZORVANE_TRACE_SCENE_FX"};
inline diagnostics::EnvironmentSwitch kTraceSceneFxPoints{"ZORVANE_TRACE_SCENE_FX_POINTS"};

// What the effect lines need to know of the run and the frame.
struct EffectTraceFrame {
  bool test_run = false;
  uint64_t frame_number = 0;          // presented frames before this one
  bool last_frame = false;            // the test run's frame limit ends the run after this frame
  bool scramble_wipe = false;         // ZORVANE_TEST_SCRAMBLE_WIPE
  std::optional<double> camera_bank;  // ZORVANE_TEST_CAMERA_BANK
};

// "scene-fx: rings=.. lights=.. ..." with the projected items counted by type 0 to 8.
std::string scene_fx_line(const render::SceneFxFrame& frame);
// One "scene-fx-point: type=.. x=.. y=.. radius=.. strength=.. depth=.." for item `i`.
std::string scene_fx_point_line(const render::SceneFxFrame& frame, uint32_t i);
std::string depth_fx_line(uint32_t modes, double focus);
std::string wipe_frame_line(uint64_t frame_number, double alpha,
                            const simulation::WindowWipeState& wipe);
std::string reflection_scene_line(uint32_t quality, size_t triangles);
std::string camera_response_pose_line(const render::CameraResponsePose& pose, uint32_t health,
                                      uint64_t shots);

// The camera bank a test asks for: a roll of v radians, at most 0.024 either way.
render::CameraResponsePose camera_bank_pose(double bank);

}  // namespace zorvane::app
