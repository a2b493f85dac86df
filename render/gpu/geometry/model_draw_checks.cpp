/*
 * Decides whether a model draw may go ahead and derives its raster size, and shifts the pose for
 * jitter. The frame check comes first, because its ratio is what converts physical jitter into
 * logical pixels. Bad input ends in an exception, and no state is kept between calls.
 */
#include "render/gpu/geometry/model_draw_checks.h"

#include <cmath>
#include <stdexcept>

#include "diagnostics/environment.h"
#include "render/gpu/packing/packed_projection.h"

namespace zorvane::render {

bool model_switch_set(const char* variable) {
  // Only presence counts, so a variable set to "0" is still on.
  return diagnostics::environment_value(variable) != nullptr;
}

bool model_continuous_subpixel(const RenderPose& pose, const RenderSettings& settings) {
  return continuous_projection_policy(pose, settings) && (pose.subpixel || pose.continuous);
}

ModelDrawFrame check_model_draw(const GpuModelRequest& draw) {
  const uint32_t scale = draw.settings.scale;
  if (draw.width < 1 || draw.width > kModelFrameSideLimit || draw.height < 1 ||
      draw.height > kModelFrameSideLimit || draw.device == nullptr ||
      draw.command_buffer == nullptr || scale < 1 || scale > kModelRenderScaleLimit) {
    throw std::runtime_error("Invalid GPU model input");
  }
  if (draw.previous_pose != nullptr && draw.background != nullptr) {
    throw std::runtime_error("Temporal model draws must be merged after motion generation");
  }
  ModelDrawFrame frame;
  const auto [raster_width, raster_height] = draw.raster_size;
  // A size of 0 by 0 asks for the default, the logical size times the scale: 256 by 224 at scale 3
  // gives 768 by 672. One zero side alone is refused. The largest product, 327,670, fits the
  // 32-bit fields.
  if (raster_width == 0 && raster_height == 0) {
    frame.width = draw.width * scale;
    frame.height = draw.height * scale;
  } else if (raster_width >= 1 && raster_width <= kModelFrameSideLimit && raster_height >= 1 &&
             raster_height <= kModelFrameSideLimit &&
             model_continuous_subpixel(draw.pose, draw.settings) && !draw.pose.wabble) {
    frame.width = raster_width;
    frame.height = raster_height;
  } else {
    throw std::runtime_error(
        "Custom model raster requires continuous geometry without wave effects");
  }
  if (!std::isfinite(draw.jitter[0]) || !std::isfinite(draw.jitter[1])) {
    throw std::runtime_error("Invalid model raster jitter");
  }
  frame.ratio = {static_cast<double>(frame.width) / draw.width,
                 static_cast<double>(frame.height) / draw.height};
  frame.motion_planes = draw.previous_pose != nullptr || draw.want_motion_planes;
  return frame;
}

void apply_model_jitter(RenderPose& pose, const RenderSettings& settings,
                        std::array<float, 2> jitter, const std::array<double, 2>& ratio) {
  // Zero jitter returns before the pose test, so poses of other kinds pass unchanged.
  if (jitter[0] == 0 && jitter[1] == 0) return;
  if (!model_continuous_subpixel(pose, settings)) {
    throw std::runtime_error("Model jitter requires continuous subpixel projection");
  }
  // Half a physical pixel at a ratio of 4 moves the vanishing point by 0.125.
  pose.vanish[0] += jitter[0] / ratio[0];
  pose.vanish[1] += jitter[1] / ratio[1];
}

}  // namespace zorvane::render
