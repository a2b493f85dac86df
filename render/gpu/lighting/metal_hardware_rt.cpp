#include "render/gpu/lighting/metal_hardware_rt.h"

namespace zorvane::render::shadows {

MetalHardwareRt::MetalHardwareRt() = default;

bool MetalHardwareRt::available(void* /*device*/) const {
  // A device qualifies only when its driver is "metal" and its Metal device traces rays in
  // hardware; this platform has no Metal driver.
  return false;
}

bool MetalHardwareRt::decline() {
  shadow_output_ = {};
  reflection_output_ = {};
  status_ = "Metal GPU renderer is not active";
  return false;
}

bool MetalHardwareRt::render_shadows(void* /*device*/, const Scene& /*scene*/,
                                     const GpuRayGeometryOutput* /*geometry*/, Camera /*camera*/,
                                     const Vec3& /*light*/,
                                     const std::optional<ReceiverPlane>& /*receiver*/,
                                     bool /*ground_only*/,
                                     const std::optional<PrimaryRayRange>& /*range*/) {
  return decline();
}

bool MetalHardwareRt::render_reflections(
    void* /*device*/, const GpuRayGeometryOutput& /*geometry*/, Camera /*camera*/,
    std::span<const uint32_t, 256> /*palette*/, uint32_t /*environment*/, uint8_t /*quality*/,
    float /*roughness*/, uint32_t /*metallic*/, const std::optional<ReceiverPlane>& /*receiver*/,
    const RayWater* /*water*/, const GpuBackgroundDraw* /*background*/, bool /*ground_only*/,
    const std::optional<PrimaryRayRange>& /*range*/, uint32_t /*encoding*/,
    const ResidentEnvironmentCube* /*cube*/, bool /*calibrated_transport*/) {
  return decline();
}

bool MetalHardwareRt::release_device() {
  shadow_output_ = {};
  reflection_output_ = {};
  return true;
}

bool MetalHardwareRt::try_release_device() {
  return release_device();
}

}  // namespace zorvane::render::shadows
