// Q15 rotation matrices the camera and pose tests build on.
#pragma once

#include "simulation/math/fixed_point.h"

namespace zorvane::testing {

inline constexpr simulation::MatrixQ15 kIdentityQ15 = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};

}  // namespace zorvane::testing
