/*
 * Adapts the window to the interface through which shadows and reflections are requested. Most
 * calls pass straight to the window, while status, ownership and readback go through its ray
 * submissions, chosen by slot. Shadows are submitted for any frame, but reflections depend on the
 * native-frame flag, which has to be set before the request.
 */
#include "app/driver/loop/window_ray_window.h"

#include "app/window/ray_submissions.h"
#include "app/window/window.h"

namespace zorvane::app {
namespace {

// The shadow back-ends of a slot: the mono view's or an eye's.
std::optional<uint32_t> ray_window_eye(RaySlot slot) {
  // The mono view has no eye number and becomes an empty optional. The other slots are cast
  // directly, so their enum values must equal the eye indices the window uses.
  if (slot == RaySlot::kMono) return std::nullopt;
  return static_cast<uint32_t>(slot);
}

}  // namespace

bool WindowRayWindow::native_gpu_enabled() const {
  return window_.native_gpu_enabled();
}

bool WindowRayWindow::metal_hardware_ray_tracing_available() const {
  return window_.metal_hardware_ray_tracing_available();
}

uint64_t WindowRayWindow::resident_caster_count() const {
  return window_.resident_caster_count();
}

float WindowRayWindow::stereo_separation() const {
  // Read from the settings at each call, so it is the separation already limited by the frame
  // sync, not the game's raw value.
  return static_cast<float>(window_.settings().stereo_separation);
}

bool WindowRayWindow::submit_shadows(const render::shadows::Scene& scene,
                                     render::shadows::Camera camera, render::shadows::Vec3 light,
                                     const std::optional<render::shadows::ReceiverPlane>& receiver,
                                     bool hardware, bool resident_casters) {
  return window_.submit_shadows(scene, camera, light, receiver, hardware, resident_casters);
}

bool WindowRayWindow::submit_stereo_shadows(
    uint32_t eye, const render::shadows::Scene& scene, render::shadows::Camera camera,
    render::shadows::Vec3 light, const std::optional<render::shadows::ReceiverPlane>& receiver,
    bool hardware, bool resident_casters) {
  return window_.submit_stereo_shadows(eye, scene, camera, light, receiver, hardware,
                                       resident_casters);
}

bool WindowRayWindow::shadow_gpu_geometry() const {
  return window_.shadow_gpu_geometry();
}

bool WindowRayWindow::stereo_shadow_gpu_geometry(uint32_t eye) const {
  return window_.stereo_shadow_gpu_geometry(eye);
}

std::string WindowRayWindow::dxr_status() const {
  // The status is asked of the mono view's back-end, also when the frame is a stereo one.
  return window_.ray_submissions().shadows(std::nullopt).dxr().status();
}

std::string WindowRayWindow::portable_status() const {
  return window_.ray_submissions().shadows(std::nullopt).portable().status();
}

std::optional<uint64_t> WindowRayWindow::shadow_owner(RaySlot slot) const {
  return window_.ray_submissions().shadow_owner(ray_window_eye(slot));
}

bool WindowRayWindow::read_back_shadows(RaySlot slot, std::vector<uint8_t>& mask) {
  // Reads from the portable back-end of the slot's own view, so the slot must be the one the
  // shadows were submitted for.
  return window_.ray_submissions().shadows(ray_window_eye(slot)).portable().readback(mask);
}

bool WindowRayWindow::submit_reflections(
    render::shadows::Camera camera, std::span<const render::Rgba8> palette, uint32_t slot,
    render::Effect material, const render::GpuBackgroundDraw* background,
    const std::optional<render::shadows::ReceiverPlane>& receiver,
    const render::shadows::RayWater* water, uint8_t quality) {
  // The flag starts out false and keeps its value between frames, so it must be set anew whenever
  // the road changes; a declined request never reaches the window.
  if (!native_frame_) return false;
  return window_.submit_reflections(camera, palette, slot, material, background, receiver, water,
                                    quality);
}

std::optional<uint64_t> WindowRayWindow::reflection_owner(RaySlot slot) const {
  // Unlike the shadow owner, the slot goes in as its plain number, mono included, with no empty
  // optional for the mono view.
  return window_.ray_submissions().reflection_owner(static_cast<uint32_t>(slot));
}

}  // namespace zorvane::app
