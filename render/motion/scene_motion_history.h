// The screen positions of the last frame's scene-effect items, paired with this frame's items by
// their motion key so that the motion blur can streak sparks, debris and lights.
#pragma once

#include <span>
#include <vector>

#include "render/motion/motion_frame.h"
#include "render/post/scene_fx_frame.h"

namespace zorvane::render {

class SceneMotionHistory {
 public:
  // One sample per point: the stored position of the one stored item with the point's key, when
  // the point's key is unique in both frames and `stamp` follows the stored frame uncut.
  std::vector<SceneMotionSample> prepare(std::span<const SceneMotionPoint> points,
                                         const MotionFrame& stamp) const;

  // Keeps a presented frame's points for the next frame.
  void store(std::span<const SceneMotionPoint> points, const MotionFrame& stamp);
  void clear();

 private:
  std::vector<SceneMotionPoint> points_;
  MotionFrame stored_{};
  bool valid_ = false;
};

}  // namespace zorvane::render
