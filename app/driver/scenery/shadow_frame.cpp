/*
 * Decides which of a frame's passes need shadow casters, places light, ground plane and ray camera
 * in camera space, and carries the shadow request through to a mask. begin_frame must come before
 * the draws that add casters, as it empties the scene they fill; select_shadow_pass follows once
 * they are in. That request either only builds the scene for other passes, hands over to
 * gpu_shadow_pass, or traces on the CPU. Its results lie in the flags, which tell whether the mask
 * buffers hold anything current.
 */
#include "app/driver/scenery/shadow_frame.h"

#include <algorithm>
#include <variant>

#include "app/driver/frame/visible_objects.h"
#include "app/driver/scenery/reflection_choice.h"
#include "app/driver/scenery/scenery_diagnostics.h"
#include "diagnostics/trace.h"
#include "render/raylight/shadow_mask.h"
#include "render/software/software_renderer.h"

namespace zorvane::app {

namespace {

// A world direction turned into camera space (no wrapping: directions are not positions).
render::shadows::Vec3 turned(const simulation::MatrixQ15& view, const render::shadows::Vec3& d) {
  std::array<double, 3> out{};
  for (size_t row = 0; row < 3; ++row) {
    // Matrix entries are Q15 fractions, so an entry of 16384 with d.y = 1 adds 16384 / 32768 = 0.5
    // to the row's sum.
    out[row] = (view[row * 3] * d.x + view[row * 3 + 1] * d.y + view[row * 3 + 2] * d.z) / 32768.0;
  }
  return {out[0], out[1], out[2]};
}

}  // namespace

void collect_recorded_casters(const render::GpuSceneRecording& recording,
                              render::shadows::Scene& scene) {
  for (const render::GpuDrawRecord& record : recording.draws) {
    const auto* model = std::get_if<render::GpuModelDraw>(&record);
    // Recorded draws of other kinds, and models not marked as ray casters, add no triangles.
    if (model == nullptr || !model->ray_caster) continue;
    render::SoftwareRenderer(model->settings)
        .collect_shadow_casters(*model->shape, model->pose, scene);
  }
}

CasterNeeds caster_needs(const ShadowSettings& s, uint32_t ground,
                         const std::array<int32_t, 256>& materials) {
  const bool software = s.renderer == simulation::RendererMode::kSoftware;
  CasterNeeds needs;
  // The forced portable shadows do not ask for the software renderer, so they are the one way a
  // GPU frame sets this flag.
  needs.ray_shadows =
      (software && s.software_shadows) || (s.force_portable_shadows && s.ray_tracing);
  needs.reflections = software && s.reflective_surfaces != 0;
  const bool water_setting = software && s.environment_ground &&
                             (s.environment_material == 0 || s.environment_material == 5);
  // Ground mode 6 counts as water by itself; mode 1 does so only when its materials contain water,
  // and the other modes never do.
  const bool water_ground = ground == 6 || (ground == 1 && water_present(1, materials));
  needs.water = water_setting && water_ground;
  needs.fog = s.volumetric_fog != 0;
  return needs;
}

ShadowRays shadow_rays(const ShadowRayInputs& in) {
  ShadowRays out;
  const double scale = in.scale;
  out.light = turned(in.view, {-1, -1, -1});
  // The ground plane at the ground height, seen from the eye (y points down).
  const std::array<double, 3> point =
      camera_space({0, static_cast<double>(in.ground), 0}, {0, in.eye[1], 0}, in.view);
  // The eye's x and z stay 0 on both sides of the subtraction, because a level plane is fixed by
  // height alone. Only the normal is brought to unit length here; the light keeps the length of
  // (-1, -1, -1).
  out.plane = {.point = {point[0], point[1], point[2]},
               .normal = render::shadows::unit_or_zero(turned(in.view, {0, 1, 0}))};
  // Everything measured in pixels grows with the scale: a 256 x 192 layer at scale 2 gives a 512 x
  // 384 image with focal length 512, and a vanishing point at x = 128 moves to 256.
  out.camera = {.width = in.layer_width * in.scale,
                .height = in.layer_height * in.scale,
                .focal_x = 256 * scale,
                .center_x = in.vanish[0] * scale,
                .center_y = in.vanish[1] * scale,
                .focal_y = 0,
                .quality = in.quality,
                .softness = in.softness};
  return out;
}

void ShadowFrame::begin_frame(bool caster_colours) {
  scene_.reset_for_frame(caster_colours);
  casters_collected_ = false;
  has_mask_ = false;
  gpu_mask_ = false;
  hardware_result_ = false;
  stereo_shadows_ = false;
  for (Eye& eye : eyes_) eye.has_mask = eye.resident = eye.hardware = false;
  plane_.reset();
}

void ShadowFrame::collect_cpu_casters(const render::GpuSceneRecording* recording) {
  // The flag keeps a second call in the same frame from adding every recorded triangle twice. It
  // is set even without a recording, since the draws have then already filled the scene.
  if (casters_collected_) return;
  if (kTraceGpuRays.on()) diagnostics::write_line("ray-scene CPU caster fallback");
  if (recording != nullptr) collect_recorded_casters(*recording, scene_);
  casters_collected_ = true;
}

bool ShadowFrame::select_shadow_pass(const ShadowSettings& s, const CasterNeeds& needs,
                                     bool drop_shadows_on, const ShadowRayInputs& rays,
                                     render::RowWorkers* workers, const ShadowRoadFrame& road) {
  // The request can run again within a frame, so it drops the earlier run's masks first; the
  // collected casters are kept.
  has_mask_ = false;
  gpu_mask_ = false;
  hardware_result_ = false;
  stereo_shadows_ = false;
  for (Eye& eye : eyes_) eye.has_mask = eye.resident = eye.hardware = false;
  recording_ = road.recording;
  if (!needs.casters()) return false;
  // Without drop shadows the scene serves the reflections and the fog only.
  if (!drop_shadows_on) {
    if (needs.receivers()) {
      collect_cpu_casters(recording_);
      scene_.build();
    }
    return false;
  }
  const ShadowRays set = shadow_rays(rays);
  camera_ = set.camera;
  plane_ = set.plane;
  light_ = set.light;
  const bool software = s.renderer == simulation::RendererMode::kSoftware;
  if (!needs.ray_shadows || (!software && road.window == nullptr)) {
    // No mask this frame, or no window to draw one in: the scene serves the other passes.
    collect_cpu_casters(recording_);
    scene_.build();
    return false;
  }
  if (!software) {
    const std::string status = gpu_shadow_pass(s, workers, road);
    // An empty status means that nothing new is to be reported here, and the last one stays.
    if (!status.empty()) set_status(status);
    return has_mask_ || gpu_mask_;
  }
  // The models and the terrain added their casters while drawing; none: no shadows.
  collect_cpu_casters(recording_);
  if (scene_.triangles.empty()) return false;
  cpu_mask(s.renderer, workers);
  set_status("CPU shadows (software renderer)");
  return has_mask_;
}

bool ShadowFrame::cpu_mask(simulation::RendererMode renderer, render::RowWorkers* workers) {
  has_mask_ = guard_.run(renderer, [&] {
    // The build is inside the guarded call too, so a failure there also ends as a frame without a
    // mask.
    if (!scene_.built) scene_.build();
    render::shadows::render_mask(scene_, camera_, light_, plane_, mask_, workers, false, false,
                                 std::nullopt);
  });
  return has_mask_;
}

void ShadowFrame::set_status(const std::string& status) {
  if (status == status_) return;
  status_ = status;
  if (kTraceGpu.on()) diagnostics::write_line("shadow-backend: " + status);
}

}  // namespace zorvane::app
