/*
 * Chooses how the row spans of a frame are sorted into tile lists and records the compute stages
 * that build them. The kind is decided on the CPU from the plan's sizes and the test switches. On
 * the GPU side, prepare_span_buffers must have made the bounds and indirect buffers before
 * span_box takes the spans' box. The box-based builders then use that box and the dispatch sizes
 * in the indirect buffer, while the full-frame fixed lists get their group count from the CPU.
 * Both builders write the same kLists slot and set a flag in notes.
 */
#include "render/gpu/geometry/raster_span_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/raster_impl.h"

namespace zorvane::render {

namespace {

// Presence alone counts, so a variable set to "0" or to nothing still turns the switch on.
bool switch_set(const char* name) {
  return std::getenv(name) != nullptr;
}

// Compact lists take over only where the fixed ones outgrow 64 MiB. A 1920 x 1080 frame has 30 x
// 1080 = 32,400 tiles, so fixed lists cost 129,600 bytes per word of slot: 516 spans (517 words)
// still fit, 517 spans do not.
bool compact_wanted(const SpanListPlan& plan, bool allow_compact) {
  return allow_compact && plan.width <= kCompactListWidth &&
         (plan.fixed_bytes() > kSpanListBytes || switch_set("ZORVANE_TEST_COMPACT_SPAN_TILES"));
}

}  // namespace

SpanListKind box_list_kind(const SpanListPlan& plan, bool allow_compact) {
  if (switch_set("ZORVANE_TEST_DISABLE_TILED_SPANS")) return SpanListKind::kNone;
  if (compact_wanted(plan, allow_compact)) return SpanListKind::kCompact;
  // Reached with oversized fixed lists when compact ones are disallowed or the frame is too wide;
  // the result is then no lists.
  return plan.fixed_bytes() <= kSpanListBytes ? SpanListKind::kFixed : SpanListKind::kNone;
}

SpanListKind frame_list_kind(const SpanListPlan& plan, bool wave_rows, bool allow_compact) {
  if (plan.span_count == 0 || wave_rows || switch_set("ZORVANE_TEST_DISABLE_TILED_SPANS")) {
    return SpanListKind::kNone;
  }
  // Multiplied in 64 bits so that a large plan cannot wrap below the limit. The largest product
  // let through, 4,194,240, is exactly 65,535 groups of 64 records, the usual dispatch limit per
  // dimension.
  if (uint64_t{plan.span_count} * plan.height < kBoxRecords &&
      compact_wanted(plan, allow_compact)) {
    return SpanListKind::kCompact;
  }
  return plan.fixed_bytes() <= kSpanListBytes ? SpanListKind::kFixed : SpanListKind::kNone;
}

uint32_t list_mode(SpanListKind kind) {
  switch (kind) {
    case SpanListKind::kFixed:
      return kListFixed;
    case SpanListKind::kCompact:
      return kListCompact;
    case SpanListKind::kNone:
      break;
  }
  return 0;
}

void GpuRaster::Impl::prepare_span_buffers(SDL_GPUCommandBuffer* commands) {
  if (bounds.buffer == nullptr) {
    grow_buffer(
        device, bounds, kBoundsBytes,
        SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
    // The box stage only widens the box in words 0-3 and resets them after each use: they start
    // as the empty box, or the first box would take in whatever the new buffer held.
    transfer(device, upload, upload_capacity, std::max(upload_capacity, kBoundsBytes),
             SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
    // Mapping with cycling on lets SDL hand out fresh memory if an earlier upload from this
    // transfer buffer is still in flight.
    void* mapped = SDL_MapGPUTransferBuffer(device, upload, true);
    require(mapped != nullptr);
    // The first two words start at the largest value and the rest at 0, so the first span lowers
    // the one pair and raises the other.
    std::memcpy(mapped, kEmptyBounds.data(), kBoundsBytes);
    SDL_UnmapGPUTransferBuffer(device, upload);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    require(copy != nullptr);
    scene_counters::upload_buffer(copy, {upload, 0}, {bounds.buffer, 0, kBoundsBytes}, false);
    SDL_EndGPUCopyPass(copy);
  }
  if (indirect.buffer == nullptr) {
    grow_buffer(device, indirect, kIndirectBytes,
                SDL_GPU_BUFFERUSAGE_INDIRECT | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ |
                    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
  }
  for (GpuBufferView* dummy : {&dummy_surfaces, &dummy_depth}) {
    grow_buffer(
        device, *dummy, 16,
        SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
  }
}

// Takes the box of the spans, then turns it into the words later stages need. The second stage
// reads what the first accumulated, so the order is fixed. 100 spans over 1080 rows are 108,000
// records, or 1,688 groups of 64.
void GpuRaster::Impl::span_box(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* spans,
                               const SpanListPlan& plan) {
  const RasterBinSettings settings{
      .width = plan.width, .height = plan.height, .command_count = plan.span_count};
  const uint64_t records = uint64_t{plan.span_count} * plan.height;
  bin_stage(commands, BinStage::kSpanBox, settings, spans, bounds.buffer, indirect.buffer,
            std::max<uint64_t>(work_groups(records, 64), 1));
  bin_stage(commands, BinStage::kBoxWords, settings, spans, bounds.buffer, indirect.buffer, 1);
}

void GpuRaster::Impl::fixed_lists(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* spans,
                                  const SpanListPlan& plan, bool box_tiles) {
  SDL_GPUBuffer* lists = buffer(RasterSlot::kLists, plan.fixed_bytes());
  const RasterBinSettings settings{
      .width = plan.width, .height = plan.height, .command_count = plan.span_count};
  if (box_tiles) {
    // A direct group count of 0 goes with an offset into the indirect buffer, so span_box has to
    // be recorded earlier in the same frame for this branch.
    bin_stage(commands, BinStage::kBoxLists, settings, spans, bounds.buffer, lists, 0,
              kBoxBlocksTriple);
  } else {
    bin_stage(commands, BinStage::kFrameLists, settings, spans, bounds.buffer, lists,
              std::max<uint64_t>(work_groups(plan.frame_tiles(), 64), 1));
  }
  notes.fixed = true;
}

// Builds variable-length lists by counting, summing and then placing: entries cannot be written
// until the offsets are known, and those need the block sums and totals. Counting and placing are
// dispatched by box rows, the summing stages by blocks of tiles.
void GpuRaster::Impl::compact_lists(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* spans,
                                    const SpanListPlan& plan) {
  // With 1920 x 1080 and 600 spans the header is 32,400 + 507 words and the entries could reach
  // 19,440,000, so they are cut to 16,744,307 and the total is 16,777,216 words, 64 MiB. The
  // shader gets this capacity as list_length.
  const uint32_t words = plan.compact_words();
  SDL_GPUBuffer* lists = buffer(RasterSlot::kLists, uint64_t{words} * 4);
  const RasterBinSettings settings{.width = plan.width,
                                   .height = plan.height,
                                   .command_count = plan.span_count,
                                   .list_length = words};
  SDL_GPUBuffer* box = bounds.buffer;
  bin_stage(commands, BinStage::kCompactCounts, settings, spans, box, lists, 0, kBoxRowsTriple);
  bin_stage(commands, BinStage::kCompactBlockSums, settings, spans, box, lists, 0,
            kBoxBlocksTriple);
  bin_stage(commands, BinStage::kCompactBlockTotals, settings, spans, box, lists, 1);
  bin_stage(commands, BinStage::kCompactOffsets, settings, spans, box, lists, 0, kBoxBlocksTriple);
  bin_stage(commands, BinStage::kCompactEntries, settings, spans, box, lists, 0, kBoxRowsTriple);
  scene_counters::add(scene_counters::Counter::kCompactTileLists, 1);
  notes.compact = true;
}

}  // namespace zorvane::render
