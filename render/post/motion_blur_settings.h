// One motion-blur request, shared by the CPU reconstruction and the GPU motion blur.
#pragma once

#include <cstdint>

namespace zorvane::render {

struct MotionBlurSettings {
  double interval = 0;        // seconds between the previous and the current frame; (0, 0.25] blurs
  double shutter = 0;         // exposure, seconds
  float radius = 0;           // pixels, 0 to 128; motion is shortened to twice the radius
  float depth_tolerance = 0;  // relative
  uint32_t samples = 0;       // 1 to 65
  bool bypass = false;        // no blur this frame
};

}  // namespace zorvane::render
