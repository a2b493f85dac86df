// Volumetric fog on the GPU: one dispatch evaluates, per pixel, the in-scattered light and the
// transmittance of the view ray, ray-tracing the ray's end and the sun's visibility against the
// frame's scene. The result stays on the GPU (output()) for the window's composition and can be
// read back. The scene comes from a CPU Scene (render, which uploads it) or from an earlier
// upload still on the device (render_resident).
//
// CPU reference: render/raylight/volumetric_integration.cpp:integrate_volumetric_fog, with the
// view rays' ends of render/raylight/volumetric_guides.cpp:build_volumetric_guides.
//
// Every public entry catches its failures: the status becomes the message, the output and the
// resident scene are invalid and the call answers false; the next call tries again.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/gpu/lighting/fog_records.h"
#include "render/raylight/volumetric_fog.h"
#include "render/shadows/scene.h"

namespace zorvane::render {

class GpuVolumetricFog {
 public:
  GpuVolumetricFog();
  ~GpuVolumetricFog();
  GpuVolumetricFog(const GpuVolumetricFog&) = delete;
  GpuVolumetricFog& operator=(const GpuVolumetricFog&) = delete;

  // Uploads `scene` (built) and dispatches the fog of a width x height frame on `device` (an
  // SDL_GPUDevice). `full_depth`: the view rays do not search the scene for their end. True
  // when a resident output was produced.
  bool render(void* device, const shadows::Scene& scene, const VolumetricProjection& projection,
              uint32_t width, uint32_t height, const VolumetricMedium& medium,
              const shadows::Vec3& sun, const std::optional<VolumetricGround>& ground,
              bool full_depth, const shadows::Vec3& eye_origin);
  // The same over a scene an earlier pass left on the device.
  bool render_resident(void* device, const GpuVolumetricSceneOutput& scene,
                       const VolumetricProjection& projection, uint32_t width, uint32_t height,
                       const VolumetricMedium& medium, const shadows::Vec3& sun,
                       const std::optional<VolumetricGround>& ground, bool full_depth,
                       const shadows::Vec3& eye_origin);

  // The last pass's fog; all zero when there is none.
  GpuVolumetricFogOutput output() const;
  // The scene this object uploaded and the last pass used; all zero when the last pass used
  // another object's scene (whose buffers this object neither owns nor keeps alive) or failed.
  GpuVolumetricSceneOutput scene_output() const;
  // Copies the output into `out` (width x height entries); false, with the status, on failure.
  bool readback(std::vector<std::array<float, 4>>& out);

  // "GPU fog released" after release_device().
  const std::string& status() const;
  void release_device();

 private:
  struct Impl;
  Impl& bind(SDL_GPUDevice* device);
  // One pass on `device` (an SDL_GPUDevice): the failure rule of every entry.
  bool run(void* device, const std::function<void(Impl&)>& pass);

  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
