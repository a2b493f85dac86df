/*
 * Hands each scene point the position its item had in the stored frame, found by key. Within one
 * frame, prepare() has to run before store(), since store() overwrites the points and stamp that
 * prepare() compares with.
 */
#include "render/motion/scene_motion_history.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render {
namespace {

bool usable(const SceneMotionPoint& point) {
  return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.depth) &&
         point.depth > 0;
}

}  // namespace

std::vector<SceneMotionSample> SceneMotionHistory::prepare(std::span<const SceneMotionPoint> points,
                                                           const MotionFrame& stamp) const {
  // Samples start in their default state, and a point that fails a test below keeps it, so the
  // result lines up index by index with points.
  std::vector<SceneMotionSample> samples(points.size());
  if (stamp.width == 0 || stamp.height == 0 || stamp.cut || !consecutive(valid_, stored_, stamp)) {
    return samples;
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const SceneMotionPoint& point = points[i];
    if (!point.valid || !usable(point)) continue;
    const auto same_key = [&point](const SceneMotionPoint& other) {
      return other.valid && other.key == point.key;
    };
    // The point counts itself, so 1 means no other valid point shares its key; the stored frame
    // needs exactly one match as well.
    const auto now = std::count_if(points.begin(), points.end(), same_key);
    const auto before = std::count_if(points_.begin(), points_.end(), same_key);
    if (now != 1 || before != 1) continue;
    const SceneMotionPoint& stored = *std::find_if(points_.begin(), points_.end(), same_key);
    if (!usable(stored)) continue;
    samples[i] = {stored.x, stored.y, stored.depth, true};
  }
  return samples;
}

void SceneMotionHistory::store(std::span<const SceneMotionPoint> points, const MotionFrame& stamp) {
  points_.assign(points.begin(), points.end());
  stored_ = stamp;
  valid_ = true;
}

void SceneMotionHistory::clear() {
  points_.clear();
  stored_ = {};
  valid_ = false;
}

}  // namespace zorvane::render
