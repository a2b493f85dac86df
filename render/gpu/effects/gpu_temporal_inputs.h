// What a temporal reconstruction needs around it, on the GPU:
// - restore_hud puts the HUD and 2D pixels (and, when asked, background artwork) of the composed
//   frame back over the reconstructed frame, so that text, meters and artwork stay crisp;
// - enqueue builds the per-frame inputs a temporal upscaler takes from the composed frame's
//   camera depth and motion (GpuTemporalTextures), optionally reconstructing depth and motion of
//   a flat ground plane where the frame has no geometry;
// - resample area-downsamples a colour texture with its GpuTemporalTextures to a smaller size.
// The TAA and FSR1 roads call restore_hud; enqueue and resample complete the interface.
//
// CPU references: tests/render/gpu/effects/temporal_inputs_reference.cpp:restore_hud_reference,
// temporal_inputs_reference and temporal_resample_reference.
//
// Each operation records into the caller's command buffer and catches its failures: the status
// becomes the message and the result is null or all zero.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/effects/gpu_temporal_resampled.h"
#include "render/gpu/effects/gpu_temporal_textures.h"
#include "render/gpu/effects/temporal_ground_inputs.h"

namespace zorvane::render {

class GpuTemporalInputs {
 public:
  GpuTemporalInputs();
  ~GpuTemporalInputs();
  GpuTemporalInputs(const GpuTemporalInputs&) = delete;
  GpuTemporalInputs& operator=(const GpuTemporalInputs&) = delete;

  // `composed` and `reconstructed` are SDL_GPUTextures of width x height (compute storage read
  // use), `packed_pixels` the composed frame's pixel words (an SDL_GPUBuffer). Returns the
  // restored RGBA8 texture (the object's own, valid until the next restore_hud, release_device
  // or destruction) or null. At most 16,777,216 pixels.
  void* restore_hud(void* device, void* command_buffer, void* composed, void* reconstructed,
                    void* packed_pixels, uint32_t width, uint32_t height, bool preserve_artwork,
                    bool protect_hud, bool blend_artwork_edges);

  // `camera_depth` (one f32 of view depth per pixel) and `motion` (float4 per pixel: x, y offset
  // to the previous frame, z its depth, w 1 when valid; may be null with `reset`) are
  // SDL_GPUBuffers. With `hold_still` every motion is zero (unless `reset`).
  GpuTemporalTextures enqueue(void* device, void* command_buffer, void* camera_depth, void* motion,
                              uint32_t width, uint32_t height, float near_plane, float far_plane,
                              bool reset, const TemporalGroundInputs* ground, bool hold_still);

  // Downsamples `color` (an RGBA8 SDL_GPUTexture of the textures' size) with `textures` to
  // target_width x target_height (each at most the textures' side).
  GpuTemporalResampled resample(void* device, void* command_buffer, void* color,
                                const GpuTemporalTextures& textures, uint32_t target_width,
                                uint32_t target_height);

  // Drops every GPU object and the state; the next operation starts afresh.
  void release_device();
  // "Temporal textures released" after release_device, until the next operation.
  const std::string& status() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;

  Impl& state_for(void* device);
};

}  // namespace zorvane::render
