// On-screen polygon corners for the tests of the clipper and the span fills.
#pragma once

#include "render/software/screen_clip.h"

namespace zorvane::testing {

// A corner in front of the camera at screen (x, y) with texture coordinates (u, v).
inline render::RasterVertex corner(double x, double y, double u = 0, double v = 0) {
  render::RasterVertex p;
  p.x = x, p.y = y, p.u = u, p.v = v, p.in_front = true;
  return p;
}

}  // namespace zorvane::testing
