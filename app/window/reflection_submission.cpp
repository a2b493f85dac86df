/*
 * Carries out one slot's reflection request in up to two passes: a ground-only one for motion
 * blur, then the main one. The palette and material are first turned into plain numbers that both
 * passes share. Each pass uses Metal hardware tracing when it is available and the Direct3D tracer
 * otherwise. Only the main pass decides the return value; the motion pass leaves its outcome in
 * the slot's members. The caller runs begin() before submit(), since submit() does not clear the
 * Metal flag or the old motion output itself.
 */
#include "app/window/reflection_submission.h"

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

using render::Effect;

// Gives the tint class and the roughness that the Metal calls receive. Materials may share a class
// and differ in roughness alone: gold and brass are both class 2, with 0.35 and 0.28.
ReflectionMaterial reflection_material(Effect material) {
  switch (material) {
    case Effect::kMetallic:
      return {1, 0.35F};
    case Effect::kMirror:
      return {0, 0.0F};
    case Effect::kGoldMetal:
      return {2, 0.35F};
    case Effect::kCopperMetal:
      return {3, 0.35F};
    case Effect::kSilver:
      return {1, 0.12F};
    case Effect::kBrass:
      return {2, 0.28F};
    case Effect::kRoseGold:
      return {3, 0.24F};
    case Effect::kTitanium:
      return {1, 0.43F};
    case Effect::kAmethyst:
    case Effect::kSapphire:
      return {0, 0.08F};
    case Effect::kOpal:
      return {0, 0.27F};
    case Effect::kMarble:
      return {0, 0.55F};
    case Effect::kGraphite:
      return {0, 0.62F};
    case Effect::kMoltenGlass:
      return {0, 0.04F};
    // Every effect without a case of its own, including ones added later, ends up here.
    default:
      return {0, 0.2F};
  }
}

std::array<uint32_t, 256> reflection_palette_words(std::span<const render::Rgba8, 256> palette) {
  std::array<uint32_t, 256> words{};
  std::transform(palette.begin(), palette.end(), words.begin(), [](const render::Rgba8& c) {
    // Red goes in the lowest byte and alpha is forced to 255, whatever the entry's own alpha: r
    // 0x10, g 0x20, b 0x30 gives 0xFF302010.
    return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | 0xFF000000U;
  });
  return words;
}

struct ReflectionSubmission::TraceInputs {
  std::array<uint32_t, 256> palette;
  uint32_t backdrop;  // the first entry, the colour where nothing is hit
  ReflectionMaterial material;
};

ReflectionSubmission::ReflectionSubmission(bool stereo) : dxr_(stereo), motion_dxr_(stereo) {}

// Leaves the slot as if nothing had been traced. It serves both at the start of a request and
// after a device release, when an old output must no longer be handed out.
void ReflectionSubmission::begin() {
  motion_output_ = {};
  motion_ready_ = false;
  metal_used_ = false;
}

bool ReflectionSubmission::submit(const RaySubmissionContext& context,
                                  const GpuReflectionRequest& request,
                                  const render::GpuRayGeometryOutput& geometry,
                                  render::shadows::MetalHardwareRt& hardware,
                                  const render::shadows::MetalHardwareRt& mono_hardware) {
  TraceInputs inputs{};
  // first<256>() requires at least 256 entries; RaySubmissions refuses other palette sizes before
  // calling.
  inputs.palette = reflection_palette_words(request.palette.first<256>());
  inputs.backdrop = inputs.palette[0];
  inputs.material = reflection_material(request.material);
  // SDL queues draw calls, so the pending ones are pushed out before the tracing work is recorded.
  if (context.renderer != nullptr) SDL_FlushRenderer(context.renderer);

  // Without water or a ground there is no ground reflection to blur: trivially ready.
  motion_ready_ = request.water == nullptr || !request.receiver;
  // With both water and a ground but no live motion blur, the pass is skipped and the flag stays
  // false. A true flag does not prove there is an output, as it is also set when there was nothing
  // to blur.
  if (!motion_ready_ && context.motion_blur_live) {
    motion_ready_ = submit_motion(context, request, geometry, inputs, mono_hardware);
    if (diagnostics::kTraceGpu.on()) {
      diagnostics::write_line(std::string("motion-ground-reflection: ready=") +
                              (motion_ready_ ? "1" : "0") + " eye=" + std::to_string(request.slot));
    }
  }
  return submit_main(context, request, geometry, inputs, hardware);
}

