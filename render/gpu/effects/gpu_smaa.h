// SMAA 1x on the GPU: edge detection, blending weights and neighbourhood blending of one RGBA
// texture, recorded into the caller's command buffer as three passes of one pipeline. Pixels
// tagged HUD (1), background layer 2 (2) or textured polygon (4) make no edges and keep their
// colour. Quality 1 to 3 chooses the technique's low, medium or high preset.
//
// CPU reference: tests/render/gpu/effects/smaa_reference.cpp:smaa_reference (the software road
// has no SMAA).
//
// Every call catches its failures: the status becomes the message and the result is null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zorvane::render {

class GpuSmaa {
 public:
  GpuSmaa();
  ~GpuSmaa();
  GpuSmaa(const GpuSmaa&) = delete;
  GpuSmaa& operator=(const GpuSmaa&) = delete;

  // Anti-aliases `input` (an SDL_GPUTexture, RGBA8 with sampler use) of width x height pixels on
  // `device`, recording into `command_buffer`. `tags` (an SDL_GPUBuffer) holds packed pixel words
  // (tag in bits 8-15) when `packed_tags`, else a plane of tag bytes four to a word. Returns the
  // output texture (the object's own, valid until the next call, release_device or destruction)
  // or null.
  void* enqueue(void* device, void* command_buffer, void* input, void* tags, uint32_t width,
                uint32_t height, uint32_t quality, bool packed_tags);

  // Drops every GPU object; the object starts again as constructed.
  void release_device();
  const std::string& status() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
