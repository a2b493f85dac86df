// The command path of the GPU rasteriser: a recorded RasterCommands list uploaded with its row
// bins (built on the CPU, or on the GPU by the bin stages) and drawn by the raster pass, one
// thread per output pixel.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/raster_impl.h"
#include "render/gpu/geometry/raster_limits.h"

namespace zorvane::render {

namespace {

using scene_counters::Counter;

// Jitter components are finite and within 16 pixels.
bool usable_jitter(const std::array<float, 2>& jitter) {
  // NaN must be caught by the finite test.
  return std::all_of(jitter.begin(), jitter.end(),
                     [](float j) { return std::isfinite(j) && std::fabs(j) <= 16.0F; });
}

// An upload part's size in the transfer buffer and its slot: rounded up to 4, at least 16.
uint64_t padded_bytes(uint64_t bytes) {
  // For example 18 bytes become 20, and both 5 and 0 become 16. An empty part therefore still has
  // a non-empty region to copy and a buffer to bind.
  return std::max<uint64_t>((bytes + 3) / 4 * 4, 16);
}

// Borrows its data: the list or the bin vectors behind `data` must stay unchanged until the parts
// have been copied into the transfer buffer.
struct UploadPart {
  const void* data;
  uint64_t bytes;
  RasterSlot slot;
};

// The list's output size: its own, or an independent one for a caller's command buffer.
std::array<uint32_t, 2> command_output_size(const CommandDraw& draw) {
  // A size of {0, 0} means the list's own, while {0, n} is an error. An independent size is
  // refused together with a target or surfaces, because those must match the list's dimensions.
  const std::array<uint32_t, 2>& size = draw.output_size;
  if (size[0] == 0) {
    if (size[1] != 0) throw std::runtime_error("Invalid raster output size");
    return {draw.list->width, draw.list->height};
  }
  if (draw.target != nullptr || draw.surfaces != nullptr || draw.caller == nullptr ||
      size[1] == 0 || size[1] > 8192 || size[0] > 8192) {
    throw std::runtime_error("Invalid raster output size");
  }
  return size;
}

// Checks the list's sides and the output's pixel count separately, since the two sizes may differ.
// Any target or surfaces must match the list exactly.
void require_command_dimensions(const CommandDraw& draw, const std::array<uint32_t, 2>& output) {
  const RasterCommands& list = *draw.list;
  constexpr uint32_t kMaxSide = 32767;
  constexpr uint64_t kMaxOutputPixels = 214748364;
  // Widened first: two sides of 32767 give 1,073,676,289 pixels, well past the cap, so the side
  // limits alone are not enough.
  const uint64_t pixels = uint64_t{output[0]} * output[1];
  const bool target_fits = draw.target == nullptr ||
                           (draw.target->width == list.width && draw.target->height == list.height);
  const bool surfaces_fit = draw.surfaces == nullptr || (draw.surfaces->width == list.width &&
                                                         draw.surfaces->height == list.height);
  if (list.width < 1 || list.width > kMaxSide || list.height < 1 || list.height > kMaxSide ||
      pixels < 1 || pixels > kMaxOutputPixels || !target_fits || !surfaces_fit) {
    throw std::runtime_error("Invalid native raster dimensions");
  }
  require_raster_outputs(pixels, draw.want_surfaces, false, "Invalid native raster dimensions");
}

}  // namespace

// Validates, obtains the row bins, uploads everything through one transfer buffer, optionally runs
// the bin stages, then dispatches the raster pass. With a caller's command buffer it only records;
// otherwise it submits, and with a target it also waits and unpacks the result to the CPU.
GpuRasterOutput GpuRaster::Impl::render(const CommandDraw& draw) {
  notes = {};
  const RasterCommands& list = *draw.list;
  if (!usable_jitter(draw.jitter)) throw std::runtime_error("Invalid raster jitter");
  // `pending` has to be empty before submit() stores a new fence in it. Drawing to a target waits
  // for all earlier work, while other draws just move the fence to the retained list.
  if (draw.caller == nullptr) {
    if (draw.target != nullptr || std::getenv("ZORVANE_TEST_SERIAL_RASTER") != nullptr) {
      finish();
    } else {
      retire_submission();
    }
  } else if (in_flight()) {
    throw std::runtime_error("Finish submitted raster work before borrowing a command buffer");
  }
  // Stays false until our own submission succeeds, so a failure midway leaves no output that looks
  // readable. Work on a caller's command buffer never sets it, and readback() refuses such output.
  is_resident = false;
  const std::array<uint32_t, 2> output = command_output_size(draw);
  require_command_dimensions(draw, output);
  const uint64_t output_pixels = uint64_t{output[0]} * output[1];

  // Row bins: built on the GPU, handed in ready, or built here.
  const bool gpu_bins = draw.gpu_bins || std::getenv("ZORVANE_TEST_GPU_BINS") != nullptr;
  // One bin for each tile column on each pixel row: 10 tiles a row and 224 rows make 2,240 bins.
  const uint64_t bins = uint64_t{list.tiles_per_row()} * list.height;
  const uint64_t entries = gpu_bin_entries(list);
  const std::vector<uint32_t>* offsets = nullptr;
  const std::vector<uint32_t>* bin_entries = nullptr;
  GpuBinWords bin_words;
  if (gpu_bins) {
    require_bins_pipeline();
    // Both bin buffers fit one binding, which also keeps every count the stages take in 32
    // bits (8 threads a command, entries, cursors).
    bin_words = gpu_bin_words(bins, entries);
  } else if (draw.prepared_bins) {
    // Prepared offsets need one entry more than there are bins, start at 0 and end at the number
    // of listed commands. The size is tested first, so front() and back() are not reached on an
    // empty vector.
    if (list.bin_offsets.size() != bins + 1 || list.bin_offsets.front() != 0 ||
        list.bin_commands.size() != list.bin_offsets.back()) {
      throw std::runtime_error("Missing prepared raster row bins");
    }
    offsets = &list.bin_offsets;
    bin_entries = &list.bin_commands;
  } else {
    // Checked before the lists are built, so an oversized list throws without that work.
    require_upload_part(entries * 4);
    list.bin_rows_into(bin_offsets, bin_commands, bin_cursor);
    offsets = &bin_offsets;
    bin_entries = &bin_commands;
  }
  scene_counters::add(Counter::kRasterCommands, list.commands.size());
  scene_counters::add(Counter::kRasterBytes, list.commands.size() * kCommandBytes);

  // One transfer buffer: the commands, the CPU bins and the texels, each padded.
  std::vector<UploadPart> parts{
      {list.commands.data(), list.commands.size() * kCommandBytes, RasterSlot::kCommands}};
  // GPU-built bins have nothing to upload; their two buffers are only sized further down.
  if (!gpu_bins) {
    parts.push_back({offsets->data(), offsets->size() * 4, RasterSlot::kOffsets});
    parts.push_back({bin_entries->data(), bin_entries->size() * 4, RasterSlot::kLists});
  }
  parts.push_back({list.texels.data(), list.texels.size(), RasterSlot::kTexels});
  uint64_t total = 0;
  for (const UploadPart& part : parts) {
    require_upload_part(part.bytes);
    total += padded_bytes(part.bytes);
  }
  // Offsets into the transfer buffer are 32-bit, so the padded sum has to fit as well as each
  // part.
  if (total > UINT32_MAX) throw std::runtime_error("Native raster upload too large");
  // Growing may replace a slot's buffer, so all slots are sized before any handle is recorded in a
  // pass.
  for (const UploadPart& part : parts) buffer(part.slot, part.bytes);
  if (gpu_bins) {
    buffer(RasterSlot::kOffsets, bin_words.rows * 4);
    buffer(RasterSlot::kLists, bin_words.indices * 4);
  }
  buffer(RasterSlot::kPixels, output_pixels * kPixelWordBytes);
  // Zero bytes still yield a 16-byte buffer, which gives the raster pass something to bind when no
  // surfaces are wanted. The depth slot below relies on the same minimum.
  buffer(RasterSlot::kSurfaces, draw.want_surfaces ? output_pixels * kSurfaceSampleBytes : 0);
  buffer(RasterSlot::kDepth, 0);
  transfer(device, upload, upload_capacity, static_cast<uint32_t>(total),
           SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);

  auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, upload, true));
  require(mapped != nullptr);
  uint64_t at = 0;
  for (const UploadPart& part : parts) {
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (part.bytes > 0) std::memcpy(mapped + at, part.data, part.bytes);
    // Clears the padding so that no stale bytes are uploaded: an 18-byte part is followed by two
    // zero bytes.
    std::memset(mapped + at + part.bytes, 0, padded_bytes(part.bytes) - part.bytes);
    at += padded_bytes(part.bytes);
  }
  SDL_UnmapGPUTransferBuffer(device, upload);

  std::optional<OwnedCommandBuffer> own;
  if (draw.caller == nullptr) own.emplace(device);
  SDL_GPUCommandBuffer* commands = draw.caller != nullptr ? draw.caller : own->get();
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  require(copy != nullptr);
  at = 0;
  // Walks the parts in the same order and with the same padding as the mapping loop, which is what
  // makes the source offsets agree.
  for (const UploadPart& part : parts) {
    const auto size = static_cast<uint32_t>(padded_bytes(part.bytes));
    scene_counters::upload_buffer(copy, {upload, static_cast<uint32_t>(at)},
                                  {slot(part.slot), 0, size}, true);
    at += size;
  }
  SDL_EndGPUCopyPass(copy);

  const auto count = static_cast<uint32_t>(list.commands.size());
  if (gpu_bins) {
    const RasterBinSettings settings{
        .width = list.width, .height = list.height, .command_count = count};
    SDL_GPUBuffer* read = slot(RasterSlot::kCommands);
    SDL_GPUBuffer* rows = slot(RasterSlot::kOffsets);
    SDL_GPUBuffer* lists = slot(RasterSlot::kLists);
    // Eight threads a command in groups of 64: 100 commands make 800 threads and 13 groups. The
    // minimum of 1 matters because bin_stage() takes 0 groups as a request for an indirect
    // dispatch.
    const uint64_t command_groups = std::max<uint64_t>(work_groups(uint64_t{count} * 8, 64), 1);
    const uint64_t bin_groups = std::max<uint64_t>(work_groups(bins, 64), 1);
    // Rounds up for bins + 1 threads, one more than the bins: 64 bins need two groups. The six
    // stages share the same two buffers and build on each other's results, so their order is
    // fixed.
    bin_stage(commands, BinStage::kZeroCounts, settings, read, rows, lists, (bins + 64) / 64);
    bin_stage(commands, BinStage::kCountPairs, settings, read, rows, lists, command_groups);
    bin_stage(commands, BinStage::kBlockSums, settings, read, rows, lists, bin_groups);
    bin_stage(commands, BinStage::kBlockTotals, settings, read, rows, lists, 1);
    bin_stage(commands, BinStage::kOffsets, settings, read, rows, lists, bin_groups);
    bin_stage(commands, BinStage::kPlace, settings, read, rows, lists, command_groups);
  }

  // The `reserved` word carries flags, and `reserved1` and `reserved2` carry the requested output
  // size as given, so zeros there stand for the list's own size.
  RasterSettings settings{
      .width = list.width,
      .height = list.height,
      .want_surface = draw.want_surfaces ? 1U : 0U,
      .reserved = (draw.mark_drawn ? kRasterMarkDrawn : 0U) | (gpu_bins ? kRasterGpuBins : 0U),
      .take_surface = draw.want_surfaces ? 1U : 0U,
      .texel_bytes = static_cast<uint32_t>(list.texels.size()),
      .reserved1 = draw.output_size[0],
      .reserved2 = draw.output_size[1],
      .raster_jitter = draw.jitter};
  const std::array<SDL_GPUStorageBufferReadWriteBinding, 3> written{
      written_buffer(slot(RasterSlot::kPixels), true),
      written_buffer(slot(RasterSlot::kSurfaces), true),
      written_buffer(slot(RasterSlot::kDepth), true)};
  SDL_GPUComputePass* pass =
      scene_counters::begin_compute_pass(commands, nullptr, 0, written.data(), 3);
  require(pass != nullptr);
  SDL_BindGPUComputePipeline(pass, raster);
  // This is the storage buffer holding the raster commands; the SDL command buffer is `commands`.
  SDL_GPUBuffer* const command_buffer = slot(RasterSlot::kCommands);
  // Entries 4 to 7 repeat the raster commands so that all eight bindings hold a valid buffer.
  const std::array<SDL_GPUBuffer*, 8> read{command_buffer,           slot(RasterSlot::kOffsets),
                                           slot(RasterSlot::kLists), slot(RasterSlot::kTexels),
                                           command_buffer,           command_buffer,
                                           command_buffer,           command_buffer};
  SDL_BindGPUComputeStorageBuffers(pass, 0, read.data(), 8);
  SDL_PushGPUComputeUniformData(commands, 0, &settings, sizeof(settings));
  // Groups are counted for each row and do not run on into the next: a width of 100 takes two
  // groups a row, so 224 rows take 448.
  const DispatchLayout layout = dispatch_layout(work_groups(output[0], 64) * output[1]);
  SDL_DispatchGPUCompute(pass, layout.x, layout.y, 1);
  SDL_EndGPUComputePass(pass);
  scene_counters::add(Counter::kFullFrameDispatches, 1);

  output_width = output[0];
  output_height = output[1];
  surfaces_kept = draw.want_surfaces;
  // The caller submits this work, so there is no fence to keep here and the returned buffers are
  // filled only once that submission has run.
  if (draw.caller != nullptr) {
    ++counter;
    status.set("Raster commands enqueued on caller command buffer");
    return command_output();
  }
  // The readback is recorded ahead of the submission, so a single fence covers both drawing and
  // download.
  if (draw.target != nullptr) download(commands, draw.surfaces != nullptr);
  submit(*own);
  ++counter;
  is_resident = true;
  // The download buffer may be mapped only after the fence has signalled, hence finish() before
  // unpack().
  if (draw.target != nullptr) {
    finish();
    unpack(*draw.target, draw.surfaces);
  }
  return resident();
}

}  // namespace zorvane::render
