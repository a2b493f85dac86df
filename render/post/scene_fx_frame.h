// The frame's scene effects in screen space: lights, rings, trails and particles that the CPU
// and GPU effect passes read. The record is copied unchanged into GPU uniform buffers, so its
// layout is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::render {

// One moving effect item across frames.
struct SceneMotionPoint {
  std::array<uint64_t, 4> key{};  // producing kind, serial, 0, 0; all zero = no identity
  float x = 0;
  float y = 0;
  float depth = 0;
  bool valid = false;  // the key is not all zero
};

// Where the item was on screen in the previous frame.
struct SceneMotionSample {
  float x = 0;
  float y = 0;
  float depth = 0;
  bool known = false;
};

struct SceneFxFrame {
  static constexpr size_t kMaxItems = 48;
  using Row = std::array<float, 4>;

  // Vanishing point x, y, focal length (output pixels) and the item count as a whole number.
  Row camera{};
  // Per item: (screen x, screen y, radius, strength), (type, view depth, age, 0) and the extra
  // row (colour, or a light's view position and world radius).
  std::array<std::array<Row, 3>, kMaxItems> items{};
  std::array<SceneMotionPoint, kMaxItems> motion_points{};
  std::array<SceneMotionSample, kMaxItems> motion_samples{};

  // Shifts the frame in place for one eye of a stereo pair: an item at the convergence distance
  // stays, nearer ones move more, the vanishing point moves as an infinitely distant point does.
  // Previous positions that cannot be shifted are cleared.
  void eye(float eye_offset, float convergence);
};

// Splits a frame into its lights and its particles (every other item), each keeping the camera
// row, motion point and motion sample of its items. False, and both outputs untouched, for a
// count that is not a whole number 0 to 48, an item type outside 1 to 7 (rings and heat cannot
// be split), or one frame passed as both outputs.
bool split_scene_exposure(const SceneFxFrame& input, SceneFxFrame& lights, SceneFxFrame& particles);

static_assert(sizeof(SceneMotionPoint) == 48 && sizeof(SceneMotionSample) == 16);
static_assert(offsetof(SceneFxFrame, motion_points) == 2320 &&
                  offsetof(SceneFxFrame, motion_samples) == 4624 && sizeof(SceneFxFrame) == 5392,
              "the item array is uploaded as it is");

}  // namespace zorvane::render
