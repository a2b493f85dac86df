// The frame's ray-traced shadows on the software road: whether the frame gathers shadow casters
// at all, where the sun, the ground plane and the ray image lie, and the CPU shadow mask made
// from the casters the model and terrain draws added to the frame's scene.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/driver/scenery/shadow_pass_guard.h"
#include "render/scene/scene_recording.h"
#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"
#include "render/workers/row_workers.h"
#include "simulation/game/game_settings.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::app {

struct ShadowSettings {
  simulation::RendererMode renderer = simulation::RendererMode::kGpu;
  bool software_shadows = false;      // SOFTWARE_SHADOWS
  bool ray_tracing = false;           // RAY_TRACING
  uint32_t ray_quality = 2;           // RAY_TRACING_QUALITY
  uint32_t softness = 2;              // SHADOW_SOFTNESS
  uint32_t reflective_surfaces = 0;   // REFLECTIVE_SURFACES
  uint32_t volumetric_fog = 0;        // VOLUMETRIC_FOG
  bool environment_ground = false;    // ENVIRONMENT_0
  uint32_t environment_material = 0;  // ENVIRONMENT_1
  // A test run's ZORVANE_TEST_FORCE_PORTABLE_SHADOWS: ray shadows whenever RAY_TRACING is on.
  bool force_portable_shadows = false;
};

// What the frame's ray passes need from the scene.
struct CasterNeeds {
  bool ray_shadows = false;  // a shadow mask is traced (no flattened drop shadows then)
  bool reflections = false;  // software reflections
  bool water = false;        // software water reflections
  bool fog = false;          // volumetric fog
  bool receivers() const { return reflections || water || fog; }
  bool casters() const { return ray_shadows || receivers(); }
};

// Before the models: the water flag is narrowed by the frame's ground mode and materials.
CasterNeeds caster_needs(const ShadowSettings& s, uint32_t ground,
                         const std::array<int32_t, 256>& materials);

// The frame's camera and ground as the ray passes see them.
struct ShadowRayInputs {
  std::array<double, 3> eye{};
  simulation::MatrixQ15 view{};
  int16_t ground = 0;  // "SHADOWHEIGHT"
  uint32_t layer_width = 256;
  uint32_t layer_height = 192;
  uint32_t scale = 1;              // the ray image scale
  std::array<double, 2> vanish{};  // logical pixels, already offset as for the models
  uint32_t quality = 2;
  uint32_t softness = 2;
};

struct ShadowRays {
  render::shadows::Camera camera;
  render::shadows::Vec3 light;
  render::shadows::ReceiverPlane plane;
};
ShadowRays shadow_rays(const ShadowRayInputs& in);

// The casters of a recorded frame, whose models were recorded instead of drawn into the scene:
// every model record that casts rays adds its triangles, in the frame's drawing order.
void collect_recorded_casters(const render::GpuSceneRecording& recording,
                              render::shadows::Scene& scene);

// The per-run shadow request of the software road.
class ShadowFrame {
 public:
  // The frame's start: an empty caster scene and no mask. The casters carry their colours when
  // the frame's reflections (of the models or in the water) read them.
  void begin_frame(bool caster_colours);

  // Builds the scene and, when the frame traces shadows, the CPU mask. True when a mask was
  // made. A pass that fails leaves the frame without shadows (one warning per renderer).
  bool select_shadow_pass(const ShadowSettings& s, const CasterNeeds& needs, bool drop_shadows_on,
                          const ShadowRayInputs& rays, render::RowWorkers* workers);

  render::shadows::Scene& scene() { return scene_; }
  const render::shadows::Scene& scene() const { return scene_; }
  const std::vector<uint8_t>& mask() const { return mask_; }
  const render::shadows::Camera& camera() const { return camera_; }
  const std::optional<render::shadows::ReceiverPlane>& plane() const { return plane_; }
  bool has_mask() const { return has_mask_; }
  const std::string& status() const { return status_; }

 private:
  void set_status(const std::string& status);

  render::shadows::Scene scene_;
  std::vector<uint8_t> mask_;
  render::shadows::Camera camera_;
  std::optional<render::shadows::ReceiverPlane> plane_;
  bool has_mask_ = false;
  std::string status_;
  ShadowPassGuard guard_;
};

}  // namespace zorvane::app
