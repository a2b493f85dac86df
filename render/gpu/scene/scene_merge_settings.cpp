#include "render/gpu/scene/scene_merge_settings.h"

#include <algorithm>
#include <stdexcept>

#include "render/gpu/geometry/gpu_projection.h"
#include "render/post/layer_composite.h"

namespace zorvane::render {

namespace {

constexpr const char* kMergeInvalidMapping = "Invalid GPU indexed layer mapping";
constexpr const char* kMergeInvalidInput = "Invalid GPU scene merge input";
constexpr const char* kMergeInvalidMotion = "Invalid deferred foreground motion input";

// Outputs, layer rasters and the frames layers are placed on hold fewer elements than this, so
// every coordinate and element number of the shader fits in 28 bits.
constexpr uint64_t kMergeElementLimit = 268435456;

bool merge_valid_scale(uint32_t scale) {
  return scale >= 1 && scale <= 10;
}

uint64_t merge_elements(uint32_t width, uint32_t height) {
  return uint64_t{width} * height;
}

bool merge_uses_buffer(const GpuRasterOutput& output, SDL_GPUBuffer* buffer) {
  return buffer != nullptr && (output.pixels == buffer || output.surfaces == buffer ||
                               output.geometry_depth == buffer || output.motion == buffer);
}

void check_merge_layer(const SceneMergeRequest& request) {
  const GpuIndexedLayerDraw& layer = *request.layer;
  const GpuRasterOutput& front = request.front;
  const uint32_t s = layer.layer_scale;
  const bool scales = merge_valid_scale(s) && merge_valid_scale(layer.target_scale);
  const bool frame = layer.frame_width != 0 && layer.frame_height != 0;
  const bool front_size = scales && front.width != 0 && front.height != 0 && front.width % s == 0 &&
                          front.height % s == 0;
  if (!scales || !frame || !front_size) throw std::runtime_error(kMergeInvalidMapping);
  // Only the front's pixel words are mapped through the placement; its depth and motion would be
  // read at output elements, past the end of a smaller layer raster.
  const uint64_t output = merge_elements(request.width, request.height);
  if ((front.geometry_depth != nullptr || front.motion != nullptr) &&
      merge_elements(front.width, front.height) < output) {
    throw std::runtime_error(kMergeInvalidMapping);
  }
  // Texel numbers, frame coordinates and the frame-to-output products stay inside 32 bits.
  const bool bounded = merge_elements(front.width, front.height) < kMergeElementLimit &&
                       merge_elements(layer.frame_width, layer.frame_height) < kMergeElementLimit;
  const auto product_fits = [](uint32_t output_size, uint32_t reference) {
    return output_size == reference || output_size == 0 ||
           uint64_t{output_size - 1} * reference <= UINT32_MAX;
  };
  if (!bounded || !product_fits(request.width, layer.frame_width) ||
      !product_fits(request.height, layer.frame_height)) {
    throw std::runtime_error(kMergeInvalidMapping);
  }
}

void check_merge_motion(const SceneMergeRequest& request, const SceneMergeShape& shape) {
  const MotionSurfaceSettings& motion = *request.motion;
  const GpuRasterOutput& front = request.front;
  if (request.layer != nullptr || front.geometry_depth == nullptr || front.motion != nullptr ||
      motion.width != shape.width || motion.height != front.height ||
      !GpuProjection::valid_motion_surface_settings(motion)) {
    throw std::runtime_error(kMergeInvalidMotion);
  }
}

// value mod m, never negative.
int64_t merge_floor_modulo(int64_t value, int64_t m) {
  const int64_t r = value % m;
  return r < 0 ? r + m : r;
}

// One axis of a layer's placement as the shader reads it.
struct MergePlacementAxis {
  int32_t offset = 0;
  int32_t clip_low = 0;
  int32_t clip_high = 0;
  int32_t origin = 0;
};

// The shader shows layer block L - offset at logical coordinate L when max(offset, low) <= L <
// min(offset + blocks, high), snapped to the mosaic grid anchored at `origin`. Every L it can see
// lies in [0, end). The rectangle is cut to that range here in 64 bits and handed on as the clip,
// and the origin as its remainder by the block size: the shader then draws the same pixels, and
// its sums (offset + blocks, L - origin, block + origin - offset) stay far inside 32 bits. A
// window that shows nothing becomes the empty clip at 0.
MergePlacementAxis merge_bounded_axis(int64_t offset, int64_t blocks, int64_t low, int64_t high,
                                      int64_t origin, int64_t step, int64_t end) {
  const int64_t first = std::max({offset, low, int64_t{0}});
  const int64_t last = std::min({offset + blocks, high, end});
  if (first >= last) return {};
  return {static_cast<int32_t>(offset), static_cast<int32_t>(first), static_cast<int32_t>(last),
          static_cast<int32_t>(merge_floor_modulo(origin, step))};
}

void fill_merge_layer(const SceneMergeRequest& request, SceneMergeSettings& s) {
  const GpuIndexedLayerDraw& layer = *request.layer;
  const LayerCompositeSettings& placement = layer.placement;
  s.motion_padding = 1;
  s.source_scale = layer.layer_scale;
  s.destination_scale = layer.target_scale;
  s.reference_width = layer.frame_width;
  s.reference_height = layer.frame_height;
  s.mosaic_step = mosaic_block(placement);
  const int64_t step = s.mosaic_step;
  // The logical coordinates the shader sees: frame coordinates below the frame's size, divided
  // by the target scale.
  const auto logical_end = [&](uint32_t reference) {
    return int64_t{(reference - 1) / s.destination_scale} + 1;
  };
  const MergePlacementAxis x = merge_bounded_axis(
      placement.offset_x, s.source_width / s.source_scale, placement.clip_left,
      placement.clip_right, placement.origin_x, step, logical_end(s.reference_width));
  const MergePlacementAxis y = merge_bounded_axis(
      placement.offset_y, s.source_height / s.source_scale, placement.clip_top,
      placement.clip_bottom, placement.origin_y, step, logical_end(s.reference_height));
  s.offset_x = x.offset;
  s.offset_y = y.offset;
  s.clip_left = x.clip_low;
  s.clip_top = y.clip_low;
  s.clip_right = x.clip_high;
  s.clip_bottom = y.clip_high;
  s.mosaic_x = x.origin;
  s.mosaic_y = y.origin;
}

}  // namespace

SceneMergeShape check_scene_merge(const SceneMergeRequest& request) {
  const GpuRasterOutput& front = request.front;
  const GpuRasterOutput* back = request.back;
  SceneMergeShape shape;
  if (request.layer != nullptr) {
    check_merge_layer(request);
    shape.width = request.width;
    shape.height = request.height;
  } else {
    shape.width = front.width;
    shape.height = front.height;
  }
  const uint64_t elements = merge_elements(shape.width, shape.height);
  const bool back_fits =
      back == nullptr || (back->pixels != nullptr && back->device == front.device &&
                          back->width == shape.width && back->height == shape.height);
  if (request.command_buffer == nullptr || front.device == nullptr || front.pixels == nullptr ||
      elements == 0 || elements >= kMergeElementLimit || !back_fits) {
    throw std::runtime_error(kMergeInvalidInput);
  }
  shape.elements = static_cast<uint32_t>(elements);
  if (request.motion != nullptr) check_merge_motion(request, shape);
  const auto either = [&](SDL_GPUBuffer* GpuRasterOutput::*buffer) {
    return front.*buffer != nullptr || (back != nullptr && back->*buffer != nullptr);
  };
  shape.surfaces = either(&GpuRasterOutput::surfaces);
  shape.depth = either(&GpuRasterOutput::geometry_depth);
  shape.motion = either(&GpuRasterOutput::motion) || request.motion != nullptr;
  return shape;
}

bool scene_merge_reads(const SceneMergeRequest& request, SDL_GPUBuffer* buffer) {
  return merge_uses_buffer(request.front, buffer) ||
         (request.back != nullptr && merge_uses_buffer(*request.back, buffer));
}

SceneMergeSettings scene_merge_settings(const SceneMergeRequest& request,
                                        const SceneMergeShape& shape, DispatchLayout layout) {
  const GpuRasterOutput& front = request.front;
  const GpuRasterOutput* back = request.back;
  SceneMergeSettings s;
  s.count = shape.elements;
  s.has_front_surfaces = request.layer == nullptr && front.surfaces != nullptr;
  s.has_back = back != nullptr;
  s.has_back_surfaces = back != nullptr && back->surfaces != nullptr;
  s.want_depth = shape.depth;
  s.has_front_depth = front.geometry_depth != nullptr;
  s.has_back_depth = back != nullptr && back->geometry_depth != nullptr;
  s.padding = (request.mark_hud ? 1U : 0U) | (request.clear_surfaces ? 2U : 0U);
  s.want_motion = shape.motion;
  s.has_front_motion = front.motion != nullptr;
  s.has_back_motion = back != nullptr && back->motion != nullptr;
  s.output_width = shape.width;
  s.output_height = shape.height;
  s.source_width = front.width;
  s.source_height = front.height;
  s.reference_width = shape.width;
  s.reference_height = shape.height;
  s.want_surfaces = shape.surfaces;
  s.dispatch_row_stride = kSceneMergeGroupSize * layout.x;
  if (request.layer != nullptr) fill_merge_layer(request, s);
  if (request.motion != nullptr) {
    s.inline_motion = 1;
    s.inline_settings = *request.motion;
  }
  return s;
}

}  // namespace zorvane::render
