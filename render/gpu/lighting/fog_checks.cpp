// The GPU fog's input checks and its parameter block.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "render/gpu/lighting/fog_records.h"
#include "render/gpu/lighting/scene_records.h"

namespace zorvane::render {

namespace {

constexpr const char* kInvalidFogInputs = "Invalid GPU fog inputs";
constexpr uint32_t kMaxFogSide = kMaxTextureSide;
// The node record's size serves for both lists in covers, nodes and triangles alike.
constexpr uint64_t kFogRecordBytes = sizeof(shadows::Scene::GpuNode);

bool valid_ground(const std::optional<VolumetricGround>& ground) {
  // A missing ground is valid. A normal needs a squared length of at least 1e-20, that is a length
  // of about 1e-10, so that it still has a usable direction.
  return !ground || (shadows::finite(ground->point) && shadows::finite(ground->normal) &&
                     dot(ground->normal, ground->normal) >= 1e-20);
}

// The medium, sun and eye as the CPU fog takes them: a ray of no length from the eye.
bool accepted_by_fog_model(const GpuFogInputs& inputs) {
  // With a zero distance and an empty scene there is nothing to integrate, so the call serves as a
  // check: an empty result means the model refused the medium, eye or sun.
  const shadows::Scene empty;
  return integrate_volumetric_fog(inputs.medium, inputs.eye, {0, 0, 1}, 0, inputs.sun, empty,
                                  nullptr)
      .has_value();
}

std::array<float, 4> floats(double x, double y, double z, double w) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
          static_cast<float>(w)};
}

std::array<float, 4> floats(const shadows::Vec3& v, double w) {
  return floats(v.x, v.y, v.z, w);
}

std::array<float, 4> floats(const std::array<double, 3>& v) {
  return floats(v[0], v[1], v[2], 0);
}

bool covers(uint64_t bytes, uint64_t count) {
  // An empty list still needs room for one record, so a buffer of 0 bytes fails even with a count
  // of 0.
  return bytes >= std::max<uint64_t>(count, 1) * kFogRecordBytes &&
         bytes <= kMaxStorageBindingBytes;
}

}  // namespace

void check_fog_output_size(uint32_t width, uint32_t height) {
  // The product is taken in 64 bits, and both sides are limited separately because a long thin
  // image could pass the pixel limit alone.
  if (width < 1 || width > kMaxFogSide || height < 1 || height > kMaxFogSide ||
      uint64_t{width} * height > kMaxFogPixels) {
    throw std::invalid_argument(kInvalidFogInputs);
  }
}

void check_fog_scene_size(uint64_t nodes, uint64_t triangles) {
  // Tested first so that too many nodes get their own message: above 2^24 a float skips odd
  // integers, and 16,777,217 would reach the kernel as 16,777,216.
  if (nodes > kMaxFogNodes) {
    throw std::invalid_argument("GPU fog node count exceeds exact float range");
  }
  if (nodes > kMaxSceneRecords || triangles > kMaxSceneRecords) {
    throw std::invalid_argument(kInvalidFogInputs);
  }
}

void check_resident_fog_scene(const GpuVolumetricSceneOutput& scene, SDL_GPUDevice* device,
                              SDL_GPUBuffer* output) {
  const bool buffers = scene.node_buffer != nullptr && scene.triangle_buffer != nullptr &&
                       scene.node_buffer != scene.triangle_buffer && scene.node_buffer != output &&
                       scene.triangle_buffer != output;
  // The last condition compares emptiness, so nodes without triangles, or triangles without nodes,
  // are refused.
  const bool counts = scene.node_count <= std::min(kMaxFogNodes, kMaxSceneRecords) &&
                      scene.triangle_count <= kMaxSceneRecords &&
                      (scene.node_count == 0) == (scene.triangle_count == 0);
  if (!scene.valid || scene.device != device || !buffers || !counts ||
      !covers(scene.node_bytes, scene.node_count) ||
      !covers(scene.triangle_bytes, scene.triangle_count)) {
    throw std::invalid_argument("Invalid resident GPU fog scene");
  }
}

// Validates in double precision, narrows to floats, then checks again, because narrowing can spoil
// a value that was fine before. The node count is taken as given; its limits are kept by the two
// scene checks.
FogParameters fog_parameters(const GpuFogInputs& inputs, uint32_t node_count) {
  check_fog_output_size(inputs.width, inputs.height);
  if (!inputs.projection.valid() || !accepted_by_fog_model(inputs) ||
      !valid_ground(inputs.ground)) {
    throw std::invalid_argument(kInvalidFogInputs);
  }
  const VolumetricMedium& medium = inputs.medium;
  const VolumetricProjection& projection = inputs.projection;
  // Scaled to unit length in double precision before narrowing: (0, 3, 4) has length 5 and becomes
  // (0, 0.6, 0.8).
  const shadows::Vec3 sun = inputs.sun * (1 / shadows::length(inputs.sun));
  FogParameters block;
  block.extent = floats(inputs.width, inputs.height, node_count, medium.steps);
  block.projection =
      floats(projection.focal_x, projection.focal_y, projection.center_x, projection.center_y);
  block.medium =
      floats(medium.density, medium.anisotropy, medium.max_distance, inputs.ground ? 1 : 0);
  block.albedo = floats(medium.albedo);
  block.ambient = floats(medium.ambient);
  block.sunlight = floats(medium.sunlight);
  block.light = floats(sun, inputs.full_depth ? 1 : 0);
  // Without a ground both vectors stay zero, and the 0 in medium's last component tells the kernel
  // so.
  if (inputs.ground) {
    block.ground_point = floats(inputs.ground->point, 0);
    block.ground_normal = floats(inputs.ground->normal, 0);
  }
  block.eye_origin = floats(inputs.eye, 0);

  // Copying the block into 40 plain floats lets one loop test every component, including those
  // added later, as long as the block holds nothing but floats.
  std::array<float, sizeof(FogParameters) / sizeof(float)> values{};
  std::memcpy(values.data(), &block, sizeof(block));
  if (!std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); })) {
    throw std::invalid_argument("GPU fog inputs exceed float range");
  }
  // A positive double can become 0 as a float, as 1e-50 does, which the earlier checks cannot see.
  if (!(block.projection[0] > 0) || !(block.projection[1] > 0) || !(block.medium[2] > 0)) {
    throw std::invalid_argument("GPU fog inputs underflow float range");
  }
  return block;
}

}  // namespace zorvane::render
