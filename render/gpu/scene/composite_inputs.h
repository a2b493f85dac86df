// One composition's inputs and their checks, made before anything is recorded. No device is
// needed: the checks compare device and buffer handles only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/gpu/scene/composite_settings.h"
#include "render/gpu/scene/cpu_layer_packing.h"
#include "render/gpu/scene/gpu_composite_background.h"
#include "render/post/layer_composite.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::render {

// The arguments of GpuComposite::compose (cpu_layer null and the spans empty when another
// compositor's CPU layer and palette are used).
struct CompositeRequest {
  GpuRasterOutput scene{};
  uint32_t source_scale = 0;
  const Framebuffer* cpu_layer = nullptr;
  std::span<const uint8_t> coverage{};
  LayerCompositeSettings placement{};
  std::span<const Rgba8> palette{};
  const GpuRasterOutput* late = nullptr;
  const GpuCompositeBackground* background = nullptr;
  std::span<const uint8_t> topmost{};
  bool world_only = false;
  std::array<uint32_t, 4> dimensions{};
  std::array<float, 2> jitter{};
};

// Every width and height the shader multiplies a coordinate by: products stay below 2^31.
inline constexpr uint32_t kMaxCompositeSide = 32767;
inline constexpr uint64_t kMaxCompositeCpuPixels = 178'956'970;
// An independent output or reference size.
inline constexpr uint32_t kMaxCompositeDimension = 8192;
inline constexpr float kMaxCompositeJitter = 16.0F;

struct CpuLayerSize {
  uint32_t width = 0;  // physical
  uint32_t height = 0;
  uint32_t scale = 1;
  uint32_t logical_width = 0;
};

// The size of `layer` (a stored scale of 0 counts as 1).
CpuLayerSize cpu_layer_size(const Framebuffer& layer);

struct CompositeSizes {
  CpuLayerSize cpu;
  uint32_t cpu_pixels = 0;
  uint32_t reference_width = 0;
  uint32_t reference_height = 0;
  uint32_t output_width = 0;
  uint32_t output_height = 0;

  uint32_t output_pixels() const { return output_width * output_height; }
};

// The compositor's own buffers, which no input may be.
struct CompositorBuffers {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* pixels = nullptr;    // slot 2
  SDL_GPUBuffer* surfaces = nullptr;  // slot 3
};

// Checks the jitter, the dimensions, the sizes and spans, the late overlay and the background
// in that order; throws std::runtime_error with the first failure's message.
CompositeSizes check_composite_request(const CompositeRequest& request, const CpuLayerSize& cpu,
                                       const CompositorBuffers& own);

// The planes of the request's CPU layer, checked by check_composite_request.
CpuLayerPlanes cpu_layer_planes(const CompositeRequest& request);

// The uniform block of a checked request whose CPU layer the shader reads as `layer` (phase 1).
CompositeSettings composite_settings(const CompositeRequest& request, const CompositeSizes& sizes,
                                     const CpuLayerDescription& layer);

}  // namespace zorvane::render
