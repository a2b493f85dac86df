// The field of space-dust points streaming past the camera. A fixed-seed generator makes a fresh
// game and a reloaded state place the same points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "simulation/math/fixed_point.h"

namespace zorvane::simulation {

struct DustPoint {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  bool operator==(const DustPoint&) const = default;
};

class DustSystem {
 public:
  static constexpr size_t kPointCount = 511;
  static constexpr uint16_t kSeed = 6648;  // $19F8
  static constexpr uint32_t kStateVersion = 1;

  // All points at the origin and the generator seeded; the owner calls reset to fill the field.
  DustSystem() = default;

  // Refills every point from the seed, then reseeds, so the field always starts the same.
  void reset();
  uint16_t next_random();
  // Moves a point to a random spot 512-2559 units ahead of the eye along the view's z axis and
  // within 1024 units of it sideways.
  void recycle(DustPoint& point, const VectorQ15& eye, const MatrixQ15& rotation);
  // Recycles the first `count` points (at most 511) that left the box around the eye.
  void tick(const VectorQ15& eye, const MatrixQ15& rotation, bool enabled, size_t count);

  const std::array<DustPoint, kPointCount>& points() const { return points_; }
  uint16_t random_state() const { return random_state_; }
  bool random_carry() const { return random_carry_; }

  // The versioned dust record (3073 bytes). A load that fails leaves the system as it was.
  std::vector<uint8_t> save_state() const;
  void load_state(std::span<const uint8_t> bytes);

 private:
  std::array<DustPoint, kPointCount> points_{};
  uint16_t random_state_ = kSeed;
  bool random_carry_ = false;
};

template <typename Point>
requires std::is_same_v<std::remove_const_t<Point>, DustPoint>
auto state_fields(Point& point) {
  return std::tie(point.x, point.y, point.z);
}

}  // namespace zorvane::simulation
