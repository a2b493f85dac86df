/*
 * Traces the shadows of one view, the mono frame or a single eye, and picks the back-end for each
 * request. submit resets the last request's state, checks that the GPU road is open, finds out
 * whether the view's resident casters can be used, traces the ground-only motion version if one is
 * wanted and then the main mask. The portable tracer serves requests without hardware; otherwise
 * Metal is used where available and Direct3D where not. The flags and motion output describe the
 * latest request, so they are read after submit.
 */
#include "app/window/shadow_submission.h"

#include <string>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

namespace {

using render::shadows::Camera;
using render::shadows::ReceiverPlane;
using render::shadows::Scene;
using render::shadows::Vec3;

// Lets geometry() return a reference even where a view has no scene; it lives as long as the
// program.
const render::GpuRayGeometryOutput kNoShadowGeometry{};

const char* shadow_flag_text(bool on) {
  return on ? "1" : "0";
}

}  // namespace

ShadowSubmission::ShadowSubmission(std::optional<uint32_t> eye)
    : eye_(eye), dxr_(eye.has_value()), motion_dxr_(eye.has_value()) {}

const render::GpuRayGeometryOutput& ShadowSubmission::geometry(
    const RaySubmissionContext& context) const {
  if (!eye_) return context.scenes.main;
  if (*eye_ > 1 || !context.scenes.stereo_frame_valid) return kNoShadowGeometry;
  return context.scenes.eyes[*eye_];
}

// True for an eye after a stereo submission and for the mono view after a mono one; in the mixed
// cases the resident scene belongs to another view.
bool ShadowSubmission::follows_own_submission(const RaySubmissionContext& context) const {
  return eye_.has_value() == context.scenes.stereo;
}

bool ShadowSubmission::submit(const RaySubmissionContext& context, const Scene& scene,
                              Camera camera, const Vec3& light,
                              const std::optional<ReceiverPlane>& receiver, bool hardware,
                              bool resident_casters) {
  hardware_requested_ = hardware;
  metal_used_ = false;
  motion_output_ = {};
  // Without a receiver plane there is no ground to shade: the motion version is trivially ready.
  motion_ready_ = !receiver.has_value();

  // Hardware requests need the GPU renderer and can be switched off by the environment; portable
  // ones need the native road. A closed gate returns after the reset above, so no motion output of
  // an earlier request survives.
  const bool gate = hardware ? context.gpu_renderer &&
                                   !diagnostics::environment_switch("ZORVANE_DISABLE_GPU_EFFECTS")
                             : context.native_gpu;
  if (!gate) return false;
  if (context.renderer != nullptr) SDL_FlushRenderer(context.renderer);

  // An eye traces its own scene's casters only after the stereo submission drew them.
  const render::GpuRayGeometryOutput& own = geometry(context);
  const bool resident = resident_casters && ray_geometry_usable(own, false) &&
                        (!eye_ || follows_own_submission(context));
  // Null tells the hardware tracer that there are no resident casters, leaving it the casters in
  // `scene`.
  const render::GpuRayGeometryOutput* resident_geometry = resident ? &own : nullptr;

  // The motion pass follows the mono submission only; an eye's follows its own eye.
  if (receiver && (eye_ || follows_own_submission(context)) && context.motion_blur_live) {
    motion_ready_ =
        submit_motion(context, scene, camera, light, *receiver, hardware, resident_geometry);
    if (diagnostics::kTraceGpu.on()) {
      std::string line = std::string("motion-ground-shadow: ready=") +
                         shadow_flag_text(motion_ready_) +
                         " hardware=" + shadow_flag_text(hardware) +
                         " resident_geometry=" + shadow_flag_text(resident_geometry != nullptr);
      if (eye_) line += " eye=" + std::to_string(*eye_);
      diagnostics::write_line(line);
    }
  }

  // The portable tracer is not given the resident geometry; it works from `scene` alone.
  if (!hardware) {
    return portable_.render_resident(context.device, scene, camera, light, receiver, false);
  }
  if (hardware_.available(context.device)) {
    // Set before the trace, so it names the back-end that was tried, whether or not it succeeds.
    metal_used_ = true;
    return hardware_.render_shadows(context.device, scene, resident_geometry, camera, light,
                                    receiver, false, std::nullopt);
  }
  return submit_dxr(context, scene, camera, light, receiver, resident_casters);
}

bool ShadowSubmission::submit_motion(const RaySubmissionContext& context, const Scene& scene,
                                     Camera camera, const Vec3& light,
                                     const ReceiverPlane& receiver, bool hardware,
                                     const render::GpuRayGeometryOutput* geometry) {
  // The branches differ in tracer only. The output is taken over even when the trace fails, so
  // motion_ready_ has to be checked before motion_output_ is used.
  bool ok = false;
  if (!hardware) {
    ok = motion_portable_.render_resident(context.device, scene, camera, light, receiver, true);
    motion_output_ = motion_portable_.output();
  } else if (hardware_.available(context.device)) {
    // Availability is asked of the main tracer, hardware_, so the motion version and the main mask
    // choose the same back-end.
    ok = motion_hardware_.render_shadows(context.device, scene, geometry, camera, light, receiver,
                                         true, std::nullopt);
    motion_output_ = motion_hardware_.shadow_output();
  } else {
    // This platform's Direct3D tracer takes neither resident geometry nor a ground-only
    // request: it declines every frame.
    ok = motion_dxr_.render_resident(context.device, scene, camera, light, receiver);
    motion_output_ = motion_dxr_.output();
  }
  return ok;
}

bool ShadowSubmission::submit_dxr(const RaySubmissionContext& context, const Scene& scene,
                                  Camera camera, const Vec3& light,
                                  const std::optional<ReceiverPlane>& receiver,
                                  bool resident_casters) {
  // Without a wish for resident casters, the tracer's own answer is the result and no decline is
  // traced.
  if (!resident_casters) {
    return dxr_.render_resident(context.device, scene, camera, light, receiver);
  }
  const render::GpuRayGeometryOutput& own = geometry(context);
  const bool usable = follows_own_submission(context) && ray_geometry_usable(own, false);
  // An eye without its stereo casters has nothing to decline: the caller retries without them.
  if (eye_ && !usable) return false;
  if (usable && dxr_.render_resident(context.device, scene, camera, light, receiver)) return true;
  if (kTraceGpuRays.on()) {
    diagnostics::write_line(
        "ray-scene declined: complete=" + std::string(shadow_flag_text(own.complete)) +
        " vertices=" + std::to_string(own.vertex_count) + " status=" + dxr_.status());
  }
  return false;
}

// Tells from the tracer's status text whether the resident casters were used, so the constants
// have to match those texts exactly. Portable requests give false.
bool ShadowSubmission::gpu_geometry() const {
  if (metal_used_) return hardware_.status() == kMetalResidentCastersStatus;
  if (hardware_requested_) return dxr_.status() == kDxrResidentCastersStatus;
  return false;
}

void ShadowSubmission::release_device() {
  hardware_.release_device();
  motion_hardware_.release_device();
  dxr_.release_device();
  motion_dxr_.release_device();
  portable_.release_device();
  motion_portable_.release_device();
  // The output and flags are cleared with the devices, so nothing refers to a released mask before
  // the next submit.
  motion_output_ = {};
  motion_ready_ = false;
  hardware_requested_ = false;
  metal_used_ = false;
}

}  // namespace zorvane::app
