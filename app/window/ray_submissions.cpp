#include "app/window/ray_submissions.h"

#include <algorithm>
#include <stdexcept>

#include "diagnostics/environment.h"

namespace zorvane::app {

namespace {

constexpr uint32_t kMonoReflectionSlot = 2;

uint32_t reflection_slot_index(uint32_t slot) {
  return std::min(slot, kMonoReflectionSlot);
}

// A resident mask is known by the buffer that holds it.
std::optional<uint64_t> ray_mask_identity(const render::ResidentShadowMask& mask) {
  if (mask.buffer == nullptr) return std::nullopt;
  return reinterpret_cast<uintptr_t>(mask.buffer);
}

GpuShadowSource portable_shadow_source(render::shadows::PortableShadows& pass) {
  return {.identity = [&pass] { return ray_mask_identity(pass.output()); },
          .readback = [&pass](std::vector<uint8_t>& mask) { return pass.readback(mask); },
          .status = [&pass] { return pass.status(); }};
}

GpuShadowSource dxr_shadow_source(render::shadows::SdlDxrShadows& tracer) {
  return {.identity = [&tracer] { return ray_mask_identity(tracer.output()); },
          .readback = [&tracer](std::vector<uint8_t>& mask) { return tracer.readback(mask); },
          .status = [&tracer] { return tracer.status(); }};
}

}  // namespace

RaySubmissions::RaySubmissions()
    : mono_shadows_(std::nullopt),
      eye_shadows_{ShadowSubmission(0), ShadowSubmission(1)},
      reflections_{ReflectionSubmission(true), ReflectionSubmission(true),
                   ReflectionSubmission(false)},
      shadow_sources_{portable_shadow_source(mono_shadows_.portable()),
                      dxr_shadow_source(mono_shadows_.dxr()),
                      portable_shadow_source(eye_shadows_[0].portable()),
                      portable_shadow_source(eye_shadows_[1].portable()),
                      dxr_shadow_source(eye_shadows_[0].dxr()),
                      dxr_shadow_source(eye_shadows_[1].dxr())} {}

std::optional<uint64_t> RaySubmissions::shadow_owner(std::optional<uint32_t> eye) {
  return ray_mask_identity(shadows(eye).portable().output());
}

std::optional<uint64_t> RaySubmissions::reflection_owner(uint32_t slot) {
  const uint32_t index = reflection_slot_index(slot);
  const ReflectionSubmission& reflections = reflections_[index];
  ShadowSubmission& view = index < kMonoReflectionSlot ? eye_shadows_[index] : mono_shadows_;
  const render::shadows::ResidentReflection output = reflections.metal_used()
                                                         ? view.hardware().reflection_output()
                                                         : reflections.dxr().reflection_output();
  if (output.buffer == nullptr) return std::nullopt;
  return reinterpret_cast<uintptr_t>(output.buffer);
}

bool RaySubmissions::submit_shadows(const RaySubmissionContext& context,
                                    const render::shadows::Scene& scene,
                                    render::shadows::Camera camera,
                                    const render::shadows::Vec3& light,
                                    const std::optional<render::shadows::ReceiverPlane>& receiver,
                                    bool hardware, bool resident_casters) {
  return mono_shadows_.submit(context, scene, camera, light, receiver, hardware, resident_casters);
}

bool RaySubmissions::submit_stereo_shadows(
    uint32_t eye, const RaySubmissionContext& context, const render::shadows::Scene& scene,
    render::shadows::Camera camera, const render::shadows::Vec3& light,
    const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
    bool resident_casters) {
  // A submission answers with false rather than throwing: there is no third eye to draw for.
  if (eye > 1) return false;
  return eye_shadows_[eye].submit(context, scene, camera, light, receiver, hardware,
                                  resident_casters);
}

bool RaySubmissions::shadow_gpu_geometry() const {
  return mono_shadows_.gpu_geometry();
}

bool RaySubmissions::stereo_shadow_gpu_geometry(uint32_t eye) const {
  if (eye > 1) throw std::out_of_range("array::at");
  return eye_shadows_[eye].gpu_geometry();
}

bool RaySubmissions::submit_reflections(const RaySubmissionContext& context,
                                        const GpuReflectionRequest& request) {
  const uint32_t index = reflection_slot_index(request.slot);
  ReflectionSubmission& slot = reflections_[index];
  slot.begin();

  const bool eye = index < kMonoReflectionSlot;
  if (!context.native_gpu || eye != context.scenes.stereo || request.palette.size() != 256 ||
      diagnostics::environment_switch("ZORVANE_DISABLE_GPU_EFFECTS")) {
    return false;
  }
  static const render::GpuRayGeometryOutput kNoReflectionGeometry{};
  const render::GpuRayGeometryOutput& geometry = !eye ? context.scenes.main
                                                 : context.scenes.stereo_frame_valid
                                                     ? context.scenes.eyes[index]
                                                     : kNoReflectionGeometry;
  if (!ray_geometry_usable(geometry, true)) return false;

  ShadowSubmission& view = eye ? eye_shadows_[index] : mono_shadows_;
  return slot.submit(context, request, geometry, view.hardware(), mono_shadows_.hardware());
}

ShadowSubmission& RaySubmissions::shadows(std::optional<uint32_t> eye) {
  return eye ? eye_shadows_.at(*eye) : mono_shadows_;
}

const ReflectionSubmission& RaySubmissions::reflections(uint32_t slot) const {
  return reflections_[reflection_slot_index(slot)];
}

void RaySubmissions::release_device() {
  mono_shadows_.release_device();
  for (ShadowSubmission& view : eye_shadows_) view.release_device();
  for (ReflectionSubmission& slot : reflections_) slot.release_device();
}

}  // namespace zorvane::app
