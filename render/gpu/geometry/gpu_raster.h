// The GPU rasteriser. It draws raster commands (a RasterCommands list the CPU renderers recorded)
// or a grid of row spans that earlier GPU passes generated (one raster command per span and frame
// row) with compute passes, and keeps the result on the GPU as pixel words, surface samples and
// geometry depths (GpuRasterOutput). Every pass follows the rules of the CPU replay
// (render/software/raster_replay.h), so the software fallback draws the same picture.
//
// Three uses: standalone on a device of its own (`render`: upload, draw, wait, download);
// resident on a device handed in (`render_resident`, read later with `resident_output` or
// `readback`); recorded into a command buffer the caller owns and submits (`enqueue_commands`,
// `enqueue_row_spans`).
//
// Public operations never throw: a failure becomes the status text and the answer false or an
// all-zero output, and the caller falls back to the CPU replay. Only a failure of the device, a
// pipeline or a submission keeps `render` and `render_resident` off until `release_device`.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

// The geometry planes a row-span draw takes depths from: a span's has_surface >> 1 is the 1-based
// index of its plane (0 = none).
struct GpuGeometryDepthInput {
  SDL_GPUBuffer* planes = nullptr;  // float4 plane equations
  uint32_t plane_count = 0;
  std::array<float, 4> depth_projection{};  // focal x, focal y, centre x, centre y
  bool allows_resampling = false;           // needed with jitter or an independent output
};

// One draw of a row-span grid: span_count x height raster commands in `spans`, span-major (record
// s x height + y is span s on frame row y), a higher span drawing over a lower one. The fields
// are the call's arguments in their order.
struct GpuRowSpans {
  SDL_GPUBuffer* spans = nullptr;  // null only with no spans
  uint32_t span_count = 0;
  uint32_t width = 0;  // the frame
  uint32_t height = 0;
  bool want_surfaces = false;
  SDL_GPUBuffer* texels = nullptr;  // texel and mask data the spans point into, or null
  bool mark_drawn = false;          // set bit 26 on drawn pixels
  const GpuRasterOutput* background = nullptr;
  bool wave_rows = false;  // kind-0 spans with scroll_y & 2 wabble by column
  int16_t wave_phase = 0;
  uint32_t wave_offset = 0;
  uint32_t texel_bytes = 0;
  const GpuGeometryDepthInput* depth = nullptr;
  std::array<uint32_t, 2> output_size{};  // an independent output size, or {0, 0}
  std::array<float, 2> jitter{};
  uint32_t painter_policy = 0;  // bit 0 marks tag-1 pixels, bit 1 clears surfaces
  bool allow_sparse = false;    // may draw into an updatable background in place
  bool allow_box = false;       // may draw in place inside the spans' screen box
  bool allow_compact = false;   // may build compact span lists
};

// The box-road state of the last row-span draw, for tests and traces: the bounds buffer (words
// 11-14: box tiles per row, box left, box top, box tiles) and the indirect-argument buffer.
struct RasterDispatchInfo {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* bounds = nullptr;
  SDL_GPUBuffer* indirect = nullptr;
  bool box = false;      // the last row-span draw took the box road
  bool compact = false;  // ... with compact span lists
  bool fixed = false;    // ... with fixed span lists
};

class GpuRaster {
 public:
  GpuRaster();
  ~GpuRaster();
  GpuRaster(const GpuRaster&) = delete;
  GpuRaster& operator=(const GpuRaster&) = delete;

  // Draws `list` on the raster's device (one of its own when none is bound), waits and downloads
  // it into `target` (of the list's size) and `surfaces` (with surfaces exactly when given).
  bool render(const RasterCommands& list, Framebuffer& target, SurfaceBuffer* surfaces);
  // Draws `list` on `device`, submits and keeps the result resident. False for a null device.
  bool render_resident(SDL_GPUDevice* device, const RasterCommands& list, bool want_surfaces,
                       bool gpu_bins);
  // Records the upload and the passes into the caller's command buffer, which the caller submits.
  // `output_size` {0, 0} draws at the list's size; another size samples the list (with no target
  // and no surfaces). `prepared_bins`: the list's CPU bins are already built. The drawn pixels
  // carry the drawn mark.
  GpuRasterOutput enqueue_commands(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                   const RasterCommands& list, bool want_surfaces, bool gpu_bins,
                                   const std::array<uint32_t, 2>& output_size,
                                   const std::array<float, 2>& jitter, bool prepared_bins);
  // Records a row-span draw over `spans.background` (or a cleared frame) into the caller's
  // command buffer and returns the new output.
  GpuRasterOutput enqueue_row_spans(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                    const GpuRowSpans& spans);

  // The resident result, all zero when there is none.
  GpuRasterOutput resident_output() const;
  // Downloads the resident result into `target` (and `surfaces`), both of the output's size.
  bool readback(Framebuffer& target, SurfaceBuffer* surfaces);
  // Waits for every submission; false without a resident result or after a failure.
  bool wait_for_completion();
  // The output's buffers are the raster's own pixel, surface or depth buffers.
  bool output_aliases(const GpuRasterOutput& output) const;
  RasterDispatchInfo dispatch_info() const;

  const std::string& status() const { return status_.text(); }
  // Waits for the raster's work and drops every GPU object (and a device of its own).
  void release_device();

  struct Impl;

 private:
  // The Impl for `device`, a fresh one when it belongs to another.
  Impl& impl_for(SDL_GPUDevice* device);

  std::unique_ptr<Impl> impl_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
