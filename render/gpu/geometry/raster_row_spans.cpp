// The row-span path of the GPU rasteriser: a grid of row spans that earlier GPU passes generated
// (one raster command per span and frame row) drawn over a background output. Three ways to the
// pixels: in place inside the spans' screen box (the box road), in place into a background that
// allows it (sparse), or a whole new frame; and three ways to list the spans of each 64-pixel
// tile (fixed lists, compact lists, none), or the wave rows that visit every span twice.
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/raster_impl.h"
#include "render/gpu/geometry/raster_limits.h"
#include "render/gpu/geometry/raster_span_lists.h"

namespace zorvane::render {

namespace {

using scene_counters::Counter;

bool environment_set(const char* name) {
  return std::getenv(name) != nullptr;
}

// NaN counts as jitter here, since it compares unequal to zero; the finite check in row_spans then
// rejects it.
bool has_jitter(const std::array<float, 2>& jitter) {
  return jitter[0] != 0.0F || jitter[1] != 0.0F;
}

// The first two projection terms must be positive, the last two merely finite. isfinite also keeps
// out an infinite value that would pass the > 0 test.
bool valid_depth(const GpuGeometryDepthInput& depth) {
  const auto& p = depth.depth_projection;
  return depth.planes != nullptr && depth.plane_count != 0 && std::isfinite(p[0]) && p[0] > 0 &&
         std::isfinite(p[1]) && p[1] > 0 && std::isfinite(p[2]) && std::isfinite(p[3]);
}

// The raster pass's bindings, in the shader's order.
struct SpanBindings {
  // Read order: spans, box bounds, tile lists, texels, background pixels, background surfaces,
  // depth planes, background depth. Written order: pixels, surfaces, depth. Slots a draw does not
  // use still get a buffer, mostly the spans.
  std::array<SDL_GPUBuffer*, 8> read{};
  std::array<SDL_GPUStorageBufferReadWriteBinding, 3> written{};
};

}  // namespace

// Records into the caller's command buffer and does not submit it. The checks run first, then the
// box road is tried, and only when it does not apply does the full-frame road run, either in place
// (sparse) or into the raster's own output slots.
GpuRasterOutput GpuRaster::Impl::row_spans(SDL_GPUDevice* given, SDL_GPUCommandBuffer* commands,
                                           const GpuRowSpans& d) {
  notes = {};
  const GpuRasterOutput* back = d.background;
  const GpuGeometryDepthInput* depth = d.depth;
  // Validation, in order.
  if (d.painter_policy > 3) throw std::runtime_error("Invalid GPU raster painter policy");
  const bool jitter = has_jitter(d.jitter);
  for (const float j : d.jitter) {
    if (!std::isfinite(j) || std::fabs(j) > 16.0F) {
      throw std::runtime_error("Invalid row-span jitter");
    }
  }
  // A jittered draw cannot be laid over existing pixels, and geometry depth may accompany it only
  // if it allows resampling.
  if (jitter && (back != nullptr || (depth != nullptr && !depth->allows_resampling))) {
    throw std::runtime_error("Invalid row-span jitter");
  }
  // One non-zero side is enough to ask for an independent size, so {1280, 0} is rejected below and
  // does not fall back to the frame size.
  const bool independent = d.output_size[0] != 0 || d.output_size[1] != 0;
  if (independent && (d.output_size[0] < 1 || d.output_size[0] > 8192 || d.output_size[1] < 1 ||
                      d.output_size[1] > 8192 || back != nullptr || d.width >= 32768 ||
                      d.height >= 32768 || (depth != nullptr && !depth->allows_resampling))) {
    throw std::runtime_error("Invalid independent row-span output");
  }
  const uint32_t output_width = independent ? d.output_size[0] : d.width;
  const uint32_t output_height = independent ? d.output_size[1] : d.height;
  const uint64_t output_pixels = uint64_t{output_width} * output_height;
  // Widened to 64 bits before multiplying. The span cap in the next check, 2^30 - 1, keeps the
  // count within the low 30 bits of the settings word it later shares with flags.
  const uint64_t records = uint64_t{d.span_count} * d.height;
  if (d.width == 0 || d.height == 0 || d.span_count > 1073741823 || output_pixels > 268435455 ||
      records > 44739242) {
    throw std::runtime_error("Invalid GPU row-span dimensions");
  }
  require_span_grid(d.span_count, d.height);
  // Earlier submissions must be finished before this call touches the device or its buffers.
  if (in_flight()) {
    throw std::runtime_error("Finish submitted raster work before enqueueing row spans");
  }
  // This has to precede the alias checks: they compare the background's device with the member set
  // up here.
  initialize(given, false);
  require_bins_pipeline();
  prepare_span_buffers(commands);
  notes.device = device;
  notes.bounds = bounds.buffer;
  notes.indirect = indirect.buffer;

  // The list stages write these two slots before the raster pass reads its inputs, so an input
  // living in one would be overwritten. The null test matters because a slot not yet allocated is
  // null too and would match an absent input.
  const auto scratch = [&](SDL_GPUBuffer* buffer) {
    return buffer != nullptr &&
           (buffer == slot(RasterSlot::kOffsets) || buffer == slot(RasterSlot::kLists));
  };
  const auto own_output = [&](SDL_GPUBuffer* buffer) {
    return buffer != nullptr &&
           (buffer == slot(RasterSlot::kPixels) || buffer == slot(RasterSlot::kSurfaces) ||
            buffer == slot(RasterSlot::kDepth));
  };
  if (scratch(d.spans) || scratch(d.texels) || (depth != nullptr && scratch(depth->planes)) ||
      (back != nullptr &&
       (scratch(back->pixels) || scratch(back->surfaces) || scratch(back->geometry_depth)))) {
    throw std::runtime_error("GPU row spans alias binning scratch");
  }
  // In place over the whole frame. The background must already own each buffer the draw needs,
  // because drawing in place cannot add a surface or depth buffer to it.
  const bool sparse = d.allow_sparse && back != nullptr && back->updatable_in_place &&
                      d.mark_drawn && !independent && !jitter &&
                      (!d.want_surfaces || back->surfaces != nullptr) &&
                      (depth == nullptr || back->geometry_depth != nullptr);
  if (back != nullptr) {
    if (back->pixels == nullptr || back->device != device || back->width != d.width ||
        back->height != d.height ||
        (!sparse && !d.allow_box &&
         (own_output(back->pixels) || own_output(back->surfaces) ||
          own_output(back->geometry_depth)))) {
      throw std::runtime_error("Invalid or aliased GPU raster background");
    }
    if (back->motion != nullptr) {
      throw std::runtime_error("Motion-bearing backgrounds require GpuScene composition");
    }
  }
  if (!sparse && (own_output(d.spans) || own_output(d.texels))) {
    throw std::runtime_error("GPU row spans alias raster output");
  }
  // Here the background's buffers are the pass's outputs, so no input may be one of them, and the
  // three must differ from each other. Surfaces and depth may both be null, hence the extra null
  // test in the last comparison; pixels was already found non-null.
  if (sparse) {
    const auto background_buffer = [&](SDL_GPUBuffer* buffer) {
      return buffer != nullptr &&
             (buffer == back->pixels || buffer == back->surfaces || buffer == back->geometry_depth);
    };
    const bool coinciding = back->pixels == back->surfaces ||
                            back->pixels == back->geometry_depth ||
                            (back->surfaces != nullptr && back->surfaces == back->geometry_depth);
    if (background_buffer(d.spans) || background_buffer(d.texels) ||
        (depth != nullptr && background_buffer(depth->planes)) || coinciding) {
      throw std::runtime_error("Aliased sparse row-span target");
    }
  }
  if (depth != nullptr && (!valid_depth(*depth) || own_output(depth->planes))) {
    throw std::runtime_error("Invalid GPU geometry depth input");
  }

  // Unlike sparse, this needs neither mark_drawn nor an updatable background, and it wins when
  // both apply. The record limit bites on tall frames: at 2160 rows, 1941 spans make 4192560
  // records and pass, while 1942 make 4194720 and take the full-frame road.
  const bool box = d.allow_box && back != nullptr && !independent && !jitter && !d.wave_rows &&
                   (!d.want_surfaces || back->surfaces != nullptr) &&
                   (depth == nullptr || back->geometry_depth != nullptr) && records < 4194241;
  // Reports only draws whose caller allowed the box. A line without a reason in brackets comes
  // from the other conditions, such as jitter, an independent size or too many records.
  if (!box && d.allow_box && environment_set("ZORVANE_TRACE_GPU_FAST_FALLBACK")) {
    std::string line = "gpu-fast-fallback: full-frame model raster";
    if (d.wave_rows) line += " (wave rows)";
    if (d.want_surfaces && (back == nullptr || back->surfaces == nullptr)) {
      line += " (background lacks surfaces)";
    }
    if (depth != nullptr && (back == nullptr || back->geometry_depth == nullptr)) {
      line += " (background lacks depth)";
    }
    std::cerr << line << '\n';
  }
  // Calls rejected by the checks above do not get this far, but the output size check on the
  // full-frame road can still throw afterwards.
  is_resident = false;

  // The spans (a dummy for none) and the optional inputs stand in for unused bindings.
  SDL_GPUBuffer* spans = d.spans != nullptr ? d.spans : buffer(RasterSlot::kCommands, 4);
  SDL_GPUBuffer* texels = d.texels != nullptr ? d.texels : spans;
  SDL_GPUBuffer* planes = depth != nullptr ? depth->planes : spans;
  // The reserved word carries the flags and the span count together. take_surface records what the
  // caller asked for, whereas want_surface, set on each road, says whether a real surface buffer
  // is bound for writing.
  RasterSettings settings{
      .width = d.width,
      .height = d.height,
      .reserved = kRasterRowSpans | (d.mark_drawn ? kRasterMarkDrawn : 0U) | d.span_count,
      .has_back = back != nullptr ? 1U : 0U,
      .take_surface = d.want_surfaces ? 1U : 0U,
      .texel_bytes = d.texels != nullptr ? d.texel_bytes : 0U,
      .painter_flags = d.painter_policy,
      .plane_count = depth != nullptr ? depth->plane_count : 0U};
  if (depth != nullptr) settings.depth_projection = depth->depth_projection;
  const SpanListPlan lists{.span_count = d.span_count, .width = d.width, .height = d.height};
  SpanBindings bind;

  if (box) {
    notes.box = true;
    GpuRasterOutput output{.device = back->device,
                           .pixels = back->pixels,
                           .surfaces = back->surfaces,
                           .width = d.width,
                           .height = d.height,
                           .geometry_depth = back->geometry_depth};
    // With nothing to draw, the background's buffers are returned unchanged and no raster pass is
    // recorded, yet the generation still advances.
    if (d.span_count == 0) {
      output.generation = ++counter;
      status.set("GPU FAST empty model kept background");
      return output;
    }
    // Has to be recorded first: the lists cover the box's tiles, and the raster pass takes its
    // group count from the box triple in the indirect buffer.
    span_box(commands, spans, lists);
    const SpanListKind kind = box_list_kind(lists, d.allow_compact);
    if (kind == SpanListKind::kCompact) compact_lists(commands, spans, lists);
    if (kind == SpanListKind::kFixed) fixed_lists(commands, spans, lists, true);
    // Follows the background, not want_surfaces, so surfaces that exist are bound for update even
    // if the caller did not ask for them.
    settings.want_surface = back->surfaces != nullptr ? 1U : 0U;
    settings.has_back_surface = settings.want_surface;
    settings.want_depth = back->geometry_depth != nullptr ? 1U : 0U;
    settings.has_back_depth = settings.want_depth;
    // Added to the policy with OR; the check at the top limits the policy to 0..3, that is, to the
    // low two bits.
    settings.painter_flags |= kPainterBox | kPainterInPlace;
    settings.padding = list_mode(kind);
    settings.jitter_padding[0] = kind == SpanListKind::kCompact ? lists.compact_words() : 0;
    SDL_GPUBuffer* list_buffer = kind != SpanListKind::kNone ? slot(RasterSlot::kLists) : spans;
    // The background is bound for writing below, so its three read slots get the spans and no
    // buffer is bound both ways in one pass.
    bind.read = {spans, bounds.buffer, list_buffer, texels, spans, spans, planes, spans};
    bind.written = {
        written_buffer(back->pixels, false),
        written_buffer(back->surfaces != nullptr ? back->surfaces : dummy_surfaces.buffer, false),
        written_buffer(back->geometry_depth != nullptr ? back->geometry_depth : dummy_depth.buffer,
                       false)};
    // Zero groups selects the indirect dispatch over the box's tiles.
    raster_pass(commands, settings, bind.read, bind.written, 0);
    scene_counters::add(Counter::kBoundedDispatches, 1);
    output.generation = ++counter;
    status.set("GPU FAST row spans rasterized in place within their screen box");
    return output;
  }

  // The full-frame road: a new frame, or in place into an updatable background.
  const bool produce_surfaces = d.want_surfaces || (back != nullptr && back->surfaces != nullptr);
  const bool produce_depth =
      depth != nullptr || (back != nullptr && back->geometry_depth != nullptr);
  SDL_GPUBuffer* pixels = nullptr;
  SDL_GPUBuffer* surfaces = nullptr;
  SDL_GPUBuffer* depths = nullptr;
  if (sparse) {
    pixels = back->pixels;
    surfaces = back->surfaces != nullptr ? back->surfaces : dummy_surfaces.buffer;
    depths = back->geometry_depth != nullptr ? back->geometry_depth : dummy_depth.buffer;
  } else {
    // Tighter than the earlier pixel cap: 8192 x 8192 passes that one, but its pixel words take
    // 256 MiB, twice a binding. With surfaces, 4096 x 2048 is exactly the largest fit, 8388608
    // samples of 16 bytes.
    require_raster_outputs(output_pixels, produce_surfaces, produce_depth,
                           "Invalid GPU row-span dimensions");
    pixels = buffer(RasterSlot::kPixels, output_pixels * kPixelWordBytes);
    // Zero bytes still yields a small buffer, so the pass has something to bind when no surfaces
    // are produced.
    surfaces =
        buffer(RasterSlot::kSurfaces, produce_surfaces ? output_pixels * kSurfaceSampleBytes : 0);
    depths = buffer(RasterSlot::kDepth, produce_depth ? output_pixels * kDepthBytes : 0);
  }
  const SpanListKind kind = frame_list_kind(lists, d.wave_rows, d.allow_compact);
  if (kind == SpanListKind::kCompact) {
    // Compact lists cover only the box's tiles, so the box must be known first. The fixed lists
    // below cover every frame tile and need no box.
    span_box(commands, spans, lists);
    compact_lists(commands, spans, lists);
  } else if (kind == SpanListKind::kFixed) {
    fixed_lists(commands, spans, lists, false);
  }
  settings.want_surface = produce_surfaces ? 1U : 0U;
  settings.has_back_surface = back != nullptr && back->surfaces != nullptr ? 1U : 0U;
  settings.want_depth = produce_depth ? 1U : 0U;
  settings.has_back_depth = back != nullptr && back->geometry_depth != nullptr ? 1U : 0U;
  settings.depth_padding = sparse ? kDepthInPlace : 0U;
  settings.reserved1 = independent ? output_width : 0U;
  settings.reserved2 = independent ? output_height : 0U;
  settings.raster_jitter = d.jitter;
  settings.jitter_padding[0] = kind == SpanListKind::kCompact ? lists.compact_words() : 0;
  // Wave mode packs the phase into bits 1 to 16 and the offset into bits 17 to 20. Phase 3 and
  // offset 18 give 3 << 1 = 6 and (18 & 15) << 17 = 262144. The 16-bit cast keeps a negative phase
  // from spilling into the offset.
  settings.padding = d.wave_rows ? kListWave | uint32_t{static_cast<uint16_t>(d.wave_phase)} << 1 |
                                       (d.wave_offset & 15) << 17
                                 : list_mode(kind);
  // A sparse background is already bound for writing, so only a background kept apart from the
  // outputs is bound for reading.
  const bool separate_back = back != nullptr && !sparse;
  bind.read = {spans,
               kind == SpanListKind::kCompact ? bounds.buffer : spans,
               kind != SpanListKind::kNone ? slot(RasterSlot::kLists) : spans,
               texels,
               separate_back ? back->pixels : spans,
               separate_back && back->surfaces != nullptr ? back->surfaces : spans,
               planes,
               separate_back && back->geometry_depth != nullptr ? back->geometry_depth : spans};
  // Cycling lets SDL swap in fresh storage for a buffer still in use, which loses its contents.
  // That suits a new frame, but an in-place target must keep its pixels.
  const bool cycle = back == nullptr;
  bind.written = {written_buffer(pixels, cycle), written_buffer(surfaces, cycle),
                  written_buffer(depths, cycle)};
  // One group covers 64 pixels of one row: 1920 x 1080 takes 30 * 1080 = 32400 groups. The product
  // must not be 0, which raster_pass reads as a request for the indirect dispatch.
  raster_pass(commands, settings, bind.read, bind.written,
              work_groups(output_width, 64) * output_height);
  scene_counters::add(Counter::kFullFrameDispatches, 1);
  status.set("GPU-generated row spans rasterized resident");
  // Dummy or unused buffers are reported as null, so a later draw does not take them for real
  // surfaces or depth. The in-place flag is set only for marked, unjittered frames at the draw's
  // own size, matching what the sparse test asks of a draw.
  return {.device = device,
          .pixels = pixels,
          .surfaces = produce_surfaces ? surfaces : nullptr,
          .width = output_width,
          .height = output_height,
          .generation = ++counter,
          .geometry_depth = produce_depth ? depths : nullptr,
          .updatable_in_place = d.mark_drawn && !independent && !jitter};
}

// Shared by both roads. With groups at 0, span_box must already have been recorded in this command
// buffer, since the dispatch size is read from the indirect buffer.
void GpuRaster::Impl::raster_pass(
    SDL_GPUCommandBuffer* commands, const RasterSettings& settings,
    const std::array<SDL_GPUBuffer*, 8>& read,
    const std::array<SDL_GPUStorageBufferReadWriteBinding, 3>& written, uint64_t groups) {
  SDL_GPUComputePass* pass =
      scene_counters::begin_compute_pass(commands, nullptr, 0, written.data(), 3);
  require(pass != nullptr);
  SDL_BindGPUComputePipeline(pass, raster);
  SDL_BindGPUComputeStorageBuffers(pass, 0, read.data(), 8);
  // Pushed before the dispatch, because SDL applies uniform data to the dispatches that follow it.
  SDL_PushGPUComputeUniformData(commands, 0, &settings, sizeof(settings));
  if (groups == 0) {
    SDL_DispatchGPUComputeIndirect(pass, indirect.buffer, kBoxTilesTriple);
  } else {
    const DispatchLayout layout = dispatch_layout(groups);
    SDL_DispatchGPUCompute(pass, layout.x, layout.y, 1);
  }
  SDL_EndGPUComputePass(pass);
}

}  // namespace zorvane::render
