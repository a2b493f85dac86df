#pragma once

#include <array>
#include <cstdint>

namespace zorvane::timing {

// One object's (or the camera's) transform at one logic tick. Positions are 16-bit wrapped world
// coordinates held in 32 bits; angles run 65,536 units per turn.
struct TransformSnapshot {
  std::array<std::int32_t, 3> position{};
  std::array<std::uint16_t, 3> angles{};
};

// The blended transform used for drawing between two ticks.
struct RenderTransform {
  std::array<double, 3> position{};
  std::array<double, 3> angles{};  // in [0, 65536)
};

// Every function that takes a fraction clamps it to [0, 1] first (NaN counts as 0).
RenderTransform interpolate(const TransformSnapshot& previous, const TransformSnapshot& current,
                            double t);

// A previous transform for an object born during a tick that moves with its reference object:
// position a + b - c (16-bit wrapped), angles of b.
TransformSnapshot relative_birth_snapshot(const TransformSnapshot& a, const TransformSnapshot& b,
                                          const TransformSnapshot& c);

// A cut or teleport: some position component moved more than 4,096 units the short way.
bool camera_transform_is_discontinuous(const TransformSnapshot& previous,
                                       const TransformSnapshot& current);

double interpolate_cockpit_roll(std::uint16_t previous, std::uint16_t current, double t);

double interpolate_fractional_scroll(std::uint16_t previous, std::uint16_t current, double t,
                                     std::uint16_t mask);
std::uint16_t interpolate_wrapped_scroll(std::uint16_t previous, std::uint16_t current, double t,
                                         std::uint16_t mask);

}  // namespace zorvane::timing
