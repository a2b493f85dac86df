// The result of GPU rasterisation as it stays on the GPU, handed from one pass to the next (the
// next row-span draw, the scene, the compositor), and the pixel word every raster pass writes.
// All fields zero means there is no output.
#pragma once

#include <cstdint>

#include "render/scene/gpu_handles.h"

namespace zorvane::render {

struct GpuRasterOutput {
  SDL_GPUDevice* device = nullptr;    // owns every buffer below
  SDL_GPUBuffer* pixels = nullptr;    // width x height pixel words, row-major
  SDL_GPUBuffer* surfaces = nullptr;  // one float4 surface sample per pixel, or null
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t generation = 0;                  // the producer's output counter for this output
  SDL_GPUBuffer* geometry_depth = nullptr;  // one float per pixel, or null
  SDL_GPUBuffer* motion = nullptr;          // one float4 per pixel; the scene fills it
  SDL_GPUTexture* msaa_colour = nullptr;    // a scene batch's multisampled colour target
  // Only row-span draws that mark drawn pixels, at the frame's own size and without jitter:
  // a later draw may then change these buffers in place.
  bool updatable_in_place = false;

  bool operator==(const GpuRasterOutput&) const = default;
};

// The pixel word (u32). Bits 0-7: palette index. Bits 8-15: the PixelLayer tag, or, with bit 31
// set, the second colour of the pixel's dither pair (such pixels have tag 0). Bits 16-23 and 24:
// the palette index of the pixel's surface sample and whether it has one.
namespace raster_word {
inline constexpr uint32_t kIndexMask = 0xFF;
inline constexpr uint32_t kTagShift = 8;
inline constexpr uint32_t kSurfaceIndexShift = 16;
inline constexpr uint32_t kSurfacePresent = 1U << 24;
inline constexpr uint32_t kDrawn = 1U << 26;           // drawn by a pass that marks its pixels
inline constexpr uint32_t kTagOneDrawn = 1U << 28;     // drawn with tag 1 (painter policy bit 0)
inline constexpr uint32_t kSurfaceCleared = 1U << 29;  // surface cleared (painter policy bit 1)
inline constexpr uint32_t kDitherPair = 1U << 31;
// The surface part and the colour part of a word.
inline constexpr uint32_t kSurfacePart = 0x01FF0000;
inline constexpr uint32_t kColourPart = 0xBC00FFFF;
}  // namespace raster_word

}  // namespace zorvane::render
