// The frame's ray-traced shadows: whether the frame gathers shadow casters at all, where the sun,
// the ground plane and the ray image lie, and the shadow mask: on the CPU from the casters the
// model and terrain draws added to the frame's scene, or on the GPU road in the window, tried back
// end after back end (hardware rays, the portable compute pass, the CPU), per eye in stereo.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/driver/scenery/ray_window.h"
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
  uint8_t stereo_output = 0;           // STEREO_OUTPUT
  uint16_t stereo_convergence = 1024;  // STEREO_CONVERGENCE
};

// The switches of the shadow request.
struct ShadowSwitches {
  bool disable_dxr = false;             // ZORVANE_DISABLE_DXR
  bool disable_portable = false;        // ZORVANE_DISABLE_PORTABLE_SHADOWS
  bool shadow_reference = false;        // ZORVANE_TEST_SHADOW_REFERENCE, in a test run
  bool shadow_mask = false;             // ZORVANE_TEST_SHADOW_MASK, in a test run
  bool stereo_shadow_download = false;  // ZORVANE_TEST_STEREO_SHADOW_DOWNLOAD, in a test run
  bool test_run = false;
};

// The GPU road's share of the shadow request: the window, and what became of the frame's scene.
struct ShadowRoadFrame {
  RayWindow* window = nullptr;  // null: no GPU back end is asked
  // The frame's recording when it was recorded for the GPU; its model records give the casters.
  const render::GpuSceneRecording* recording = nullptr;
  bool scene_resident = false;     // the recorded scene was drawn on the GPU and stays there
  bool resident_permitted = true;  // no software draw added casters this frame
  bool mono_only = false;          // the request runs again after a stereo fall-back
  ShadowSwitches switches{};
};

// Hardware rays: RAY_TRACING on the GPU renderer, not switched off, and a tracer the device has.
bool hardware_rays_available(const ShadowSettings& s, const ShadowSwitches& switches,
                             const RayWindow& window);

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

  // Builds the scene and, when the frame traces shadows, the mask: a CPU mask, or one left
  // resident in the road's window. True when a mask was made. A CPU pass that fails leaves the
  // frame without shadows (one warning per renderer).
  bool select_shadow_pass(const ShadowSettings& s, const CasterNeeds& needs, bool drop_shadows_on,
                          const ShadowRayInputs& rays, render::RowWorkers* workers,
                          const ShadowRoadFrame& road = {});

  // Once per frame: the casters of the recorded model draws join the scene (on the software road
  // the model draws added theirs while drawing).
  void collect_cpu_casters(const render::GpuSceneRecording* recording);
  bool casters_collected() const { return casters_collected_; }

  render::shadows::Scene& scene() { return scene_; }
  const render::shadows::Scene& scene() const { return scene_; }
  const std::vector<uint8_t>& mask() const { return mask_; }
  const render::shadows::Camera& camera() const { return camera_; }
  const std::optional<render::shadows::ReceiverPlane>& plane() const { return plane_; }
  const render::shadows::Vec3& light() const { return light_; }
  // A CPU mask (made on the CPU, read back, or a copy of the resident one).
  bool has_mask() const { return has_mask_; }
  // The mono mask stays resident in the window.
  bool gpu_mask() const { return gpu_mask_; }
  // A hardware back end made the mono mask.
  bool hardware_result() const { return hardware_result_; }
  // Only the per-eye passes made masks (hardware rays over resident casters).
  bool stereo_shadows() const { return stereo_shadows_; }
  const std::vector<uint8_t>& eye_mask(uint32_t eye) const { return eyes_.at(eye).mask; }
  bool eye_has_mask(uint32_t eye) const { return eyes_.at(eye).has_mask; }
  bool eye_resident(uint32_t eye) const { return eyes_.at(eye).resident; }
  const std::string& status() const { return status_; }

 private:
  struct Eye {
    std::vector<uint8_t> mask;
    bool has_mask = false;
    bool resident = false;  // the eye's mask stays in the window
    bool hardware = false;  // made by a hardware back end
  };

  void set_status(const std::string& status);
  bool cpu_mask(simulation::RendererMode renderer, render::RowWorkers* workers);
  // The GPU road's back ends in their order; the status they leave.
  std::string gpu_shadow_pass(const ShadowSettings& s, render::RowWorkers* workers,
                              const ShadowRoadFrame& road);
  std::string portable_or_cpu(RayWindow& window, render::RowWorkers* workers,
                              const ShadowSwitches& switches);
  std::string hardware_status(const RayWindow& window) const;
  void stereo_eyes(const ShadowSettings& s, bool hardware, bool cpu_copy,
                   render::RowWorkers* workers, const ShadowRoadFrame& road);
  // The eye's copy of the scene and the receiver moved by -offset in x.
  void shift_scene(double offset);

  render::shadows::Scene scene_;
  render::shadows::Scene eye_scene_;
  const render::GpuSceneRecording* recording_ = nullptr;
  std::vector<uint8_t> mask_;
  render::shadows::Camera camera_;
  render::shadows::Vec3 light_;
  std::optional<render::shadows::ReceiverPlane> plane_;
  std::optional<render::shadows::ReceiverPlane> eye_plane_;
  bool casters_collected_ = false;
  bool has_mask_ = false;
  bool gpu_mask_ = false;
  bool hardware_result_ = false;
  bool stereo_shadows_ = false;
  std::array<Eye, 2> eyes_{};
  std::string status_;
  ShadowPassGuard guard_;
};

}  // namespace zorvane::app
