// A window's ray passes for the driver's shadow and reflection requests: each back end answers as
// the test sets it, every call is recorded, and a resident portable mask is the CPU mask with
// single-precision light directions, as the portable compute pass makes it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/driver/scenery/ray_window.h"
#include "render/raylight/shadow_mask.h"

namespace zorvane::testing {

// One shadow submission as the caller made it, noted before the answer is worked out, so refused
// submissions are listed too and a test can follow a fallback from one attempt to the next. The
// scene itself is not kept: its triangle count and mean x are enough to tell apart caster sets
// that differ in size or are shifted along x.
struct ShadowCall {
  int eye = -1;  // -1 the mono frame
  bool hardware = false;
  bool resident_casters = false;
  size_t triangles = 0;  // in the scene handed over
  double mean_x = 0;     // of the caster corners, 0 without casters
  render::shadows::Camera camera;
  std::optional<render::shadows::ReceiverPlane> receiver;
};

// Holds what a reflection request carried in a form that stays valid after the call: the palette
// is cut down to its size and the water pointer to whether there was one, since both belong to the
// caller. The background draw is not recorded.
struct ReflectionCall {
  uint32_t slot = 0;
  render::shadows::Camera camera;
  std::optional<render::shadows::ReceiverPlane> receiver;
  render::Effect material = render::Effect::kOff;
  size_t palette = 0;
  bool water = false;
  uint8_t quality = 0;
};

// Public fields serve as switches and as the record. A test sets the back-end fields before the
// stage runs, the overrides read them at each call, and the call lists, counters and masks are
// read afterwards. Nothing resets the lists or counters between frames, so they add up over the
// life of the object.
class FakeRayWindow final : public app::RayWindow {
 public:
  bool native_gpu_enabled() const override { return native; }
  bool metal_hardware_ray_tracing_available() const override { return metal; }
  bool dxr_available() const override { return dxr; }
  uint64_t resident_caster_count() const override { return resident_casters; }
  float stereo_separation() const override { return separation; }

  bool submit_shadows(const render::shadows::Scene& scene, render::shadows::Camera camera,
                      render::shadows::Vec3 light,
                      const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
                      bool resident) override {
    // Mono and stereo submissions share one path; -1 selects mono_mask there, while an eye number
    // selects its entry in eye_masks.
    return submit(-1, scene, camera, light, receiver, hardware, resident);
  }
  bool submit_stereo_shadows(uint32_t eye, const render::shadows::Scene& scene,
                             render::shadows::Camera camera, render::shadows::Vec3 light,
                             const std::optional<render::shadows::ReceiverPlane>& receiver,
                             bool hardware, bool resident) override {
    return submit(static_cast<int>(eye), scene, camera, light, receiver, hardware, resident);
  }
  bool shadow_gpu_geometry() const override { return gpu_geometry; }
  bool stereo_shadow_gpu_geometry(uint32_t eye) const override {
    // Both eyes give the same answer, but at() throws std::out_of_range for an eye above 1, so a
    // wrong eye number fails the test instead of passing unnoticed.
    return std::array<bool, 2>{gpu_geometry, gpu_geometry}.at(eye);
  }

  bool render_dxr_shadows(const render::shadows::Scene&, const render::shadows::Camera&,
                          const render::shadows::Vec3&,
                          const std::optional<render::shadows::ReceiverPlane>&,
                          std::vector<uint8_t>&) override {
    // Counts the attempt and then refuses it, leaving the caller's mask untouched.
    ++dxr_renders;
    return false;
  }
  std::string dxr_status() const override { return "DXR unavailable"; }
  bool render_portable_shadows(const render::shadows::Scene& scene,
                               const render::shadows::Camera& camera,
                               const render::shadows::Vec3& light,
                               const std::optional<render::shadows::ReceiverPlane>& receiver,
                               std::vector<uint8_t>& mask) override {
    // Counted before the switch is looked at, so a refused attempt shows up as well. The picture
    // goes straight into the caller's mask; mono_mask and eye_masks stay as they were.
    ++own_device_renders;
    if (!own_device) return false;
    portable_mask(scene, camera, light, receiver, mask);
    return true;
  }
  std::string portable_status() const override { return portable_text; }

