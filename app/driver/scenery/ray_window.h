// The window's ray-traced lighting as the driver's shadow and reflection requests see it: which
// back ends the renderer's device offers, the shadow and reflection submissions that leave their
// results resident in the window, and the fallbacks the driver reaches for when they fail. The
// frame loop adapts the window to it; tests fake it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/effect_catalogue.h"
#include "render/scene/draw_records.h"
#include "render/shadows/ray_records.h"
#include "render/shadows/ray_water.h"
#include "render/shadows/scene.h"
#include "render/software/rgba8.h"

namespace zorvane::app {

// Where a resident result lives: one of the two eyes, or the mono frame.
enum class RaySlot : uint32_t { kLeft = 0, kRight = 1, kMono = 2 };

class RayWindow {
 public:
  virtual ~RayWindow() = default;

  virtual bool native_gpu_enabled() const = 0;
  // Hardware ray tracing on the renderer's device (Metal) and the Direct3D tracer; neither exists
  // on this platform.
  virtual bool metal_hardware_ray_tracing_available() const = 0;
  virtual bool dxr_available() const = 0;
  // The casters the GPU scene left resident: the main scene's ray-geometry count, or after a
  // stereo submission the smaller of the two eye scenes' (0 unless the stereo frame is valid);
  // 0 when the geometry is not complete.
  virtual uint64_t resident_caster_count() const = 0;
  // The eye separation of the stereo road, in world units.
  virtual float stereo_separation() const = 0;

  // True when a shadow mask is resident in the chosen back end.
  virtual bool submit_shadows(const render::shadows::Scene& scene, render::shadows::Camera camera,
                              render::shadows::Vec3 light,
                              const std::optional<render::shadows::ReceiverPlane>& receiver,
                              bool hardware, bool resident_casters) = 0;
  virtual bool submit_stereo_shadows(uint32_t eye, const render::shadows::Scene& scene,
                                     render::shadows::Camera camera, render::shadows::Vec3 light,
                                     const std::optional<render::shadows::ReceiverPlane>& receiver,
                                     bool hardware, bool resident_casters) = 0;
  // Whether the last hardware pass (mono, or the eye's) traced the resident casters.
  virtual bool shadow_gpu_geometry() const = 0;
  virtual bool stereo_shadow_gpu_geometry(uint32_t eye) const = 0;

  // The Direct3D tracer into a CPU mask; false here.
  virtual bool render_dxr_shadows(const render::shadows::Scene& scene,
                                  const render::shadows::Camera& camera,
                                  const render::shadows::Vec3& light,
                                  const std::optional<render::shadows::ReceiverPlane>& receiver,
                                  std::vector<uint8_t>& mask) = 0;
  virtual std::string dxr_status() const = 0;
  // The portable compute shadows on a device of their own, the mask read back into `mask`.
  virtual bool render_portable_shadows(
      const render::shadows::Scene& scene, const render::shadows::Camera& camera,
      const render::shadows::Vec3& light,
      const std::optional<render::shadows::ReceiverPlane>& receiver,
      std::vector<uint8_t>& mask) = 0;
  virtual std::string portable_status() const = 0;

  // The resident mask of the slot's last pass: who made it (the presentation reads it back by
  // this identity), and a CPU copy of it for the test captures and checks.
  virtual std::optional<uint64_t> shadow_owner(RaySlot slot) const = 0;
  virtual bool read_back_shadows(RaySlot slot, std::vector<uint8_t>& mask) = 0;

  // Reflections traced against the resident ray geometry; slot 0 or 1 an eye, 2 the mono frame.
  // The owner names the back end whose resident output holds the slot's last reflections.
  virtual bool submit_reflections(render::shadows::Camera camera,
                                  std::span<const render::Rgba8> palette, uint32_t slot,
                                  render::Effect material,
                                  const render::GpuBackgroundDraw* background,
                                  const std::optional<render::shadows::ReceiverPlane>& receiver,
                                  const render::shadows::RayWater* water, uint8_t quality) = 0;
  virtual std::optional<uint64_t> reflection_owner(RaySlot slot) const = 0;
};

}  // namespace zorvane::app
