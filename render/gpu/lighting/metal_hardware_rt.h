// Hardware ray-traced shadows and reflections on the Metal device behind the window's GPU
// renderer. This platform has no Metal: the class keeps the whole interface and answers
// "unavailable" (no device qualifies, every pass declines with its status, nothing is held), so
// its callers take the portable or CPU roads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "render/gpu/lighting/ray_geometry_output.h"
#include "render/gpu/lighting/resident_reflection.h"
#include "render/scene/resident_shadow_mask.h"
#include "render/shadows/ray_records.h"
#include "render/shadows/ray_water.h"
#include "render/shadows/scene.h"

namespace zorvane::render {
struct GpuBackgroundDraw;
}

namespace zorvane::render::shadows {

class MetalHardwareRt {
 public:
  MetalHardwareRt();

  // Whether `device` (an SDL_GPUDevice) can trace rays in hardware: only a Metal device can.
  bool available(void* device) const;
  // Declines with "Metal GPU renderer is not active".
  bool render_shadows(void* device, const Scene& scene, const GpuRayGeometryOutput* geometry,
                      Camera camera, const Vec3& light,
                      const std::optional<ReceiverPlane>& receiver, bool ground_only,
                      const std::optional<PrimaryRayRange>& range);
  const ResidentShadowMask& shadow_output() const { return shadow_output_; }
  // Declines with "Metal GPU renderer is not active".
  bool render_reflections(void* device, const GpuRayGeometryOutput& geometry, Camera camera,
                          std::span<const uint32_t, 256> palette, uint32_t environment,
                          uint8_t quality, float roughness, uint32_t metallic,
                          const std::optional<ReceiverPlane>& receiver, const RayWater* water,
                          const GpuBackgroundDraw* background, bool ground_only,
                          const std::optional<PrimaryRayRange>& range, uint32_t encoding,
                          const ResidentEnvironmentCube* cube, bool calibrated_transport);
  const ResidentReflection& reflection_output() const { return reflection_output_; }

  const std::string& status() const { return status_; }
  bool preparing_pipelines() const { return false; }
  bool native_work_complete() const { return true; }
  uint64_t working_image_bytes() const { return 0; }
  // Nothing is held: both releases clear the outputs and succeed.
  bool release_device();
  bool try_release_device();

 private:
  bool decline();

  ResidentShadowMask shadow_output_;
  ResidentReflection reflection_output_;
  std::string status_ = "Metal hardware ray tracing not initialized";
};

}  // namespace zorvane::render::shadows
