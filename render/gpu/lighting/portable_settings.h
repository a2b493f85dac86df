// The portable shadow kernel's uniform block and the checks of the pass's input (each throws
// std::invalid_argument "Invalid portable shadow scene", an input refusal that fails only the
// call that made it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "render/gpu/device/gpu_limits.h"
#include "render/shadows/ray_records.h"

namespace zorvane::render::shadows {

inline constexpr const char* kInvalidPortableShadowScene = "Invalid portable shadow scene";

// std140, twenty four-float vectors.
struct PortableShadowSettings {
  std::array<float, 4> camera{};   // width, height, focal x, centre x
  std::array<float, 4> options{};  // centre y, 1 with a plane, focal y, 1 for the ground alone
  std::array<float, 4> ground_point{};
  std::array<float, 4> ground_normal{};
  // Unit light-sample directions; lights[0][3] holds the sample count.
  std::array<std::array<float, 4>, 16> lights{};
};
static_assert(sizeof(PortableShadowSettings) == 320);
static_assert(offsetof(PortableShadowSettings, lights) == 64);

// The most pixels one mask binding holds (a u32 a pixel).
inline constexpr uint64_t kMaxPortableShadowPixels = kMaxStorageBindingBytes / 4;

// The frame: at most 16,384 in each direction and kMaxPortableShadowPixels pixels, positive
// focal lengths, and a light longer than 1e-10.
void check_portable_shadow_frame(const Camera& camera, const Vec3& light);
// The packed scene: at least one node, and lists one binding holds.
void check_portable_shadow_scene_size(uint64_t nodes, uint64_t triangles);
// The block: the camera, the plane and the light samples of the camera's quality and softness.
PortableShadowSettings portable_shadow_settings(const Camera& camera, const Vec3& light,
                                                const std::optional<ReceiverPlane>& receiver,
                                                bool ground_only);

}  // namespace zorvane::render::shadows
