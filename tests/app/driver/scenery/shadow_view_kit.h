// The ray set-up the shadow tests share: a level camera 40 units above the ground, drawing a
// 64 x 48 scene layer at scale 2.
#pragma once

#include "app/driver/scenery/shadow_frame.h"

namespace zorvane::testing {

inline constexpr simulation::MatrixQ15 kLevelView{32767, 0, 0, 0, 32767, 0, 0, 0, 32767};

inline app::ShadowRayInputs level_ray_view() {
  return {.eye = {0, -40, 0},
          .view = kLevelView,
          .ground = 0,
          .layer_width = 64,
          .layer_height = 48,
          .scale = 2,
          .vanish = {32, 24}};
}

}  // namespace zorvane::testing
