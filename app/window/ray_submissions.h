// The window's ray-traced lighting on the GPU: the shadow masks and reflections of the mono frame
// and of the two eyes of a stereo frame, each view with back-ends of its own that keep their GPU
// objects between frames until the window releases its renderer. The driver builds the frame's
// casters and asks for a mask per view and for reflections per slot; the native road's effects
// chain reads the results from the back-ends in the same frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "app/window/ray_submission_context.h"
#include "app/window/reflection_submission.h"
#include "app/window/shadow_mask_stage.h"
#include "app/window/shadow_submission.h"

namespace zorvane::app {

class RaySubmissions {
 public:
  RaySubmissions();
  RaySubmissions(const RaySubmissions&) = delete;
  RaySubmissions& operator=(const RaySubmissions&) = delete;

  // The mono frame's shadow mask; see ShadowSubmission::submit.
  bool submit_shadows(const RaySubmissionContext& context, const render::shadows::Scene& scene,
                      render::shadows::Camera camera, const render::shadows::Vec3& light,
                      const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
                      bool resident_casters);
  // Eye 0 or 1 of a stereo frame; false for any other eye.
  bool submit_stereo_shadows(uint32_t eye, const RaySubmissionContext& context,
                             const render::shadows::Scene& scene, render::shadows::Camera camera,
                             const render::shadows::Vec3& light,
                             const std::optional<render::shadows::ReceiverPlane>& receiver,
                             bool hardware, bool resident_casters);
  bool shadow_gpu_geometry() const;
  // Throws std::out_of_range "array::at" for an eye above 1.
  bool stereo_shadow_gpu_geometry(uint32_t eye) const;

  // The request's reflections. Refused (false, no GPU work) on a window without the native road,
  // for a slot of another kind than the last scene submission (an eye after a mono one, mono
  // after a stereo one), a palette of other than 256 entries, with ZORVANE_DISABLE_GPU_EFFECTS,
  // or when the slot's scene has no usable ray geometry.
  bool submit_reflections(const RaySubmissionContext& context, const GpuReflectionRequest& request);

  // The mono view (eye none) or an eye's.
  ShadowSubmission& shadows(std::optional<uint32_t> eye);
  // Slot 0 or 1 an eye's, 2 or more the mono frame's.
  const ReflectionSubmission& reflections(uint32_t slot) const;

  // The identity of the view's resident portable mask as the driver names it to the
  // presentation (the buffer that holds it); none when no mask is resident.
  std::optional<uint64_t> shadow_owner(std::optional<uint32_t> eye);
  // The same for the slot's resident reflections: the Metal tracer's output when the slot's last
  // request used it, else the Direct3D tracer's.
  std::optional<uint64_t> reflection_owner(uint32_t slot);
  // Every back-end that can hold a resident mask, in the order both presentations ask them for a
  // shadow owner's mask: mono portable, mono Direct3D, the eyes' portable passes, the eyes'
  // Direct3D tracers. They live as long as this object.
  std::span<const GpuShadowSource> shadow_sources() const { return shadow_sources_; }
  // The resident mask `owner` names, from the first of those back-ends that holds it, for the
  // native road to read in place; none when no back-end holds it.
  std::optional<render::ResidentShadowMask> owner_shadow_mask(uint64_t owner) const;

  // Whether any of the nine hardware ray tracers (each view's shadow and motion shadow tracers,
  // each slot's motion reflection tracer) still compiles its pipelines in the background.
  bool preparing_pipelines() const;

  void release_device();

 private:
  ShadowSubmission mono_shadows_;
  std::array<ShadowSubmission, 2> eye_shadows_;
  // Left eye, right eye, mono.
  std::array<ReflectionSubmission, 3> reflections_;
  // The back-ends that can hold a resident mask, in the order above, and the same as the
  // software presentation sees them.
  using ShadowBackend =
      std::variant<render::shadows::PortableShadows*, render::shadows::SdlDxrShadows*>;
  std::array<ShadowBackend, 6> shadow_backends_;
  std::array<GpuShadowSource, 6> shadow_sources_;
};

}  // namespace zorvane::app
