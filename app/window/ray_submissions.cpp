/*
 * Routes each shadow or reflection request to the submission object of its view, and lets later
 * readers find the results again by buffer address. Shadows go to the mono or an eye's
 * ShadowSubmission; reflections go to a slot's ReflectionSubmission, which borrows the hardware
 * tracer of the matching shadow view. The scene submission has to come first, because its stereo
 * flags and ray geometry in the context decide which reflection requests are accepted. Owner
 * numbers are compared with what the back-ends hold at the moment of asking, so a number matches
 * only while some back-end still outputs that buffer.
 */
#include "app/window/ray_submissions.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/environment.h"

namespace zorvane::app {

namespace {

// Both the first slot that is not an eye and the mono entry's index in reflections_, so it has to
// agree with that array's order.
constexpr uint32_t kMonoReflectionSlot = 2;

// Slots 0 and 1 stay as they are, while 2, 3 or 7 all become 2, so the result can index the
// three-entry array directly.
uint32_t reflection_slot_index(uint32_t slot) {
  return std::min(slot, kMonoReflectionSlot);
}

// A resident mask is known by the buffer that holds it.
std::optional<uint64_t> ray_mask_identity(const render::ResidentShadowMask& mask) {
  // An absent mask must give no identity rather than 0, or it would compare equal to an owner of
  // 0.
  if (mask.buffer == nullptr) return std::nullopt;
  return reinterpret_cast<uintptr_t>(mask.buffer);
}

// The portable pass and the Direct3D tracer answer alike.
template <typename Backend>
GpuShadowSource ray_shadow_source(Backend* backend) {
  // The lambdas keep the back-end's pointer, not its output, so each call sees the mask held at
  // that time.
  return {.identity = [backend] { return ray_mask_identity(backend->output()); },
          .readback = [backend](std::vector<uint8_t>& mask) { return backend->readback(mask); },
          .status = [backend] { return backend->status(); }};
}

}  // namespace

// The back-end list takes addresses inside the submissions, which are declared before it and so
// already exist here. Deleting the copy operations also rules out moves, so those addresses hold
// for the object's life.
RaySubmissions::RaySubmissions()
    : mono_shadows_(std::nullopt),
      eye_shadows_{ShadowSubmission(0), ShadowSubmission(1)},
      reflections_{ReflectionSubmission(true), ReflectionSubmission(true),
                   ReflectionSubmission(false)},
      shadow_backends_{&mono_shadows_.portable(),   &mono_shadows_.dxr(),
                       &eye_shadows_[0].portable(), &eye_shadows_[1].portable(),
                       &eye_shadows_[0].dxr(),      &eye_shadows_[1].dxr()} {
  // Entry i of the sources wraps entry i of the back-ends, which keeps the search order of both
  // lists the same.
  for (size_t i = 0; i < shadow_backends_.size(); ++i) {
    shadow_sources_[i] =
        std::visit([](auto* backend) { return ray_shadow_source(backend); }, shadow_backends_[i]);
  }
}

std::optional<render::ResidentShadowMask> RaySubmissions::owner_shadow_mask(uint64_t owner) const {
  for (const ShadowBackend& backend : shadow_backends_) {
    const render::ResidentShadowMask mask =
        std::visit([](auto* held) { return held->output(); }, backend);
    // An empty identity never equals a plain number, so back-ends without a mask are passed over
    // even for owner 0.
    if (ray_mask_identity(mask) == owner) return mask;
  }
  return std::nullopt;
}

std::optional<uint64_t> RaySubmissions::shadow_owner(std::optional<uint32_t> eye) {
  return ray_mask_identity(shadows(eye).portable().output());
}

std::optional<uint64_t> RaySubmissions::reflection_owner(uint32_t slot) {
  const uint32_t index = reflection_slot_index(slot);
  const ReflectionSubmission& reflections = reflections_[index];
  // The Metal output sits in the view's shadow hardware, the Direct3D one in the slot itself, so
  // the view picked here must be the one submit_reflections handed to the slot.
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
  // The array index is unchecked and relies on the test above.
  return eye_shadows_[eye].submit(context, scene, camera, light, receiver, hardware,
                                  resident_casters);
}

bool RaySubmissions::shadow_gpu_geometry() const {
  return mono_shadows_.gpu_geometry();
}

bool RaySubmissions::stereo_shadow_gpu_geometry(uint32_t eye) const {
  // Here false would read as a real answer about the eye, so a bad index throws instead.
  if (eye > 1) throw std::out_of_range("array::at");
  return eye_shadows_[eye].gpu_geometry();
}

bool RaySubmissions::submit_reflections(const RaySubmissionContext& context,
                                        const GpuReflectionRequest& request) {
  const uint32_t index = reflection_slot_index(request.slot);
  ReflectionSubmission& slot = reflections_[index];
  // Reset before any refusal below, so that a refused request does not leave the previous one's
  // motion result or Metal choice in the slot.
  slot.begin();

  const bool eye = index < kMonoReflectionSlot;
  // The eye test refuses slot 0 after a mono scene (true against false) and slot 2 after a stereo
  // one (false against true). The size test is needed because the slot takes the first 256 entries
  // as a fixed-size span.
  if (!context.native_gpu || eye != context.scenes.stereo || request.palette.size() != 256 ||
      diagnostics::environment_switch("ZORVANE_DISABLE_GPU_EFFECTS")) {
    return false;
  }
  // Takes the place of an eye's geometry when the stereo frame is not valid. Being a named static,
  // it lets the conditional bind a reference without copying any geometry.
  static const render::GpuRayGeometryOutput kNoReflectionGeometry{};
  const render::GpuRayGeometryOutput& geometry = !eye ? context.scenes.main
                                                 : context.scenes.stereo_frame_valid
                                                     ? context.scenes.eyes[index]
                                                     : kNoReflectionGeometry;
  if (!ray_geometry_usable(geometry, true)) return false;

  ShadowSubmission& view = eye ? eye_shadows_[index] : mono_shadows_;
  // The view's tracer renders the main reflections and keeps their output; the mono one is passed
  // as const and only asked whether hardware tracing is available.
  return slot.submit(context, request, geometry, view.hardware(), mono_shadows_.hardware());
}

ShadowSubmission& RaySubmissions::shadows(std::optional<uint32_t> eye) {
  // An eye above 1 throws std::out_of_range here, which shadow_owner passes on to its caller.
  return eye ? eye_shadows_.at(*eye) : mono_shadows_;
}

const ReflectionSubmission& RaySubmissions::reflections(uint32_t slot) const {
  return reflections_[reflection_slot_index(slot)];
}

bool RaySubmissions::preparing_pipelines() const {
  const auto preparing = [](const auto& submission) { return submission.preparing_pipelines(); };
  return mono_shadows_.preparing_pipelines() || std::ranges::any_of(eye_shadows_, preparing) ||
         std::ranges::any_of(reflections_, preparing);
}

// The submissions themselves stay in place, so the pointers in the back-end list and the sources
// remain valid afterwards.
void RaySubmissions::release_device() {
  mono_shadows_.release_device();
  for (ShadowSubmission& view : eye_shadows_) view.release_device();
  for (ReflectionSubmission& slot : reflections_) slot.release_device();
}

}  // namespace zorvane::app
