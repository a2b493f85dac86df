// Per-pixel motion of a composed frame, as the compositor reads it back for the motion blur.
#pragma once

namespace zorvane::render {

struct MotionBlurGuide {
  float motion_x = 0;  // pixels over the measured interval
  float motion_y = 0;
  float depth = 0;
  bool has_motion = false;
  bool blurrable = false;  // the pixel's layer may be blurred
};

}  // namespace zorvane::render
