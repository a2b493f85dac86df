// Single-scattering volumetric fog with ray-traced sun shafts, on the CPU. Each participating
// pixel's view ray ends at the nearest caster, the ground or the medium's maximum distance; the
// ray is marched through a homogeneous medium in a fixed number of steps, each step's view of the
// sun is tested through the scene, and the in-scattered light is composited over the pixel in
// linear light. The GPU fog computes the same model from the same records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"
#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

struct VolumetricMedium {
  double density = 0;                // extinction per unit distance; finite, not negative
  std::array<double, 3> albedo{};    // scattering colour; each finite, 0 to 1
  std::array<double, 3> ambient{};   // each finite, not negative
  std::array<double, 3> sunlight{};  // each finite, not negative
  double anisotropy = 0;             // Henyey-Greenstein g; finite, abs(g) <= 0.9
  double max_distance = 0;           // longest integrated distance; positive, finite
  int32_t steps = 1;                 // march steps per ray, 1 to 128

  bool valid() const;
};

inline constexpr int32_t kMaxFogSteps = 128;

// The medium of the CPU presentation by fog level (levels above 3 count as 3; level 0 has no
// density).
VolumetricMedium presentation_fog_medium(uint32_t level);

// The view ray of pixel (x, y): ((x + 0.5 - center_x) / focal_x, (y + 0.5 - center_y) / focal_y,
// 1).
struct VolumetricProjection {
  double focal_x = 0;
  double focal_y = 0;
  double center_x = 0;
  double center_y = 0;

  bool valid() const;  // both focal lengths positive and finite, the centre finite
  shadows::Vec3 direction(uint32_t x, uint32_t y) const {
    return {(x + 0.5 - center_x) / focal_x, (y + 0.5 - center_y) / focal_y, 1};
  }
};

// A ground plane that ends view rays.
struct VolumetricGround {
  shadows::Vec3 point;
  shadows::Vec3 normal;  // finite, squared length at least 1e-20
};

struct VolumetricPixel {
  double distance = 0;  // ray parameter of the surface the view ray ends on; 0 = nothing in range
  bool valid = false;   // the pixel takes part
};

struct VolumetricFogSample {
  double transmittance = 1;
  std::array<double, 3> inscatter{};  // linear light
};

using LinearColour = std::array<float, 4>;

// The fog along one ray: no sample for non-finite or degenerate rays and sun, an invalid medium
// or a negative or non-finite distance. `sun_query` is used when it was made for the unit sun
// direction of this scene.
std::optional<VolumetricFogSample> integrate_volumetric_fog(
    const VolumetricMedium& medium, const shadows::Vec3& origin, const shadows::Vec3& direction,
    double distance, const shadows::Vec3& sun, const shadows::Scene& scene,
    const shadows::Scene::DirectionQuery* sun_query);

// Where every view ray ends. `out` gets width x height entries; pixels whose mask byte is 0 do
// not take part. False (and `out` empty) on invalid input.
bool build_volumetric_guides(const shadows::Scene& scene, const VolumetricProjection& projection,
                             uint32_t width, uint32_t height, std::span<const uint8_t> mask,
                             double max_distance, const std::optional<VolumetricGround>& ground,
                             std::vector<VolumetricPixel>& out, bool ground_only,
                             RowWorkers* workers = nullptr);

// `out` = the input colours with the fog composited over every valid guide pixel (fourth channel
// kept). False (and `out` empty) on invalid input, a bad guide distance or a non-finite colour.
bool render_volumetric_fog(const VolumetricMedium& medium, const VolumetricProjection& projection,
                           uint32_t width, uint32_t height, std::span<const LinearColour> input,
                           std::span<const VolumetricPixel> guides, const shadows::Scene& scene,
                           const shadows::Vec3& sun, std::vector<LinearColour>& out,
                           RowWorkers* workers = nullptr);

// The fog over an RGBA frame: every pixel not on the HUD layer, not transparent and not marked in
// `excluded` (empty, or one byte per pixel). False, with the frame untouched, when anything is
// invalid.
bool apply_volumetric_fog(const VolumetricMedium& medium, VolumetricProjection projection,
                          const Framebuffer& frame, const shadows::Scene& scene,
                          const shadows::Vec3& sun, const std::optional<VolumetricGround>& ground,
                          std::vector<uint8_t>& rgba, std::span<const uint8_t> excluded,
                          RowWorkers* workers = nullptr);

}  // namespace zorvane::render
