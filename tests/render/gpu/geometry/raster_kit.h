// What the raster tests share: the process's rasters on the shared software device (their
// pipelines compiled once), the two roads drawn into comparable framebuffers, and the comparison
// that prints how many pixels differ and the first of them. The GPU road must equal the CPU
// replay exactly: the raster passes are defined in integers.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_raster.h"
#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/surface_buffer.h"
#include "tests/render/gpu/geometry/row_span_kit.h"

namespace zorvane::render::testing {

// Rasters of the test process, bound to the shared device at their first use.
GpuRaster& command_raster();
GpuRaster& span_raster();
GpuRaster& background_raster();
GpuRaster& resident_raster();

// A picture of both planes: a framebuffer with tags on (and the dither plane at scale 2 and
// above) and a surface buffer of the same size.
struct Picture {
  Framebuffer frame;
  SurfaceBuffer surfaces;
};
Picture blank_picture(uint32_t width, uint32_t height, uint32_t scale);

// The CPU replay of `list` over a blank picture (cleared first).
Picture replayed(const RasterCommands& list, uint32_t scale);
// GpuRaster::render of `list` on `raster`; `surfaces` asks for surface samples.
Picture rendered(GpuRaster& raster, const RasterCommands& list, uint32_t scale, bool surfaces);

// "" when both pictures are equal in every plane (and, with `surfaces`, every sample); else the
// number of differing pixels and the first difference.
std::string picture_difference(const Picture& expected, const Picture& actual, bool surfaces);

// An output's pixel words (and surface samples) read back and decoded.
Picture read_output(SDL_GPUDevice* device, const GpuRasterOutput& output, uint32_t scale);

// Records the upload of `bytes` into a new storage buffer (read usage) of at least 16 bytes.
class UploadedBuffer {
 public:
  UploadedBuffer(SDL_GPUDevice* device, const void* bytes, size_t size);
  ~UploadedBuffer();
  UploadedBuffer(const UploadedBuffer&) = delete;
  UploadedBuffer& operator=(const UploadedBuffer&) = delete;
  SDL_GPUBuffer* get() const { return buffer_; }

 private:
  SDL_GPUDevice* device_;
  SDL_GPUBuffer* buffer_ = nullptr;
};

// A span grid's records and texels on the GPU, and the row-span draw of them (surfaces asked
// for, drawn pixels marked).
struct UploadedGrid {
  UploadedGrid(SDL_GPUDevice* device, const SpanGrid& grid)
      : spans(device, grid.records.data(), grid.records.size() * sizeof(RasterCommand)),
        texels(device, grid.texels.data(), grid.texels.size()),
        grid(grid) {}

  GpuRowSpans draw() const {
    return {.spans = spans.get(),
            .span_count = grid.span_count,
            .width = grid.width,
            .height = grid.height,
            .want_surfaces = true,
            .texels = texels.get(),
            .mark_drawn = true,
            .texel_bytes = static_cast<uint32_t>(grid.texels.size())};
  }

  UploadedBuffer spans;
  UploadedBuffer texels;
  const SpanGrid& grid;
};

// Runs `record` on a fresh command buffer of `device`, submits it and waits.
template <typename Record>
void submit_and_wait(SDL_GPUDevice* device, Record&& record);
void submit_and_wait_commands(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands);

template <typename Record>
void submit_and_wait(SDL_GPUDevice* device, Record&& record) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  record(commands);
  submit_and_wait_commands(device, commands);
}

}  // namespace zorvane::render::testing
