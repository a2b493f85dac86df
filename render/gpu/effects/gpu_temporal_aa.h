// Temporal anti-aliasing of the GPU-resident composed frame: blends the (optionally jittered)
// frame with a history reprojected by the pixels' motion, accepting history only where its
// stored depth agrees with the depth the pixel had in the previous view, and, for a jittered
// frame, resamples the result back onto the un-jittered pixel grid. Only pixels of the 3D world
// accumulate; HUD, 2D overlays and background artwork keep the current colour.
//
// One frame: enqueue (records one or two compute passes into the caller's command buffer), the
// caller submits, then commit when the submission succeeded and discard when it did not. A
// frame enqueued and neither committed nor discarded is pending: another enqueue fails until
// then.
//
// CPU reference: tests/render/gpu/effects/temporal_aa_reference.cpp:temporal_aa_accumulate and
// temporal_aa_unjitter (the software road has no TAA).
//
// Every failure is caught: the status becomes the message, the history is dropped and the result
// is null.
#pragma once

#include <memory>
#include <string>

#include "render/gpu/effects/gpu_temporal_aa_settings.h"

namespace zorvane::render {

class GpuTemporalAa {
 public:
  GpuTemporalAa();
  ~GpuTemporalAa();
  GpuTemporalAa(const GpuTemporalAa&) = delete;
  GpuTemporalAa& operator=(const GpuTemporalAa&) = delete;

  // `color` is the composed frame's RGBA8 texture (SDL_GPUTexture, with compute storage read
  // use); `depth` (one f32 of view depth per pixel), `motion` (float4 per pixel: x, y offset to
  // the previous frame, w >= 0.5 when valid) and `packed_pixels` (the composed pixel words) are
  // SDL_GPUBuffers; all of the settings' size. Returns the anti-aliased RGBA8 texture (owned by
  // the object, valid until the next enqueue, release_device or destruction) or null.
  void* enqueue(void* device, void* command_buffer, void* color, void* depth, void* motion,
                void* packed_pixels, const GpuTemporalAaSettings& settings);
  // Accepts the pending frame as the new history; nothing when none is pending.
  void commit();
  // Drops the pending frame and the history.
  void discard();

  // Releases every GPU object and starts again as constructed.
  void release_device();
  const std::string& status() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
