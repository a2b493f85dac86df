// What a GpuRaster holds on its device: pipelines, grow-only buffers, transfer buffers, the
// submissions in flight and the resident result. Shared by the files of the raster's roads.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/geometry/gpu_raster.h"
#include "render/gpu/geometry/raster_settings.h"
#include "render/gpu/geometry/raster_span_lists.h"
#include "render/gpu/geometry/storage_binding.h"

namespace zorvane::render {

// A failure that keeps `render` and `render_resident` off until the device is released: the
// device, a pipeline or a submission failed. Every other failure concerns one call only.
class RasterDeviceFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Storage slots of the raster.
enum class RasterSlot : uint8_t {
  kCommands = 0,  // or the empty-span dummy
  kOffsets = 1,   // row bin offsets (GPU bins: with the block sums)
  kLists = 2,     // bin entries, or span lists
  kTexels = 3,
  kPixels = 4,
  kSurfaces = 5,
  kDepth = 6,
};

// One command-path draw (Impl::render).
struct CommandDraw {
  const RasterCommands* list = nullptr;
  Framebuffer* target = nullptr;
  SurfaceBuffer* surfaces = nullptr;
  bool want_surfaces = false;
  bool gpu_bins = false;
  SDL_GPUCommandBuffer* caller = nullptr;
  bool mark_drawn = false;
  std::array<uint32_t, 2> output_size{};
  std::array<float, 2> jitter{};
  bool prepared_bins = false;
};

struct GpuRaster::Impl {
  explicit Impl(GpuStatus& status) : status(status) {}
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The device (a new one of its own without `device`) and the raster pipeline; the bins
  // pipeline too with `gpu_bins`. Failures are device failures.
  void initialize(SDL_GPUDevice* given, bool gpu_bins);
  void require_bins_pipeline();
  // Slot `slot` grown to hold `bytes`, rounded up to a multiple of 4 and at least 16.
  SDL_GPUBuffer* buffer(RasterSlot slot, uint64_t bytes);
  SDL_GPUBuffer* slot(RasterSlot slot) const { return slots[static_cast<size_t>(slot)].buffer; }

  // The command path (raster_command_path.cpp).
  GpuRasterOutput render(const CommandDraw& draw);
  // The row-span path (raster_row_spans.cpp).
  GpuRasterOutput row_spans(SDL_GPUDevice* given, SDL_GPUCommandBuffer* commands,
                            const GpuRowSpans& draw);

  // Row-span helpers (raster_span_lists.cpp): the bounds, indirect and dummy buffers; the spans'
  // screen box (bin stages 7 and 8); fixed lists of every frame tile or of the box's tiles;
  // compact lists of the box's tiles.
  void prepare_span_buffers(SDL_GPUCommandBuffer* commands);
  void span_box(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* spans, const SpanListPlan& plan);
  void fixed_lists(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* spans, const SpanListPlan& plan,
                   bool box_tiles);
  void compact_lists(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* spans,
                     const SpanListPlan& plan);
  // The raster pass over `groups` work groups (laid out in rows), or from the box triple when 0.
  void raster_pass(SDL_GPUCommandBuffer* commands, const RasterSettings& settings,
                   const std::array<SDL_GPUBuffer*, 8>& read,
                   const std::array<SDL_GPUStorageBufferReadWriteBinding, 3>& written,
                   uint64_t groups);

  // Submissions: keep at most two earlier ones in flight / wait for all of them.
  void retire_submission();
  void finish();
  // Submits with a fence, which becomes the pending one; a failure is a device failure.
  void submit(OwnedCommandBuffer& commands);
  bool in_flight() const { return pending != nullptr || !retained.empty(); }

  void download(SDL_GPUCommandBuffer* commands, bool with_surfaces);
  void readback(Framebuffer& target, SurfaceBuffer* surfaces);
  void unpack(Framebuffer& target, SurfaceBuffer* surfaces);

  GpuRasterOutput resident() const;
  // The last command-path output: the pixel (and kept surface) buffer at the output size.
  GpuRasterOutput command_output() const;
  // One bin-stage dispatch of `groups` work groups (laid out in rows), or from the indirect
  // buffer at `indirect_offset` when `groups` is 0.
  void bin_stage(SDL_GPUCommandBuffer* commands, BinStage stage, const RasterBinSettings& settings,
                 SDL_GPUBuffer* read, SDL_GPUBuffer* rows, SDL_GPUBuffer* indices, uint64_t groups,
                 uint32_t indirect_offset = 0);

  GpuStatus& status;
  SDL_GPUDevice* device = nullptr;
  bool owns_device = false;
  SDL_GPUComputePipeline* raster = nullptr;
  SDL_GPUComputePipeline* bins = nullptr;
  std::array<GpuBufferView, 7> slots{};
  GpuBufferView bounds;    // 64 bytes: the spans' box
  GpuBufferView indirect;  // 48 bytes: three dispatch triples
  GpuBufferView dummy_surfaces;
  GpuBufferView dummy_depth;
  SDL_GPUTransferBuffer* upload = nullptr;
  uint32_t upload_capacity = 0;
  SDL_GPUTransferBuffer* download_buffer = nullptr;
  uint32_t download_capacity = 0;
  SDL_GPUFence* pending = nullptr;
  std::vector<SDL_GPUFence*> retained;
  bool failed = false;
  bool is_resident = false;
  bool surfaces_kept = false;
  uint32_t output_width = 0;
  uint32_t output_height = 0;
  uint64_t counter = 0;
  RasterDispatchInfo notes;
  // CPU row bins of lists that come without them.
  std::vector<uint32_t> bin_offsets;
  std::vector<uint32_t> bin_commands;
  std::vector<uint32_t> bin_cursor;
};

}  // namespace zorvane::render
