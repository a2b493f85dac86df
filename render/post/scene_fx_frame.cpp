/*
 * Shifts a frame's effects sideways for one stereo eye, and sorts a frame's items into lights and
 * the rest. Both jobs read the item count from the float camera[3] through the same checked
 * conversion, so an unusable count touches no item. Items, motion points and motion samples share
 * one index and are kept in step.
 */
#include "render/post/scene_fx_frame.h"

#include <cmath>
#include <limits>

namespace zorvane::render {
namespace {

constexpr float kLightType = 1.0F;

// A count field that is a whole number from 0 to 48, as an integer; -1 otherwise.
int item_count(float field) {
  // The negated range test also turns NaN away, since comparisons with NaN are false.
  if (!(field >= 0 && field <= static_cast<float>(SceneFxFrame::kMaxItems)) ||
      field != std::floor(field)) {
    return -1;
  }
  return static_cast<int>(field);
}

bool usable_position(float x, float y, float depth) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(depth) && depth > 0;
}

// A double that stays finite once stored in single precision.
bool finite_as_float(double value) {
  return std::isfinite(value) && std::abs(value) <= std::numeric_limits<float>::max();
}

}  // namespace

void SceneFxFrame::eye(float eye_offset, float convergence) {
  const float focal = camera[2];
  // With focal 256, offset 2 and convergence 512, shift is 512: the vanishing point moves by +1
  // pixel, an item at depth 512 by 0 and one at depth 256 by -1.
  const double shift = static_cast<double>(focal) * eye_offset;
  const double at_convergence = 1.0 / convergence;
  camera[0] = static_cast<float>(camera[0] + shift * at_convergence);

  const bool shiftable = std::isfinite(eye_offset) && std::isfinite(focal) && focal > 0 &&
                         std::isfinite(convergence) && convergence > 0;
  // An unusable count shifts nothing rather than reading past the items.
  const int count = item_count(camera[3]);
  for (int i = 0; i < count; ++i) {
    auto& [position, kind, extra] = items[i];
    SceneMotionPoint& point = motion_points[i];
    SceneMotionSample& sample = motion_samples[i];

    // Tests the motion point as it stood before this call; the lines below overwrite it with the
    // item's shifted position.
    const bool point_shifts =
        shiftable && point.valid && usable_position(point.x, point.y, point.depth) &&
        finite_as_float(point.x + (at_convergence - 1.0 / point.depth) * shift);
    if (!point_shifts) {
      sample = {};
    } else if (sample.known) {
      const double x = sample.x + (at_convergence - 1.0 / sample.depth) * shift;
      if (usable_position(sample.x, sample.y, sample.depth) && finite_as_float(x)) {
        sample.x = static_cast<float>(x);
      } else {
        sample = {};
      }
    }

    const float depth = kind[1];
    position[0] = static_cast<float>(position[0] + (at_convergence - 1.0 / depth) * shift);
    point.x = position[0];
    point.y = position[1];
    point.depth = depth;
    // A light's first extra value is a view-space x, so it moves by the eye offset itself, not by
    // pixels.
    if (kind[0] == kLightType) extra[0] -= eye_offset;
  }
}

bool split_scene_exposure(const SceneFxFrame& input, SceneFxFrame& lights,
                          SceneFxFrame& particles) {
  const int count = item_count(input.camera[3]);
  if (count < 0 || &lights == &particles) return false;

  // Built aside so that a bad type halfway leaves both outputs untouched, and so that `input` may
  // also be one of them.
  SceneFxFrame split[2];
  for (SceneFxFrame& frame : split) {
    frame.camera = input.camera;
    frame.camera[3] = 0;
  }
  for (int i = 0; i < count; ++i) {
    const float type = input.items[i][1][0];
    if (!(type >= 1 && type <= 7) || type != std::floor(type)) return false;
    SceneFxFrame& target = split[type == kLightType ? 0 : 1];
    // The target's own count doubles as its next free slot; whole numbers this small are exact in
    // a float.
    const auto slot = static_cast<size_t>(target.camera[3]);
    target.items[slot] = input.items[i];
    target.motion_points[slot] = input.motion_points[i];
    target.motion_samples[slot] = input.motion_samples[i];
    target.camera[3] += 1;
  }
  lights = split[0];
  particles = split[1];
  return true;
}

}  // namespace zorvane::render
