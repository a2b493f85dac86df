/*
 * Refuses unusable input of a portable shadow pass and packs the camera, receiver plane and light
 * samples into the float block its kernel reads. The packing checks nothing itself, so the two
 * checks, which throw, belong before it. The frame check and the packing take the vertical focal
 * length from one helper, so the value tested is the value packed.
 */
#include "render/gpu/lighting/portable_settings.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "render/gpu/lighting/scene_records.h"
#include "render/raylight/shadow_mask.h"

namespace zorvane::render::shadows {

namespace {

// The vertical focal length: focal_y, or focal_x when focal_y is 0.
double vertical_focal(const Camera& camera) {
  return camera.focal_y == 0 ? camera.focal_x : camera.focal_y;
}

std::array<float, 4> vector4(const Vec3& v, double w) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z),
          static_cast<float>(w)};
}

}  // namespace

void check_portable_shadow_frame(const Camera& camera, const Vec3& light) {
  // Widening before the multiplication matters because the product is formed before the side
  // limits are tested; a huge frame cannot wrap to a small count.
  const uint64_t pixels = uint64_t{camera.width} * camera.height;
  const double light_length = length(light);
  const double fy = vertical_focal(camera);
  // The negated comparisons also refuse NaN: NaN > 0 is false, so !(NaN > 0) throws.
  if (camera.width > kMaxTextureSide || camera.height > kMaxTextureSide ||
      pixels > kMaxPortableShadowPixels || !(camera.focal_x > 0) || !std::isfinite(light_length) ||
      !(light_length > 1e-10) || !(fy > 0) || !std::isfinite(fy)) {
    throw std::invalid_argument(kInvalidPortableShadowScene);
  }
}

void check_portable_shadow_scene_size(uint64_t nodes, uint64_t triangles) {
  if (nodes == 0 || nodes > kMaxSceneRecords || triangles > kMaxSceneRecords) {
    throw std::invalid_argument(kInvalidPortableShadowScene);
  }
}

PortableShadowSettings portable_shadow_settings(const Camera& camera, const Vec3& light,
                                                const std::optional<ReceiverPlane>& receiver,
                                                bool ground_only) {
  PortableShadowSettings settings;
  settings.camera = {static_cast<float>(camera.width), static_cast<float>(camera.height),
                     static_cast<float>(camera.focal_x), static_cast<float>(camera.center_x)};
  settings.options = {static_cast<float>(camera.center_y), receiver ? 1.0F : 0.0F,
                      static_cast<float>(vertical_focal(camera)), ground_only ? 1.0F : 0.0F};
  // Without a receiver both vectors stay zero, and options[1] at 0 tells that case from a real
  // plane.
  if (receiver) {
    settings.ground_point = vector4(receiver->point, 0);
    settings.ground_normal = vector4(receiver->normal, 0);
  }
  // The samples of the CPU mask, rounded to f32 as its float-directions road rounds them.
  const std::vector<Vec3> samples =
      light_sample_directions(light, light_cone(camera.quality, camera.softness), false);
  for (size_t i = 0; i < samples.size() && i < settings.lights.size(); ++i) {
    settings.lights[i] = vector4(samples[i], 0);
  }
  // The count shares the first sample's fourth float, so it is written after the loop, which
  // overwrites that vector whole with 0 there. Four samples leave 4.0 in lights[0][3].
  settings.lights[0][3] = static_cast<float>(samples.size());
  return settings;
}

}  // namespace zorvane::render::shadows
