// The whole-object billboard road of the GPU model driver: a model whose pose asks for it is
// drawn as one texture of the shape on an upright square (billboard_square.h), one span command
// per physical row written by the `billboard` compute pass and painted over the background by
// the row-span rasteriser. CPU reference: render/software/model_sprites.cpp:draw_sprite_model.
//
// The driver owns the texture and geometry-plane buffers and their upload (billboard_upload.h
// builds the bytes); this pass owns the pipeline and the span buffer, which only grow and stay
// valid until its next call. Nothing here submits or cancels the caller's command buffer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "assets/shape.h"
#include "render/gpu/device/device_binding.h"
#include "render/gpu/geometry/gpu_raster.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

// The `billboard` shader's uniform block. Every double travels as two words, the low one in the
// `_lo` group and the high one in the `_hi` group, so the shader repeats the CPU's double
// arithmetic exactly.
struct BillboardUniforms {
  std::array<uint32_t, 4> camera_lo{};  // pose x, y, z, focal length
  std::array<uint32_t, 4> camera_hi{};
  std::array<uint32_t, 4> view_lo{};  // vanish x, vanish y, billboard size, render scale
  std::array<uint32_t, 4> view_hi{};
  std::array<int32_t, 4> bounds{};     // clip left, clip right, physical width, physical rows
  std::array<uint32_t, 4> material{};  // u mask, v mask, colour base, colour override word
};

static_assert(sizeof(BillboardUniforms) == 96);
static_assert(offsetof(BillboardUniforms, bounds) == 64);
static_assert(offsetof(BillboardUniforms, material) == 80);

// The block of one draw over a logical `width` x `height` frame. The override word is the
// override colour with 0x100 added when the pose forces one colour (the rasteriser's silhouette
// bit), else 0.
BillboardUniforms billboard_uniforms(const RenderPose& pose, const RenderSettings& settings,
                                     const assets::TextureImage& texture, uint32_t width,
                                     uint32_t height);

// One billboard draw, as the driver holds it.
struct GpuBillboardDraw {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUCommandBuffer* command_buffer = nullptr;
  const assets::Shape* shape = nullptr;
  const RenderPose* pose = nullptr;
  const RenderSettings* settings = nullptr;
  // The same model's pose one frame earlier, for per-pixel motion (null: none).
  const RenderPose* previous_pose = nullptr;
  // The shape's texture for the pose; null draws nothing (the background passes through).
  const assets::TextureImage* texture = nullptr;
  SDL_GPUBuffer* texels = nullptr;  // the texture's bytes: the driver's stream 9 or a packet's
  uint32_t texel_bytes = 0;         // their size, rounded up to whole words
  SDL_GPUBuffer* plane = nullptr;   // the 16-byte flat geometry plane, or null without planes
  uint32_t width = 0;               // the logical frame
  uint32_t height = 0;
  bool want_surfaces = false;
  const GpuRasterOutput* background = nullptr;
  std::array<uint32_t, 2> raster_size{};  // an independent output size, or {0, 0}
  std::array<float, 2> jitter{};
  uint32_t painter_policy = 0;  // passed to the rasteriser unchanged, as are the three flags
  bool allow_sparse = false;
  bool allow_box = false;
  bool allow_compact = false;
  // Filled with the per-pixel motion of the draw (billboard_motion_settings) when the draw has
  // no background, a previous pose is given and the output has geometry depths; emptied
  // otherwise. The driver hands it to its motion step. May be null.
  std::optional<MotionSurfaceSettings>* motion = nullptr;
};

class GpuBillboardPass {
 public:
  GpuBillboardPass();
  ~GpuBillboardPass();
  GpuBillboardPass(const GpuBillboardPass&) = delete;
  GpuBillboardPass& operator=(const GpuBillboardPass&) = delete;

  // Records the span pass and `raster`'s row-span draw and returns the rasteriser's output (no
  // pixel buffer when the rasteriser failed: its status says why), and fills `draw.motion`. Throws
  // std::runtime_error with SDL's error text when the pipeline, the span buffer or the pass cannot
  // be made; the driver turns that into its status. The inputs are the driver's, already checked.
  GpuRasterOutput enqueue(const GpuBillboardDraw& draw, GpuRaster& raster);

  // Drops the pipeline and the span buffer and forgets the device.
  void release_device();

  struct Impl;

 private:
  // The span pass and the rasteriser's draw.
  GpuRasterOutput draw_spans(const GpuBillboardDraw& draw, GpuRaster& raster);

  std::unique_ptr<Impl> impl_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
