// The affine map from this frame's camera to the previous frame's camera, with which the
// temporal anti-aliasing predicts where a pixel was one frame ago.
#pragma once

#include <array>

namespace zorvane::render {

struct TemporalCamera {
  double x = 0;  // position in the 16-bit world, not wrapped
  double y = 0;
  double z = 0;
  std::array<double, 9> matrix{};  // row-major, view-space vectors to world vectors
};

struct TemporalCameraMapping {
  // Column-major 4 x 4: a current view-space point to the previous camera's view space. Its
  // third row (values 2, 6, 10, 14) gives the previous view depth.
  std::array<float, 16> values{};
  bool valid = false;
};

// Invalid for non-finite input, a singular current orientation or a result that does not fit
// single precision; the caller then discards its temporal history.
TemporalCameraMapping temporal_camera_mapping(const TemporalCamera& current,
                                              const TemporalCamera& previous);

}  // namespace zorvane::render
