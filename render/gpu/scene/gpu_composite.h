// The frame compositor: joins one frame's layers on the GPU into the picture the window presents.
// The GPU-resident scene, the CPU-drawn palette-indexed layer (HUD, dialogue, menus), the palette,
// an optional late overlay and an optional resident background with widescreen margins become an
// RGBA8 texture with per-pixel composed words, surface samples, depth and motion, which stay on
// the GPU for upscaling, temporal anti-aliasing, motion blur and the effects chain
// (GpuCompositeOutput). The CPU layer goes up as little as it can (cpu_layer_packing.h) and the
// palette only when it changes.
//
// Shaders: shaders/scene/composite.comp (the edge pass and the pixel pass). CPU reference:
// tests/render/gpu/scene/composite_reference.cpp:compose_reference.
//
// Public calls never throw: a failure keeps its message as status() and answers false; the
// composition is then invalid and every cache is stale. A call with another device starts over
// with fresh GPU objects.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/gpu/scene/gpu_composite_background.h"
#include "render/motion/motion_blur_guide.h"
#include "render/post/layer_composite.h"
#include "render/scene/gpu_composite_output.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

struct CompositeRequest;

class GpuComposite {
 public:
  GpuComposite();
  ~GpuComposite();
  GpuComposite(const GpuComposite&) = delete;
  GpuComposite& operator=(const GpuComposite&) = delete;

  // Composes one frame and submits it. `source_scale`: the scene's integer scale over the
  // logical frame. `placement` places and clips the scene in logical CPU-layer pixels and carries
  // its mosaic. `coverage` and `cpu_topmost`: empty or one byte per CPU-layer pixel.
  // `dimensions`: {reference width, reference height, output width, output height}, or all zero
  // (the scene's size and the CPU layer's). `jitter`: this frame's sub-pixel offset in CPU-layer
  // pixels. A scene without device or pixels answers false and leaves the status alone.
  bool compose(const GpuRasterOutput& scene, uint32_t source_scale, const Framebuffer& cpu_layer,
               std::span<const uint8_t> coverage, const LayerCompositeSettings& placement,
               std::span<const Rgba8> palette, const GpuRasterOutput* late,
               const GpuCompositeBackground* background, std::span<const uint8_t> cpu_topmost,
               bool world_only, std::array<uint32_t, 4> dimensions, std::array<float, 2> jitter);

  // The same composition over the CPU layer and palette that `shared` uploaded in its own last
  // composition (the second stereo eye): `shared` must have composed this frame, on this device,
  // and must not compose again before this call. False without touching the status when
  // `shared` is this object or has nothing, or the scene has no device or pixels.
  bool compose_with_cpu_inputs(const GpuComposite& shared, const GpuRasterOutput& scene,
                               uint32_t source_scale, const LayerCompositeSettings& placement,
                               const GpuRasterOutput* late,
                               const GpuCompositeBackground* background, bool world_only,
                               std::array<uint32_t, 4> dimensions, std::array<float, 2> jitter);

  // Downloads the composition: `rgba` gets the texture (width x height x 4), `target` (of the
  // output size) the indices and tags, `surfaces` (when given, of the output size) the samples.
  // A target with a raster recorder receives the pixels as solid commands instead, one per run
  // of equal index and tag in a row. False when there is no valid composition, or with the
  // status on failure (the composition stays valid).
  bool readback(Framebuffer& target, std::vector<uint8_t>& rgba, SurfaceBuffer* surfaces);
  // Downloads the composed words, depth and motion and reduces them to one guide per pixel
  // (motion_blur_guides). False when there is no valid composition, or with the status.
  bool readback_motion_guides(bool with_motion, std::vector<MotionBlurGuide>& out);

  // The last valid composition; all zero when there is none.
  GpuCompositeOutput output() const;
  // Bytes of CPU-layer words and of palette the last valid composition uploaded.
  uint32_t last_cpu_upload_bytes() const;
  uint32_t last_palette_upload_bytes() const;
  // "GPU composition released" after release_device().
  std::string status() const;
  void release_device();

  // Written by the window before each compose: with it, a composition does not wait for the
  // previous one; up to two earlier submissions stay in flight.
  bool ordered_queue = false;

 private:
  struct Impl;
  bool run(const CompositeRequest& request, const GpuComposite* shared);

  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
