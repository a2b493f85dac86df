// GpuProjection's point spans: the projected grid, dust or particle points of the same command
// buffer as a row-span grid.
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/geometry/projection_impl.h"
#include "render/software/raster_commands.h"

namespace zorvane::render {

namespace {

// With mode 1 each grid point takes three records on every row instead of one, so this factor
// scales both the buffer size and the dispatch.
constexpr uint32_t kGridLinePieces = 3;

// Two forms of output pass: all zeros, where the frame itself sets the size, or all three values
// set and in range. A half-filled one such as {320, 0, 640} is not all zeros, so it reaches the
// last test and fails on its logical height.
bool span_input_valid(uint32_t height, uint32_t scale, const GpuProjection::SpanOutput& output,
                      const std::array<float, 2>& jitter) {
  for (const float j : jitter) {
    // The finite test is needed beside the range test: a comparison with NaN is false, so NaN
    // would pass `> 16`.
    if (!std::isfinite(j) || std::fabs(j) > 16) return false;
  }
  if (scale < 1 || scale > 32 || height < 1 || height > 8192) return false;
  const auto [logical_width, logical_height, raster_width] = output;
  if (logical_width == 0 && logical_height == 0 && raster_width == 0) {
    // The range check above keeps both values within 16 bits and the scale non-zero, so neither
    // the casts nor the modulo can go wrong. A whole multiple makes the later `height / scale`
    // exact.
    return static_cast<uint16_t>(height) % static_cast<uint16_t>(scale) == 0;
  }
  return logical_width >= 1 && logical_width <= 32767 && logical_height >= 1 &&
         logical_height <= 32767 && raster_width >= 1 && raster_width <= 8192;
}

}  // namespace

// Records one compute pass that turns already projected points into row spans; the three public
// span methods differ only in the mode and in what they pass as `start`. Every mode writes to the
// same `impl.spans` buffer and returns it. Failed checks return null with the reason in the
// status.
SDL_GPUBuffer* GpuProjection::enqueue_point_spans(SDL_GPUCommandBuffer* command_buffer,
                                                  uint32_t height, uint32_t scale, uint8_t colour,
                                                  uint8_t tag, const int16_t* start, uint32_t mode,
                                                  SpanOutput output, std::array<float, 2> jitter) {
  if (command_buffer == nullptr || mode > 3 || !span_input_valid(height, scale, output, jitter)) {
    status_.set("Invalid grid span input");
    return nullptr;
  }
  Impl& impl = *impl_;
  OverlayPoints points;
  if (mode == 3) {
    points = impl.particles;
  } else if (mode == 2) {
    points = impl.dust;
  } else {
    // Modes 0 and 1 read the same grid points, and their count is a constant rather than something
    // recorded with the projection.
    points = {impl.grid_points.buffer, impl.grid_commands, impl.grid_height,
              static_cast<uint32_t>(DustRenderer::kGridPoints)};
  }
  // Validation leaves the output either all zero or all set, so testing its first value is enough.
  // Without an output, 448 rows at scale 2 give a logical height of 224.
  const uint32_t logical_height = output[0] != 0 ? output[1] : height / scale;
  // The points must have been projected on this same command buffer and for this logical height.
  // This turns away points left over from another command buffer or made for another frame size.
  if (points.buffer == nullptr || points.commands != command_buffer ||
      points.height != logical_height || impl.device == nullptr) {
    status_.set("Grid spans require matching projected points on the same command");
    return nullptr;
  }
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    const uint32_t items = mode == 1 ? kGridLinePieces * points.count : points.count;
    // One record for each item on each row, widened to 64 bits before multiplying. For example,
    // 100 points in mode 1 make 300 items, and 448 rows then need 134,400 records, or 2,100 groups
    // of 64 threads.
    const uint64_t records = uint64_t{height} * items;
    impl.grow(impl.spans, records, sizeof(RasterCommand), "Grid spans");
    const GridSpansBlock block{.height = height,
                               .scale = scale,
                               .colour = colour,
                               .tag = tag,
                               .mode = mode,
                               .start_x = start != nullptr ? start[0] : 0,
                               .start_y = start != nullptr ? start[1] : 0,
                               .item_points = mode >= 2 ? points.count : 0,
                               .logical_width = output[0],
                               .logical_height = output[0] != 0 ? output[1] : 0,
                               .raster_width = output[2],
                               .jitter = jitter};
    const DispatchLayout groups = dispatch_layout(work_groups(records, 64));
    impl.pass(command_buffer, ProjectionStage::kGridSpans, {points.buffer}, {impl.spans.buffer},
              &block, sizeof(block), groups.x, groups.y);
    // Assigned only once the pass is recorded, so an exception before this point leaves the result
    // null.
    result = impl.spans.buffer;
    status_.set("Grid spans GPU resident");
    return true;
  });
  return result;
}

SDL_GPUBuffer* GpuProjection::enqueue_grid_spans(SDL_GPUCommandBuffer* command_buffer,
                                                 uint32_t height, uint32_t scale, uint8_t colour,
                                                 uint8_t tag, const int16_t* start,
                                                 SpanOutput output, std::array<float, 2> jitter) {
  // A null `start` selects grid points (mode 0); otherwise it is the start of grid lines (mode 1).
  return enqueue_point_spans(command_buffer, height, scale, colour, tag, start,
                             start != nullptr ? 1 : 0, output, jitter);
}

SDL_GPUBuffer* GpuProjection::enqueue_dust_spans(SDL_GPUCommandBuffer* command_buffer,
                                                 uint32_t height, uint32_t scale, uint8_t tag,
                                                 std::array<int16_t, 2> excluded, SpanOutput output,
                                                 std::array<float, 2> jitter) {
  // The excluded pair travels in the block's `start_x` and `start_y`. Passing a pointer to the
  // parameter works because the values are copied into the block before the call returns.
  return enqueue_point_spans(command_buffer, height, scale, 0, tag, excluded.data(), 2, output,
                             jitter);
}

SDL_GPUBuffer* GpuProjection::enqueue_particle_spans(SDL_GPUCommandBuffer* command_buffer,
                                                     uint32_t height, uint32_t scale, uint8_t tag,
                                                     std::array<int16_t, 2> clip, SpanOutput output,
                                                     std::array<float, 2> jitter) {
  // As for dust, the pair rides in the start fields, here as the clip, and the colour is passed as
  // 0.
  return enqueue_point_spans(command_buffer, height, scale, 0, tag, clip.data(), 3, output, jitter);
}

}  // namespace zorvane::render
