// The model records of a batch: each drawn by one of the two painters, over the frame drawn so
// far (into its own buffers when fused) or on its own and then merged like any other layer; its
// upload counts, batch counters and ray source handed on.
#include <iostream>
#include <optional>
#include <stdexcept>

#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/model_gpu_timing_hook.h"
#include "render/gpu/scene/scene_batch.h"

namespace zorvane::render {

namespace {

// An intermediate timestamp the painter asks for: the hook carries the draw's slot as its tag
// and the draw's ordinal as its index.
void scene_model_timestamp(void* context, uint32_t slot, SDL_GPUCommandBuffer* commands) {
  static_cast<SceneDrawTimestamps*>(context)->mark(model_gpu_timing_hook().index,
                                                   static_cast<int>(slot), commands);
}

// Installs the model timing hook for one draw and restores the previous one on every way out.
class SceneModelTimingHook {
 public:
  SceneModelTimingHook(SceneDrawTimestamps* timestamps, int slot, uint64_t frame, uint32_t ordinal)
      : previous_(model_gpu_timing_hook()) {
    ModelGpuTimingHook& hook = model_gpu_timing_hook();
    if (timestamps == nullptr || slot < 0) {
      hook = {.context = nullptr, .tag = static_cast<uint32_t>(-1)};
      return;
    }
    hook = {.context = timestamps,
            .tag = static_cast<uint32_t>(slot),
            .callback = scene_model_timestamp,
            .batch = frame,
            .index = ordinal};
  }
  ~SceneModelTimingHook() { model_gpu_timing_hook() = previous_; }
  SceneModelTimingHook(const SceneModelTimingHook&) = delete;
  SceneModelTimingHook& operator=(const SceneModelTimingHook&) = delete;

 private:
  ModelGpuTimingHook previous_;
};

}  // namespace

void SceneBatch::model(const GpuModelDraw& draw) {
  if (scene_counters::enabled()) scene_counters::add(scene_counters::Counter::kModels, 1);
  const SceneModelPolicy& policy = setup_.models;
  if (owner_ >= 0 && painter_ == static_cast<uint32_t>(owner_)) painter_ ^= 1;
  const uint32_t next = painter_ ^ 1;

  const SceneModelRoad road = scene_model_road(draw, output_, policy);
  const uint32_t used =
      road.fused ? painter_ : scene_model_painter(scene_.painters, painter_, output_);
  GpuModel& painter = scene_.painters[used];
  const SceneModelPoses poses = scene_model_poses(draw, policy);
  const bool wants_rays =
      policy.rays && draw.ray_caster && !draw.world_model && !draw.pose.sprite_model;

  GpuModelRaySource rays;
  rays.want_materials = draw.resident_rays;
  rays.cpu_materials = draw.ray_cpu_lists;
  GpuMsaaFaces faces;
  std::optional<MotionSurfaceSettings> motion;
  const GpuRasterOutput frame = output_;
  const SceneModelCall call{.device = setup_.device,
                            .commands = setup_.commands,
                            .width = setup_.width,
                            .height = setup_.height,
                            .jitter = setup_.jitter,
                            .msaa_samples = policy.msaa ? setup_.msaa->samples : 0};
  GpuModelRequest request = scene_model_request(
      draw, call, road, poses, road.over && frame.pixels != nullptr ? &frame : nullptr);
  request.ray_source = wants_rays ? &rays : nullptr;
  request.msaa_faces = policy.msaa ? &faces : nullptr;
  request.motion_out = policy.separate_motion ? nullptr : &motion;

  const bool timed = setup_.draw_tracing && draw_slot_ >= 0;
  const SceneModelTimingHook hook(timed ? &scene_.draw_timestamps : nullptr, draw_slot_,
                                  scene_.trace_frame, ordinal_ - 1);  // counted by encode
  const GpuRasterOutput drawn = required(painter.enqueue(request), painter.status());
  add_scene_upload_info(scene_.model_uploads, painter.upload_info());
  if (!draw.pose.sprite_model && !draw.pose.line_model) {
    ++scene_.counters.models;
    if (draw.bsp_source != nullptr) ++scene_.counters.prepared_bsp;
    if (draw.projection_source != nullptr) ++scene_.counters.prepared_projection;
  }
  if (wants_rays) append_model_rays(draw, rays, painter);

  if (road.over) {
    if (road.tracked || draw.world_model) ++merges_.world_raster;
    if (frame.pixels != nullptr && drawn.pixels == frame.pixels) ++merges_.inplace_raster;
    if (drawn.pixels != frame.pixels) owner_ = static_cast<int>(used);
    output_ = drawn;
  } else {
    merge(drawn, {.mark_hud = road.tracked,
                  .clear_surfaces = draw.world_model,
                  .motion = motion.has_value() ? &*motion : nullptr,
                  .faces = policy.msaa ? &faces : nullptr});
  }
  painter_ = next;
}

void SceneBatch::append_model_rays(const GpuModelDraw& draw, const GpuModelRaySource& rays,
                                   const GpuModel& painter) {
  if (rays.points != nullptr) {
    scene_.rays.append(setup_.device, setup_.commands, rays, scene_.ray_geometry);
    return;
  }
  if (kSceneRayTrace.on()) {
    std::cerr << "ray-scene missing producer: " << draw.shape->name
              << " status=" << painter.status() << '\n';
  }
  ray_source_missing_ = true;
}

}  // namespace zorvane::render
