// Per-pixel motion of a packed model draw: the previous pose packed beside the current one and
// the camera-to-previous-camera settings handed back or run over the drawn geometry depths.
#include <stdexcept>

#include "render/gpu/geometry/model_impl.h"
#include "render/gpu/packing/derived_sources.h"

namespace zorvane::render {
namespace {

// Motion is refused unless the current draw left geometry depth with planes, without background or
// explosion, and the previous pose is a plain one showing the same frame.
bool model_motion_wanted(const GpuModelRequest& draw, const ModelPacking& packing,
                         const ModelStageResult& result) {
  const RenderPose* previous = draw.previous_pose;
  if (draw.background != nullptr || previous == nullptr ||
      result.output.geometry_depth == nullptr || !result.geometry_planes || packing.explodes) {
    return false;
  }
  if (model_explodes(*previous) || previous->wabble || model_style(*previous) != 0 ||
      previous->sprite_model || previous->line_model || previous->colour_warp) {
    return false;
  }
  // Frames are compared after wrapping: with 4 frames, 6 and 2 match. Zero frames is tested first,
  // because a remainder by zero is undefined.
  const auto frames = static_cast<uint32_t>(draw.shape->frames.size());
  return frames == 0 || packing.pose.frame % frames == previous->frame % frames;
}

}  // namespace

void GpuModel::Impl::generate_motion(const GpuModelRequest& draw, const ModelDrawFrame& frame,
                                     const ModelPacking& packing, ModelStageResult& result) {
  if (!model_motion_wanted(draw, packing, result)) return;
  const RenderPose& previous_pose = *draw.previous_pose;
  // The prepared source is used only if it matches the previous pose; otherwise the packer gets
  // null.
  const PreparedProjectionSource* source =
      draw.projection_source != nullptr &&
              draw.projection_source->matches(*draw.shape, previous_pose, draw.settings)
          ? draw.projection_source
          : nullptr;
  const PackedProjection previous =
      pack_projection(*draw.shape, previous_pose, draw.settings, source);
  std::optional<MotionSurfaceSettings> settings = pack_motion_surface(
      packing.projection, previous, frame.width, frame.height, draw.settings.scale);
  if (!settings) return;
  const double scale = draw.settings.scale;
  // Components 0 and 2 scale by ratio[0], 1 and 3 by ratio[1]: a ratio of 3 at scale 2 multiplies
  // by 1.5.
  for (Float4* projection : {&settings->current_projection, &settings->previous_projection}) {
    for (size_t i = 0; i < 4; ++i) {
      (*projection)[i] = static_cast<float>((*projection)[i] * (frame.ratio[i % 2] / scale));
    }
  }
  // Only the current pose carries the jitter, so it comes off that projection alone, and after the
  // rescale so that the offset itself is not scaled.
  settings->current_projection[2] -= draw.jitter[0];
  settings->current_projection[3] -= draw.jitter[1];
  settings->jitter_x = draw.jitter[0];
  settings->jitter_y = draw.jitter[1];
  // A caller that passes motion_out gets the checked settings and no pass is enqueued, so
  // output.motion stays as it was.
  if (draw.motion_out != nullptr) {
    if (!GpuProjection::valid_motion_surface_settings(*settings)) {
      throw std::runtime_error("Invalid per-pixel motion settings");
    }
    *draw.motion_out = *settings;
    return;
  }
  result.output.motion = model_projection.enqueue_motion_surface(
      draw.device, draw.command_buffer, result.output.geometry_depth, *settings);
  if (result.output.motion == nullptr) throw std::runtime_error(model_projection.status());
}

}  // namespace zorvane::render