// This platform's Direct3D tracer describes a request by its camera, ground and water only; it
// declines every one, so the palette, material and eye offset have nowhere to go.
bool ReflectionSubmission::submit_motion(const RaySubmissionContext& context,
                                         const GpuReflectionRequest& request,
                                         const render::GpuRayGeometryOutput& geometry,
                                         const TraceInputs& inputs,
                                         const render::shadows::MetalHardwareRt& mono_hardware) {
  bool ok = false;
  // Availability is asked of the mono view's tracer even for an eye slot, but the tracing runs on
  // the slot's own motion tracer, so the mono view's output is not touched.
  if (mono_hardware.available(context.device)) {
    ok = motion_hardware_.render_reflections(
        context.device, geometry, request.camera, inputs.palette, inputs.backdrop, request.quality,
        inputs.material.roughness, inputs.material.tint_class, request.receiver, request.water,
        request.background, true, std::nullopt, 0, nullptr, false);
    motion_output_ = motion_hardware_.reflection_output();
  } else {
    // ground_only is what sets this request apart from the one in submit_main, which leaves it
    // out.
    ok = motion_dxr_.render_reflections(context.device, {.camera = &request.camera,
                                                         .receiver = request.receiver,
                                                         .water = request.water,
                                                         .ground_only = true});
    motion_output_ = motion_dxr_.reflection_output();
  }
  return ok;
}

bool ReflectionSubmission::submit_main(const RaySubmissionContext& context,
                                       const GpuReflectionRequest& request,
                                       const render::GpuRayGeometryOutput& geometry,
                                       const TraceInputs& inputs,
                                       render::shadows::MetalHardwareRt& hardware) {
  if (hardware.available(context.device)) {
    // Set before the result is known: if Metal declines, the request fails without trying
    // Direct3D, and reflection_owner still looks at the Metal output.
    metal_used_ = true;
    const bool ok = hardware.render_reflections(
        context.device, geometry, request.camera, inputs.palette, inputs.backdrop, request.quality,
        inputs.material.roughness, inputs.material.tint_class, request.receiver, request.water,
        request.background, false, std::nullopt, 0, nullptr, false);
    if (!ok && kTraceGpuRays.on()) {
      diagnostics::write_line("Metal reflection-scene declined: " + hardware.status());
    }
    return ok;
  }
  if (!dxr_.render_reflections(
          context.device,
          {.camera = &request.camera, .receiver = request.receiver, .water = request.water})) {
    if (kTraceGpuRays.on()) {
      diagnostics::write_line("reflection-scene declined: " + dxr_.status());
    }
    return false;
  }
  if (diagnostics::environment_switch("ZORVANE_TEST_REFLECTION_READBACK")) {
    std::vector<uint8_t> bytes;
    dxr_.readback(bytes);
    size_t opaque = 0;
    // Looks at the fourth byte of each group of four and counts any value but zero: eight bytes
    // with 0 at index 3 and 255 at index 7 give opaque=1.
    for (size_t i = 3; i < bytes.size(); i += 4) opaque += bytes[i] != 0 ? 1 : 0;
    diagnostics::write_line("reflection-readback: opaque=" + std::to_string(opaque) +
                            " bytes=" + std::to_string(bytes.size()));
  }
  return true;
}

// The tracer used for the main Metal pass is not released here, because it belongs to the view's
// ShadowSubmission and is only lent to submit().
void ReflectionSubmission::release_device() {
  motion_hardware_.release_device();
  dxr_.release_device();
  motion_dxr_.release_device();
  begin();
}

}  // namespace zorvane::app
