/*
 * Works out how each model record is painted and builds the painter's request. The policy is
 * computed once from the whole batch; the road for one model then follows from that policy and the
 * frame so far, and the request combines record, road and adjusted poses. Painter choice is a
 * separate step that compares both painters' rasters with the frame. These functions hold no state
 * between calls, so their results depend on the arguments and, for the policy, on the test
 * switches.
 */
#include "render/gpu/scene/scene_models.h"

#include <stdexcept>
#include <variant>

namespace zorvane::render {

namespace {

// The painter's world bits: front pixels of tag 1 gain the HUD mark (a tracked model), drawn
// pixels clear the surface (a world model).
constexpr uint32_t kScenePainterMarksHud = 1;
constexpr uint32_t kScenePainterClearsSurfaces = 2;

// One non-zero side is enough to count as reduced, and both sides are then taken from the record,
// so a producer sets both or neither.
bool scene_model_reduced(const GpuModelDraw& draw) {
  return draw.reduced_width != 0 || draw.reduced_height != 0;
}

}  // namespace

SceneModelPolicy scene_model_policy(std::span<const GpuDrawRecord> draws,
                                    const GpuSceneMsaaSettings* msaa, std::array<float, 2> jitter,
                                    bool rays) {
  SceneModelPolicy policy;
  policy.msaa = msaa != nullptr;
  policy.inplace_merge = msaa == nullptr && !kSceneSeparateMerge.on();
  policy.separate_motion = kSceneSeparateModelMotion.on();
  policy.separate_world_merge = kSceneSeparateWorldMerge.on();
  policy.inplace_spans_off = kSceneInplaceSpansOff.on();
  policy.rays = rays;
  // Exact comparison: the smallest batch offset counts as jitter. The record's own jitter is not
  // considered here.
  policy.zero_jitter = jitter[0] == 0.0F && jitter[1] == 0.0F;
  for (const GpuDrawRecord& record : draws) {
    const auto* model = std::get_if<GpuModelDraw>(&record);
    if (model == nullptr) continue;
    // Both flags only latch: one matching model settles them for the whole batch, and an empty
    // batch keeps the defaults.
    policy.surfaces_needed = policy.surfaces_needed || model->write_surfaces;
    if (model->motion_vectors || model->previous_pose.has_value()) policy.no_motion = false;
  }
  return policy;
}

SceneModelRoad scene_model_road(const GpuModelDraw& draw, const GpuRasterOutput& frame,
                                const SceneModelPolicy& policy) {
  SceneModelRoad road;
  road.tracked = draw.motion_vectors && draw.identity.has_value();
  const bool jittered_sprite =
      (scene_model_reduced(draw) || !policy.zero_jitter) && draw.pose.sprite_model;
  // A previous pose, or a motion plane already in the frame, rules out drawing over it and sends
  // the model to a merge.
  road.over = policy.inplace_merge && !draw.previous_pose.has_value() && frame.motion == nullptr &&
              !(policy.separate_world_merge && (road.tracked || draw.world_model)) &&
              !jittered_sprite;
  // Fusing is the stricter case of drawing over. A frame without a surface plane is refused as
  // soon as one model in the batch writes surfaces, even if this one does not, and a frame without
  // geometry depth is taken only when no model needs motion.
  road.fused = road.over && !policy.inplace_spans_off && frame.updatable_in_place &&
               !(frame.surfaces == nullptr && policy.surfaces_needed) &&
               (frame.geometry_depth != nullptr || policy.no_motion);
  return road;
}

uint32_t scene_model_painter(const std::array<GpuModel, 2>& painters, uint32_t chosen,
                             const GpuRasterOutput& frame) {
  if (!painters[chosen].output_aliases(frame)) return chosen;
  // Flips between the two painters (0 to 1, 1 to 0), so `chosen` must be 0 or 1.
  const uint32_t other = chosen ^ 1;
  if (painters[other].output_aliases(frame)) {
    throw std::runtime_error("Model painter has no independent raster target");
  }
  return other;
}

// A counter added to the record has to be added here too, or batch totals leave it out.
void add_scene_upload_info(GpuUploadInfo& total, const GpuUploadInfo& draw) {
  total.input_bytes += draw.input_bytes;
  total.uploaded_bytes += draw.uploaded_bytes;
  total.copies_and_reused += draw.copies_and_reused;
  total.staging_bytes += draw.staging_bytes;
  total.prepared_bytes += draw.prepared_bytes;
  total.prepared_streams += draw.prepared_streams;
  total.pool_buffer_bytes += draw.pool_buffer_bytes;
  total.reserved_7 += draw.reserved_7;
  total.reserved_8 += draw.reserved_8;
  total.inline_uniform_bytes += draw.inline_uniform_bytes;
  total.inline_draws += draw.inline_draws;
  total.inline_pose_bytes += draw.inline_pose_bytes;
}

SceneModelPoses scene_model_poses(const GpuModelDraw& draw, const SceneModelPolicy& policy) {
  // Without a previous pose the second one is a default pose; the request then passes null instead
  // of pointing at it.
  SceneModelPoses poses{draw.pose, draw.previous_pose.value_or(RenderPose{})};
  // MSAA samples and a jittered frame need the model's edges at sub-pixel precision.
  if (policy.msaa || !policy.zero_jitter) {
    for (RenderPose* pose : {&poses.pose, &poses.previous}) {
      pose->subpixel = true;
      pose->continuous = true;
    }
  }
  return poses;
}

GpuModelRequest scene_model_request(const GpuModelDraw& draw, const SceneModelCall& call,
                                    const SceneModelRoad& road, const SceneModelPoses& poses,
                                    const GpuRasterOutput* background) {
  const uint32_t scale = draw.settings.scale;
  const bool reduced = scene_model_reduced(draw);
  GpuModelRequest request;
  request.device = call.device;
  request.command_buffer = call.commands;
  request.shape = draw.shape;
  request.pose = poses.pose;
  request.settings = draw.settings;
  // Integer division: a 1921-pixel width at scale 2 gives 960. The scale must not be zero when no
  // reduced size is set.
  request.width = reduced ? draw.reduced_width : call.width / scale;
  request.height = reduced ? draw.reduced_height : call.height / scale;
  request.want_surfaces = draw.write_surfaces;
  request.background = background;
  request.want_motion_planes = draw.motion_vectors;
  // Points into `poses`, which therefore has to outlive the use of the request.
  request.previous_pose = draw.previous_pose.has_value() ? &poses.previous : nullptr;
  request.jitter = {draw.jitter[0] + call.jitter[0], draw.jitter[1] + call.jitter[1]};
  request.raster_size =
      reduced ? std::array<uint32_t, 2>{call.width, call.height} : std::array<uint32_t, 2>{0, 0};
  request.msaa_samples = call.msaa_samples != 0 ? call.msaa_samples : 8;
  if (road.over) {
    // The bits combine: a tracked world model gives 1 + 2 = 3.
    request.raster_u32 = (road.tracked ? kScenePainterMarksHud : 0) |
                         (draw.world_model ? kScenePainterClearsSurfaces : 0);
  }
  request.raster_flag_a = road.fused;
  request.bsp_source = draw.bsp_source;
  request.projection_source = draw.projection_source;
  request.prepared_packet = draw.prepared_source;
  request.faces_source = draw.faces_source;
  request.ray_topology = draw.ray_topology;
  // Tests the call's sample count, because the request's own count has already been raised from 0
  // to 8 for a batch without MSAA.
  request.raster_flag_b = draw.bounded_raster && call.msaa_samples == 0 && background != nullptr;
  request.parallel_span_clear = draw.bounded_raster;
  return request;
}

}  // namespace zorvane::render
