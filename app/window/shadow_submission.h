// The shadow mask of one view (the mono frame or one eye of a stereo frame), rendered on the GPU
// next to the scene so that the native road's effects chain reads it without a read-back. The
// view picks the back-end: hardware ray tracing when asked for and the device has it, else the
// Direct3D ray tracer (unavailable on this platform), or the portable compute shadows when
// hardware is not asked for. With live motion blur it also renders a "motion" ground shadow for
// the motion-blur underlay. Every back-end keeps its GPU objects between frames.
//
// No exception leaves a submission: a refused gate, unusable geometry or a failed back-end gives
// false, and the back-end keeps its reason in status(). The caller then retries without resident
// casters or falls back to portable or CPU shadows.
#pragma once

#include <cstdint>
#include <optional>

#include "app/window/ray_submission_context.h"
#include "render/gpu/lighting/gpu_portable_shadows.h"
#include "render/gpu/lighting/metal_hardware_rt.h"
#include "render/gpu/lighting/unavailable_ray_backends.h"
#include "render/scene/resident_shadow_mask.h"
#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"

namespace zorvane::app {

// The status texts with which the hardware back-ends say they traced the scene's resident
// casters.
inline constexpr const char* kMetalResidentCastersStatus =
    "Metal hardware rays from resident GPU casters";
inline constexpr const char* kDxrResidentCastersStatus =
    "GPU-resident SDL geometry and DXR shadows";

class ShadowSubmission {
 public:
  // `eye`: none for the mono view, 0 or 1 for an eye of the stereo frame.
  explicit ShadowSubmission(std::optional<uint32_t> eye);
  ShadowSubmission(const ShadowSubmission&) = delete;
  ShadowSubmission& operator=(const ShadowSubmission&) = delete;

  // Renders the view's shadow mask; true when a mask is resident in the chosen back-end.
  // `hardware`: hardware ray tracing is asked for; `resident_casters`: the hardware back-ends may
  // trace the triangles the GPU scene produced instead of `scene`.
  bool submit(const RaySubmissionContext& context, const render::shadows::Scene& scene,
              render::shadows::Camera camera, const render::shadows::Vec3& light,
              const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
              bool resident_casters);

  // Whether the last hardware pass really traced the resident casters.
  bool gpu_geometry() const;

  // The motion ground shadow of the last submission and whether it is ready (always ready
  // without a receiver plane: there is no ground to shade).
  const render::ResidentShadowMask& motion_output() const { return motion_output_; }
  bool motion_ready() const { return motion_ready_; }

  render::shadows::PortableShadows& portable() { return portable_; }
  render::shadows::MetalHardwareRt& hardware() { return hardware_; }
  const render::shadows::MetalHardwareRt& hardware() const { return hardware_; }
  // Whether either hardware tracer (main or motion) still compiles its pipelines.
  bool preparing_pipelines() const {
    return hardware_.preparing_pipelines() || motion_hardware_.preparing_pipelines();
  }
  render::shadows::SdlDxrShadows& dxr() { return dxr_; }
  const render::shadows::SdlDxrShadows& dxr() const { return dxr_; }

  // Releases every back-end's GPU objects and forgets the last submission.
  void release_device();

 private:
  // The pass of the motion ground shadow; its success.
  bool submit_motion(const RaySubmissionContext& context, const render::shadows::Scene& scene,
                     render::shadows::Camera camera, const render::shadows::Vec3& light,
                     const render::shadows::ReceiverPlane& receiver, bool hardware,
                     const render::GpuRayGeometryOutput* geometry);
  // Hardware asked for on a device without Metal: the Direct3D ray tracer.
  bool submit_dxr(const RaySubmissionContext& context, const render::shadows::Scene& scene,
                  render::shadows::Camera camera, const render::shadows::Vec3& light,
                  const std::optional<render::shadows::ReceiverPlane>& receiver,
                  bool resident_casters);
  // This view's scene's ray geometry, and whether the last scene submission was this view's
  // kind (mono for the mono view, stereo for an eye).
  const render::GpuRayGeometryOutput& geometry(const RaySubmissionContext& context) const;
  bool follows_own_submission(const RaySubmissionContext& context) const;

  std::optional<uint32_t> eye_;
  render::shadows::MetalHardwareRt hardware_;
  render::shadows::MetalHardwareRt motion_hardware_;
  render::shadows::SdlDxrShadows dxr_;
  render::shadows::SdlDxrShadows motion_dxr_;
  render::shadows::PortableShadows portable_;
  render::shadows::PortableShadows motion_portable_;
  render::ResidentShadowMask motion_output_;
  bool motion_ready_ = false;
  bool hardware_requested_ = false;
  bool metal_used_ = false;
};

}  // namespace zorvane::app
