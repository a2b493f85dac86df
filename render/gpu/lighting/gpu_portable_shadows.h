// The frame's shadow mask on any SDL GPU device: a compute kernel walks the scene's hierarchy in
// software (no ray-tracing hardware). Two roads: render_resident leaves the mask on the window's
// device for its composition (output(), readback()); render makes a device of its own and hands
// the mask back as bytes. The CPU mask is the fallback when a call fails.
//
// CPU reference: render/raylight/shadow_mask.cpp:render_mask with float directions.
//
// Failures: an input the pass refuses (a frame too large, a scene that is not built or does not
// fit one binding) fails that call only. A failure of the device or a submission is kept: every
// later render answers false at once until release_device(), or render_resident with another
// device, replaces the implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/scene/resident_shadow_mask.h"
#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"

namespace zorvane::render::shadows {

class PortableShadows {
 public:
  PortableShadows();
  ~PortableShadows();
  PortableShadows(const PortableShadows&) = delete;
  PortableShadows& operator=(const PortableShadows&) = delete;

  // "Portable shadows released" when there is no implementation.
  const std::string& status() const;
  // Renders into the mask buffer on `device` (an SDL_GPUDevice); true when a resident mask was
  // produced. An empty scene, an empty frame or the ground alone without a plane does no GPU
  // work and answers false without failing.
  bool render_resident(void* device, const Scene& scene, Camera camera, const Vec3& light,
                       const std::optional<ReceiverPlane>& receiver, bool ground_only);
  // Renders on the object's own device (made on first use) and fills `mask` with one byte a
  // pixel; an empty scene gives an all-zero mask without GPU work.
  bool render(const Scene& scene, Camera camera, const Vec3& light,
              const std::optional<ReceiverPlane>& receiver, std::vector<uint8_t>& mask);
  // The last resident mask; all zero when there is none.
  ResidentShadowMask output() const;
  // Copies the last resident mask into `mask` (the low byte of each value); false when there is
  // none or the copy failed.
  bool readback(std::vector<uint8_t>& mask);
  void release_device();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render::shadows