  std::optional<uint64_t> shadow_owner(app::RaySlot slot) const override {
    // The number depends on the slot alone, not on whether a mask is kept there. Starting at 100
    // keeps shadow owners apart from the reflection owners, which start at 200.
    return 100 + static_cast<uint64_t>(slot);
  }
  bool read_back_shadows(app::RaySlot slot, std::vector<uint8_t>& mask) override {
    const auto& masks =
        slot == app::RaySlot::kMono ? mono_mask : eye_masks[static_cast<size_t>(slot)];
    // Fails when the slot's last submission was refused or went to hardware, because submit then
    // leaves no mask behind.
    if (!masks) return false;
    mask = *masks;
    return true;
  }

  bool submit_reflections(render::shadows::Camera camera, std::span<const render::Rgba8> palette,
                          uint32_t slot, render::Effect material, const render::GpuBackgroundDraw*,
                          const std::optional<render::shadows::ReceiverPlane>& receiver,
                          const render::shadows::RayWater* water, uint8_t quality) override {
    // Recorded whether or not reflections_traced lets the request succeed.
    reflections.push_back({.slot = slot,
                           .camera = camera,
                           .receiver = receiver,
                           .material = material,
                           .palette = palette.size(),
                           .water = water != nullptr,
                           .quality = quality});
    return reflections_traced;
  }
  std::optional<uint64_t> reflection_owner(app::RaySlot slot) const override {
    // The same switch decides submission and owner, so an owner is reported even before the first
    // request once the switch is on.
    if (!reflections_traced) return std::nullopt;
    return 200 + static_cast<uint64_t>(slot);
  }

  // The portable pass's picture: light directions in single precision.
  static void portable_mask(const render::shadows::Scene& scene,
                            const render::shadows::Camera& camera,
                            const render::shadows::Vec3& light,
                            const std::optional<render::shadows::ReceiverPlane>& receiver,
                            std::vector<uint8_t>& mask) {
    // The trailing arguments match those the tests use for their CPU reference masks, so both are
    // made by the same rules.
    render::shadows::render_mask(scene, camera, light, receiver, mask, nullptr, true, false,
                                 std::nullopt);
  }

  // Back ends.
  bool native = true;
  bool metal = false;
  bool dxr = false;
  bool gpu_geometry = false;
  uint64_t resident_casters = 0;
  float separation = 16;
  bool hardware_shadows = false;  // a hardware submission succeeds
  // A resident-casters hardware submission succeeds (with `hardware_shadows`).
  bool hardware_with_resident = true;
  bool portable_resident = true;  // the window's portable pass succeeds
  bool own_device = true;         // the portable pass on its own device succeeds
  bool reflections_traced = false;
  std::string portable_text = "Portable compute shadows";

  // What happened.
  std::vector<ShadowCall> shadow_calls;
  std::vector<ReflectionCall> reflections;
  int dxr_renders = 0;
  int own_device_renders = 0;
  std::optional<std::vector<uint8_t>> mono_mask;
  std::array<std::optional<std::vector<uint8_t>>, 2> eye_masks;

 private:
  static double mean_x(const render::shadows::Scene& scene) {
    double sum = 0;
    for (const render::shadows::Triangle& t : scene.triangles) sum += t.a.x + t.b.x + t.c.x;
    // Each triangle has three corners: a single one with x at 0, 3 and 6 sums to 9 and gives 3.
    // The empty case is answered first to avoid dividing by zero.
    return scene.triangles.empty() ? 0 : sum / (3.0 * static_cast<double>(scene.triangles.size()));
  }

  bool submit(int eye, const render::shadows::Scene& scene, const render::shadows::Camera& camera,
              const render::shadows::Vec3& light,
              const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
              bool resident) {
    // The entry is added before the outcome is known; a chain of fallbacks therefore appears in
    // order, one entry per attempt.
    shadow_calls.push_back({.eye = eye,
                            .hardware = hardware,
                            .resident_casters = resident,
                            .triangles = scene.triangles.size(),
                            .mean_x = mean_x(scene),
                            .camera = camera,
                            .receiver = receiver});
    // With hardware_shadows on and hardware_with_resident off, a hardware request with resident
    // casters fails and the same request without them succeeds. Portable requests look at
    // portable_resident only.
    const bool made =
        hardware ? hardware_shadows && (!resident || hardware_with_resident) : portable_resident;
    auto& kept = eye < 0 ? mono_mask : eye_masks[static_cast<size_t>(eye)];
    // Dropping the old mask first means a failed or hardware submission cannot leave an earlier
    // frame's mask to be read back.
    kept.reset();
    if (made && !hardware) {
      kept.emplace();
      portable_mask(scene, camera, light, receiver, *kept);
    }
    return made;
  }
};

}  // namespace zorvane::testing
