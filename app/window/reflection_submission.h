// The reflections of one slot (an eye of the stereo frame or the mono frame), traced on the GPU
// through the frame's resident ray geometry by a hardware back-end: Metal ray tracing where the
// device has it, else the Direct3D tracer (both unavailable on this platform, so every request
// declines and the caller keeps its CPU reflections). With live motion blur a "motion" version of
// the ground reflection is traced for the motion-blur underlay.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "app/window/ray_submission_context.h"
#include "catalogue/effect_catalogue.h"
#include "render/gpu/lighting/metal_hardware_rt.h"
#include "render/gpu/lighting/resident_reflection.h"
#include "render/gpu/lighting/unavailable_ray_backends.h"
#include "render/shadows/ray_records.h"
#include "render/shadows/ray_water.h"
#include "render/software/rgba8.h"

namespace zorvane::render {
struct GpuBackgroundDraw;
}

namespace zorvane::app {

// How a reflective material looks to the tracer: the class of metal tint (0 none, 1 neutral,
// 2 gold, 3 copper) and the surface roughness.
struct ReflectionMaterial {
  uint32_t tint_class = 0;
  float roughness = 0.2F;

  bool operator==(const ReflectionMaterial&) const = default;
};

ReflectionMaterial reflection_material(render::Effect material);

// The tracer's palette: R | G << 8 | B << 16 with alpha forced opaque.
std::array<uint32_t, 256> reflection_palette_words(std::span<const render::Rgba8, 256> palette);

// One frame's reflection request as the driver hands it to the window.
struct GpuReflectionRequest {
  render::shadows::Camera camera;
  std::span<const render::Rgba8> palette;
  uint32_t slot = 2;  // 0 left eye, 1 right eye, 2 or more mono
  render::Effect material = render::Effect::kOff;
  const render::GpuBackgroundDraw* background = nullptr;
  std::optional<render::shadows::ReceiverPlane> receiver;
  const render::shadows::RayWater* water = nullptr;
  uint8_t quality = 0;
};

class ReflectionSubmission {
 public:
  // `stereo`: the slot is an eye of the stereo frame.
  explicit ReflectionSubmission(bool stereo);
  ReflectionSubmission(const ReflectionSubmission&) = delete;
  ReflectionSubmission& operator=(const ReflectionSubmission&) = delete;

  // Forgets the last frame's motion reflection and flags; every request starts here.
  void begin();
  // Traces the request through `geometry` (usable, with its buffer). `hardware` is the slot's
  // hardware tracer, `mono_hardware` the mono view's, which decides the motion version's
  // back-end. True when a reflection is resident.
  bool submit(const RaySubmissionContext& context, const GpuReflectionRequest& request,
              const render::GpuRayGeometryOutput& geometry,
              render::shadows::MetalHardwareRt& hardware,
              const render::shadows::MetalHardwareRt& mono_hardware);

  const render::shadows::ResidentReflection& motion_output() const { return motion_output_; }
  bool motion_ready() const { return motion_ready_; }
  bool metal_used() const { return metal_used_; }
  // Whether the motion version's hardware tracer still compiles its pipelines.
  bool preparing_pipelines() const { return motion_hardware_.preparing_pipelines(); }
  const render::shadows::SdlDxrShadows& dxr() const { return dxr_; }

  void release_device();

 private:
  // The palette words, backdrop colour and material every tracer call of a request takes.
  struct TraceInputs;
  bool submit_motion(const RaySubmissionContext& context, const GpuReflectionRequest& request,
                     const render::GpuRayGeometryOutput& geometry, const TraceInputs& inputs,
                     const render::shadows::MetalHardwareRt& mono_hardware);
  bool submit_main(const RaySubmissionContext& context, const GpuReflectionRequest& request,
                   const render::GpuRayGeometryOutput& geometry, const TraceInputs& inputs,
                   render::shadows::MetalHardwareRt& hardware);

  render::shadows::MetalHardwareRt motion_hardware_;
  render::shadows::SdlDxrShadows dxr_;
  render::shadows::SdlDxrShadows motion_dxr_;
  render::shadows::ResidentReflection motion_output_;
  bool motion_ready_ = false;
  bool metal_used_ = false;
};

}  // namespace zorvane::app
