// Re-aligns the composed frame's pixel words and surface records to the jitter-free pixel grid
// (and, when asked, to another size) for the lighting passes that follow TAA. Each target pixel
// takes the nearest source pixel or, over a world pixel, the nearest world surface among the
// four bilinear taps of its jittered position; HUD pixels of the final frame (and, at another
// size, background artwork) keep their own words with their surface cleared.
//
// CPU reference: tests/render/gpu/effects/temporal_aa_reference.cpp:temporal_surfaces.
//
// Every failure is caught: the status becomes the message, the target is all zero and the answer
// false.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "render/scene/gpu_composite_output.h"

namespace zorvane::render {

class GpuTemporalSurfaces {
 public:
  GpuTemporalSurfaces();
  ~GpuTemporalSurfaces();
  GpuTemporalSurfaces(const GpuTemporalSurfaces&) = delete;
  GpuTemporalSurfaces& operator=(const GpuTemporalSurfaces&) = delete;

  // Records one pass into `command_buffer` (an SDL_GPUCommandBuffer) from `source` (its device,
  // pixels, surfaces and geometry depth) and `protected_pixels` (an SDL_GPUBuffer of the final
  // frame's pixel words at the target size). `size` (0, 0) means the source's size. On success
  // `target` is the source with the object's own pixel and surface buffers and the target size;
  // at another size its texture, geometry depth and motion are null.
  bool enqueue(void* command_buffer, const GpuCompositeOutput& source, void* protected_pixels,
               const std::array<float, 2>& jitter, GpuCompositeOutput& target,
               const std::array<uint32_t, 2>& size);

  // Releases every GPU object and starts again as constructed.
  void release_device();
  const std::string& status() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
