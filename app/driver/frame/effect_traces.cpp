/*
 * Formats trace lines for the frame's effects and limits the test camera's bank. The formatters
 * write nothing themselves: each builds its text from the values passed in and returns it without
 * a line break. The scene-effect summary counts items by type, and a separate line describes a
 * single item.
 */
#include "app/driver/frame/effect_traces.h"

#include <algorithm>
#include <sstream>

namespace zorvane::app {
namespace {

constexpr double kLargestBank = 0.024;
// The position in this list is the type number, and the list's length sets how many types are
// counted, so the order must match the types stored in the items.
constexpr std::array<const char*, 9> kTypeLabels = {"rings", "lights", "exhaust", "snow", "rain",
                                                    "ash",   "sparks", "debris",  "heat"};

uint32_t item_count(const render::SceneFxFrame& frame) {
  // The item count travels as a float in the fourth camera value; negatives become 0 and fractions
  // are dropped before the cap at kMaxItems.
  const auto count = static_cast<uint32_t>(std::max(frame.camera[3], 0.0f));
  return std::min<uint32_t>(count, render::SceneFxFrame::kMaxItems);
}

}  // namespace

std::string scene_fx_line(const render::SceneFxFrame& frame) {
  std::array<uint32_t, kTypeLabels.size()> counts{};
  for (uint32_t i = 0; i < item_count(frame); ++i) {
    const float type = frame.items[i][1][0];
    // The range is checked before the cast because the type indexes the array; types outside the
    // list are left out of the summary.
    if (type >= 0 && type < static_cast<float>(counts.size())) ++counts[static_cast<size_t>(type)];
  }
  std::ostringstream line;
  line << "scene-fx:";
  for (size_t type = 0; type < counts.size(); ++type) {
    line << ' ' << kTypeLabels[type] << '=' << counts[type];
  }
  return line.str();
}

std::string scene_fx_point_line(const render::SceneFxFrame& frame, uint32_t i) {
  // The index is not checked against the item count, so the caller must pass one within the array.
  const auto& rows = frame.items[i];
  std::ostringstream line;
  line << "scene-fx-point: type=" << static_cast<int>(rows[1][0]) << " x=" << rows[0][0]
       << " y=" << rows[0][1] << " radius=" << rows[0][2] << " strength=" << rows[0][3]
       << " depth=" << rows[1][1];
  return line.str();
}

std::string depth_fx_line(uint32_t modes, double focus) {
  std::ostringstream line;
  line << "depth-fx: modes=" << modes << " focus=" << focus;
  return line.str();
}

std::string wipe_frame_line(uint64_t frame_number, double alpha,
                            const simulation::WindowWipeState& wipe) {
  std::ostringstream line;
  // The frame number counts frames already presented, so the first frame prints as 1.
  line << "wipe-frame: " << frame_number + 1 << " alpha=" << alpha
       << " active=" << (wipe.active ? 1 : 0) << " horizontal=" << (wipe.band_valid ? 1 : 0)
       << " top=" << wipe.band_top << " bottom=" << wipe.band_bottom;
  return line.str();
}

std::string reflection_scene_line(uint32_t quality, size_t triangles) {
  std::ostringstream line;
  line << "reflection-scene: CPU single bounce, quality=" << quality << " triangles=" << triangles;
  return line.str();
}

std::string camera_response_pose_line(const render::CameraResponsePose& pose, uint32_t health,
                                      uint64_t shots) {
  std::ostringstream line;
  line << "camera-response-pose: " << pose.x << ',' << pose.y << ',' << pose.z
       << " health=" << health << " bank=0 shot=" << shots;
  return line.str();
}

render::CameraResponsePose camera_bank_pose(double bank) {
  // Only z, the roll, is set: a bank of 0.1 becomes 0.024 and -0.1 becomes -0.024.
  return {.x = 0, .y = 0, .z = std::clamp(bank, -kLargestBank, kLargestBank)};
}

}  // namespace zorvane::app
