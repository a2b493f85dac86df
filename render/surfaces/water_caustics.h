// The water model of the environment pass: a procedural wavy plane seen by the camera, the
// refracted view ray, the underwater floor or caster it reaches (traced through the frame's
// scene), absorption with depth, and caustics from sunlight focused by the waves. Colours are
// linear RGB in 0..1 (palette colours are squared after scaling to 0..1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"
#include "render/software/rgba8.h"

namespace zorvane::render {

using Float3 = std::array<float, 3>;
using LinearRgb = std::array<float, 3>;

inline constexpr LinearRgb kWaterColour{0.02F, 0.08F, 0.14F};
inline constexpr LinearRgb kSandColour{0.28F, 0.24F, 0.16F};
// The floor lies this far below the surface.
inline constexpr float kWaterFloorDepth = 640.0F;

// The water frame and the caustic settings, filled per frame. A camera-space point P has water
// coordinates (u_axis . P + u_offset, depth_axis . P + depth_offset, v_axis . P + v_offset); the
// axes are orthonormal, the depth h grows downwards and the surface is h = level.
struct WaterCaustics {
  uint32_t mode = 0;  // caustics strength 0 (off) to 3
  float time = 0;     // animation time of the waves
  float level = 0;
  float center_x = 0;  // projection centre, screen pixels
  float center_y = 0;
  float focal = 0;  // screen pixels, both axes
  Float3 u_axis{1, 0, 0};
  float u_offset = 0;
  Float3 depth_axis{0, 1, 0};
  float depth_offset = 0;
  Float3 v_axis{0, 0, 1};
  float v_offset = 0;
};

// Whether sunlight reaches a receiver under the water through a surface point: nothing between
// the two, and nothing above the surface point. Made once per pass and shared by every sample.
class WaterCausticVisibility {
 public:
  WaterCausticVisibility(const shadows::Scene& scene, const WaterCaustics& caustics);

  // Both points in water coordinates; 1 when lit, else 0.
  float operator()(const Float3& receiver, const Float3& surface) const;

 private:
  shadows::Vec3 camera_point(const Float3& water) const;

  const shadows::Scene* scene_;
  Float3 u_axis_;
  float u_offset_;
  Float3 depth_axis_;
  float depth_offset_;
  Float3 v_axis_;
  float v_offset_;
  shadows::Vec3 up_;  // -depth_axis: straight up out of the water
  shadows::Scene::DirectionQuery up_query_;
};

// The colour a screen sample at (x, y) sees on the water, or none when its ray does not meet the
// surface in front of the camera. `size` is the sample cell's screen size in pixels. Records with
// a non-finite value give none.
std::optional<LinearRgb> water_surface_sample(const shadows::Scene& scene,
                                              const WaterCaustics& caustics,
                                              std::span<const Rgba8> palette, float x, float y,
                                              float size, const WaterCausticVisibility& visibility);

// The colour seen along a ray travelling through the water: the caster or floor it reaches,
// brightened by caustics and absorbed toward `water_colour` with distance. `visibility` may be
// null (a temporary one is then made per call).
LinearRgb water_receiver(const shadows::Scene& scene, const WaterCaustics& caustics,
                         const shadows::Vec3& origin, const shadows::Vec3& direction,
                         std::span<const Rgba8> palette, const LinearRgb& water_colour,
                         float footprint, const WaterCausticVisibility* visibility);

}  // namespace zorvane::render
