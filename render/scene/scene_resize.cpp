// Retargeting a draw list to a reduced output size for the GPU road: the typed records take the
// new size divided by their scale, raster batches keep their commands and are marked for an
// explicit frame size. A record that cannot follow fails the whole list, and the caller keeps the
// full-size recording.
#include <type_traits>

#include "render/scene/scene_recording.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kMaxResizedSide = 32767;

class Retarget {
 public:
  Retarget(uint32_t width, uint32_t height) : width_(width), height_(height) {}

  bool operator()(GpuModelDraw& draw) const {
    if (draw.pose.wabble || !reduce(draw.settings.scale, draw.reduced_width, draw.reduced_height)) {
      return false;
    }
    // The coprocessor's exact arithmetic belongs to the full-size frame: at another size the
    // model is drawn continuously.
    draw.pose.subpixel = draw.pose.continuous = true;
    if (draw.previous_pose) draw.previous_pose->subpixel = draw.previous_pose->continuous = true;
    return true;
  }

  bool operator()(GpuRasterDraw& draw) const {
    if (draw.commands->width != width_ || draw.commands->height != height_) return false;
    draw.resized = true;
    return true;
  }

  bool operator()(GpuBackgroundDraw& draw) const {
    return reduce(draw.scale, draw.settings.logical_width, draw.settings.logical_height);
  }

  bool operator()(GpuIndexedLayerDraw& draw) const {
    return draw.frame_width == width_ && draw.frame_height == height_;
  }

  // Grid, dust, particles and text.
  template <typename Draw>
  bool operator()(Draw& draw) const {
    return reduce(draw.scale, draw.reduced_width, draw.reduced_height);
  }

 private:
  bool reduce(uint32_t scale, uint32_t& reduced_width, uint32_t& reduced_height) const {
    if (scale < 1 || scale > GpuSceneRecording::kMaxScale || width_ % scale != 0 ||
        height_ % scale != 0) {
      return false;
    }
    reduced_width = width_ / scale;
    reduced_height = height_ / scale;
    return true;
  }

  uint32_t width_;
  uint32_t height_;
};

}  // namespace

std::optional<std::vector<GpuDrawRecord>> resize_scene_raster(std::span<const GpuDrawRecord> draws,
                                                              uint32_t width, uint32_t height) {
  if (width < 1 || width > kMaxResizedSide || height < 1 || height > kMaxResizedSide) {
    return std::nullopt;
  }
  std::vector<GpuDrawRecord> resized(draws.begin(), draws.end());
  const Retarget retarget(width, height);
  for (GpuDrawRecord& draw : resized) {
    if (!std::visit(retarget, draw)) return std::nullopt;
  }
  return resized;
}

}  // namespace zorvane::render
