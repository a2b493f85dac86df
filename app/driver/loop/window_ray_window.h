// The window's ray passes as the scenery stage's shadow and reflection requests see them. A
// shadow mask left resident on the GPU is read by either presentation (the software one reads it
// back by its owner), so shadows are asked of the window for every frame. Resident reflections
// are read only by the native presentation and trace the geometry of the frame's own scene
// submission, so they are asked only for frames whose scene stays on the GPU; other frames are
// declined at once and keep their cleared record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/driver/scenery/ray_window.h"

namespace zorvane::app {

class Window;

class WindowRayWindow final : public RayWindow {
 public:
  explicit WindowRayWindow(Window& window) : window_(window) {}

  // Whether the frame about to be requested is presented natively (its scene stayed on the GPU).
  void set_native_frame(bool native) { native_frame_ = native; }

  bool native_gpu_enabled() const override;
  bool metal_hardware_ray_tracing_available() const override;
  bool dxr_available() const override { return false; }
  uint64_t resident_caster_count() const override;
  float stereo_separation() const override;

  bool submit_shadows(const render::shadows::Scene& scene, render::shadows::Camera camera,
                      render::shadows::Vec3 light,
                      const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
                      bool resident_casters) override;
  bool submit_stereo_shadows(uint32_t eye, const render::shadows::Scene& scene,
                             render::shadows::Camera camera, render::shadows::Vec3 light,
                             const std::optional<render::shadows::ReceiverPlane>& receiver,
                             bool hardware, bool resident_casters) override;
  bool shadow_gpu_geometry() const override;
  bool stereo_shadow_gpu_geometry(uint32_t eye) const override;

  bool render_dxr_shadows(const render::shadows::Scene& /*scene*/,
                          const render::shadows::Camera& /*camera*/,
                          const render::shadows::Vec3& /*light*/,
                          const std::optional<render::shadows::ReceiverPlane>& /*receiver*/,
                          std::vector<uint8_t>& /*mask*/) override {
    return false;
  }
  std::string dxr_status() const override;
  // No portable pass on a device of its own is reachable from here: the CPU mask serves.
  bool render_portable_shadows(const render::shadows::Scene& /*scene*/,
                               const render::shadows::Camera& /*camera*/,
                               const render::shadows::Vec3& /*light*/,
                               const std::optional<render::shadows::ReceiverPlane>& /*receiver*/,
                               std::vector<uint8_t>& /*mask*/) override {
    return false;
  }
  std::string portable_status() const override;

  std::optional<uint64_t> shadow_owner(RaySlot slot) const override;
  bool read_back_shadows(RaySlot slot, std::vector<uint8_t>& mask) override;

  bool submit_reflections(render::shadows::Camera camera, std::span<const render::Rgba8> palette,
                          uint32_t slot, render::Effect material,
                          const render::GpuBackgroundDraw* background,
                          const std::optional<render::shadows::ReceiverPlane>& receiver,
                          const render::shadows::RayWater* water, uint8_t quality) override;
  std::optional<uint64_t> reflection_owner(RaySlot slot) const override;

 private:
  Window& window_;
  bool native_frame_ = false;
};

}  // namespace zorvane::app
