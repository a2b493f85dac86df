// The input records of a reflection back-end's history and the rules by which a history is usable
// with a frame's water and receiver plane.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "render/shadows/ray_water.h"

namespace zorvane::render::shadows {

struct RayReflectionGround {
  std::array<double, 3> point{};
  std::array<double, 3> normal{};

  // Every value finite with magnitude at most 1e12, the normal's squared length above 1e-20.
  bool valid() const;
};

struct RayReflectionLiquid {
  std::array<double, 3> point{};
  std::array<double, 3> normal{};
  std::array<double, 9> transform{};  // row-major
  std::array<double, 3> translation{};
  double extent = 0;
  uint32_t kind = 0;  // 0 water, 3 lava

  // The ground rule for point and normal; extent 0 to 1e12; kind 0 or 3; transform and
  // translation finite within 1e12, the transform's determinant finite and above 1e-12 in size.
  bool valid() const;
};

struct RayReflectionHistory {
  uint32_t bytes_a = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  double focal_x = 0;
  double focal_y = 0;
  double center_x = 0;
  double center_y = 0;
  double near = 0;
  double far = 0;
  uint32_t bytes_b = 0;
  bool receiver = false;
  std::optional<RayReflectionGround> ground{};
  std::optional<RayReflectionLiquid> liquid{};
  uint32_t mode = 0;
  bool flag_a = false;
  bool flag_b = false;
  bool flag_c = false;
  bool flag_d = false;

  bool valid() const;
};

// Whether `history` can be used with the frame's water record (may be null) and receiver plane
// (`receiver_given`); false for an invalid history.
bool reflection_history_receiver_valid(const RayReflectionHistory& history, const RayWater* water,
                                       bool receiver_given);

}  // namespace zorvane::render::shadows
