// The frame's ray-traced shadow mask on the CPU: per pixel, the visible receiver (the nearest
// caster or the ground plane) and how many light samples toward a directional light are blocked.
// It is the fallback of the GPU shadow passes and the reference they are compared with.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"
#include "render/workers/row_workers.h"

namespace zorvane::render::shadows {

// The mask value of a pixel whose every light sample is blocked; partial shadow scales it.
inline constexpr uint8_t kFullShadow = 160;
inline constexpr uint32_t kMaxLightSamples = 16;

// The light sample count and cone radius chosen by the camera's softness and quality.
struct LightCone {
  uint32_t samples = 1;
  double radius = 0;
};
LightCone light_cone(uint32_t quality, uint32_t softness);

// The sample directions: a golden-angle spiral on a disc of the cone's radius around the unit
// light, each normalised (and with `float_directions`, rounded to f32 per component). The light
// must be finite with a length above 1e-10.
std::vector<Vec3> light_sample_directions(const Vec3& light, LightCone cone, bool float_directions);

// `mask` becomes camera.width x camera.height bytes, row-major: 0 lit or no receiver, 160 every
// sample blocked, 160 x blocked / samples in between. Invalid input (a bad range, focal length,
// centre or light, or receiver-only without a plane) leaves it all zero. Rows run on `workers`
// when given.
void render_mask(const Scene& scene, Camera camera, const Vec3& light,
                 const std::optional<ReceiverPlane>& receiver, std::vector<uint8_t>& mask,
                 RowWorkers* workers, bool float_directions, bool receiver_only,
                 const std::optional<PrimaryRayRange>& range);

}  // namespace zorvane::render::shadows
