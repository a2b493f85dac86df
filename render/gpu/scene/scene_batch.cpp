/*
 * Records a list of draws into one command buffer in list order, laying each over the result of
 * those before it. encode_batch clears the published outputs, checks the whole list, binds the
 * device, then drives a SceneBatch. Its encode sends models and indexed layers down paths that do
 * their own merging, and other records through layer and merge. The batch output is the frame so
 * far, and the MSAA samples travel beside it from step to step. Component failures become
 * exceptions, and scoped guards close timings, upload batches and the inside-batch flag while they
 * unwind.
 */
#include "render/gpu/scene/scene_batch.h"

#include <iostream>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "diagnostics/environment.h"

namespace zorvane::render {

namespace {

// While this is on, encode_batch prepares no ray buffers, publishes no ray output and tells the
// model policy that rays are off.
diagnostics::EnvironmentSwitch kSceneRaysOff{"ZORVANE_DISABLE_GPU_RAY_GEOMETRY"};

// Ends the draw's timestamp pair on every way out of the record.
class SceneDrawTiming {
 public:
  SceneDrawTiming(SceneDrawTimestamps* timestamps, SDL_GPUCommandBuffer* commands, uint32_t ordinal)
      : timestamps_(timestamps), commands_(commands), ordinal_(ordinal) {}
  ~SceneDrawTiming() {
    // The pointer is null when draw tracing is off, and the guard then does nothing.
    if (timestamps_ != nullptr) timestamps_->end_draw(ordinal_, commands_);
  }
  SceneDrawTiming(const SceneDrawTiming&) = delete;
  SceneDrawTiming& operator=(const SceneDrawTiming&) = delete;

 private:
  SceneDrawTimestamps* timestamps_;
  SDL_GPUCommandBuffer* commands_;
  uint32_t ordinal_;
};

// Clears the inside-batch flag on every way out of the batch; while it is set the merge cycles
// each scratch slot on its first use only.
class SceneInsideBatch {
 public:
  SceneInsideBatch(bool& flag, SceneMerge& merge) : flag_(flag), merge_(merge) {
    flag_ = true;
    merge_.begin_batch();
  }
  ~SceneInsideBatch() {
    merge_.end_batch();
    flag_ = false;
  }
  SceneInsideBatch(const SceneInsideBatch&) = delete;
  SceneInsideBatch& operator=(const SceneInsideBatch&) = delete;

 private:
  bool& flag_;
  SceneMerge& merge_;
};

// Both painters upload identical model sources once between begin and end; the batch ends on
// every way out.
class SceneUploadBatch {
 public:
  SceneUploadBatch(std::array<GpuModel, 2>& painters, bool on) : painters_(painters) {
    if (!on) return;
    for (GpuModel& painter : painters_) painter.begin_upload_batch();
  }
  ~SceneUploadBatch() {
    // This runs even when `on` was false and nothing was begun, so end_upload_batch has to accept
    // a call without a matching begin.
    for (GpuModel& painter : painters_) painter.end_upload_batch();
  }
  SceneUploadBatch(const SceneUploadBatch&) = delete;
  SceneUploadBatch& operator=(const SceneUploadBatch&) = delete;

 private:
  std::array<GpuModel, 2>& painters_;
};

void scene_merge_trace(const char* name, uint32_t count) {
  if (count != 0) std::cerr << name << ": models=" << count << '\n';
}

}  // namespace

uint32_t scene_record_work(const GpuDrawRecord& record) {
  return std::visit(
      [](const auto& draw) -> uint32_t {
        using Draw = std::decay_t<decltype(draw)>;
        if constexpr (std::is_same_v<Draw, GpuModelDraw>) {
          return static_cast<uint32_t>(draw.shape != nullptr ? draw.shape->faces.size() : 0);
        } else if constexpr (std::is_same_v<Draw, GpuRasterDraw> ||
                             std::is_same_v<Draw, GpuIndexedLayerDraw>) {
          return static_cast<uint32_t>(draw.commands != nullptr ? draw.commands->commands.size()
                                                                : 0);
        } else if constexpr (std::is_same_v<Draw, GpuGridDraw>) {
          return draw.lines ? 675 : 225;
        } else if constexpr (std::is_same_v<Draw, GpuDustDraw>) {
          return static_cast<uint32_t>(draw.frame.points.size());
        } else if constexpr (std::is_same_v<Draw, GpuParticleDraw>) {
          return static_cast<uint32_t>(draw.frame.particles.size());
        } else if constexpr (std::is_same_v<Draw, GpuTextDraw>) {
          return static_cast<uint32_t>(draw.frame.cells.size());
        } else {
          // Background layers land here, and so would a new record kind: it would count as 1
          // without a compile error.
          return 1;
        }
      },
      record);
}

SceneBatch::SceneBatch(GpuScene::Impl& scene, const SceneBatchSetup& setup)
    : scene_(scene), setup_(setup) {}

GpuRasterOutput SceneBatch::required(const GpuRasterOutput& output, const std::string& status) {
  // Null pixels mean failure here, so this suits only results that must exist. encode_record tests
  // the pixels itself, because a layer with nothing to draw is allowed there.
  if (output.pixels == nullptr) throw std::runtime_error(status);
  return output;
}

void SceneBatch::encode(const GpuDrawRecord& record) {
  // The ordinal advances for every record, traced or not and drawn or not, so it equals the
  // record's position in the list.
  const uint32_t ordinal = ordinal_++;
  SceneDrawTimestamps* timestamps = setup_.draw_tracing ? &scene_.draw_timestamps : nullptr;
  draw_slot_ = -1;
  if (timestamps != nullptr) {
    // The last argument is the index of the variant's alternative, so reordering the alternatives
    // of GpuDrawRecord changes the kind that the timings report.
    draw_slot_ =
        timestamps->begin_draw(setup_.device, setup_.commands, ordinal, scene_record_work(record),
                               static_cast<uint32_t>(record.index()));
  }
  const SceneDrawTiming timing(timestamps, setup_.commands, ordinal);
  encode_record(record);
}

void SceneBatch::encode_record(const GpuDrawRecord& record) {
  // Models and indexed layers update the batch output themselves, so both return before the shared
  // merge below.
  if (const auto* draw = std::get_if<GpuModelDraw>(&record)) return model(*draw);
  if (const auto* draw = std::get_if<GpuIndexedLayerDraw>(&record)) return indexed_layer(*draw);
  const GpuRasterOutput drawn = layer(record);
  // An empty layer is skipped without error and leaves the frame and the samples as they were. If
  // every record ends this way, encode_batch falls back to clear_frame.
  if (drawn.pixels != nullptr) merge(drawn);
}

void SceneBatch::clear_frame() {
  const RasterCommands empty(setup_.width, setup_.height);
  // The cleared raster becomes the output directly, with no merge, because encode_batch calls this
  // only while the batch has no pixels yet.
  output_ =
      required(scene_.commands_raster.enqueue_commands(setup_.device, setup_.commands, empty, false,
                                                       false, {0, 0}, {0.0F, 0.0F}, false),
               scene_.commands_raster.status());
  msaa_step(output_);
}

void SceneBatch::msaa_step(const GpuRasterOutput& layer, const GpuMsaaFaces* faces) {
  const GpuSceneMsaaSettings* msaa = setup_.msaa;
  if (msaa == nullptr) return;
  GpuMsaa& pass = scene_.msaa[0];
  // Records other than models bring no faces: the layer's words alone join the samples.
  const GpuMsaaFaces none;
  const GpuMsaaFaces& drawn = faces != nullptr ? *faces : none;
  const GpuMsaaLayer indexed{layer.pixels, drawn.kinds, drawn.triangle_capacity / 128, 0};
  // A sample count of zero marks the first step, which gets no earlier samples. Each later step
  // continues from what the previous one left in samples_, so calls must follow the order of the
  // layers.
  SDL_GPUTexture* target = pass.enqueue(
      setup_.device, setup_.commands, nullptr, drawn.triangles, setup_.msaa_palette, setup_.width,
      setup_.height, drawn.triangle_capacity, msaa->samples,
      samples_.sample_count != 0 ? &samples_ : nullptr, true, drawn.masks, drawn.mask_bytes,
      drawn.triangles != nullptr && drawn.triangle_capacity != 0, &indexed);
  // The throw comes before the two members change, so they hold only results of steps that
  // succeeded.
  if (target == nullptr) throw std::runtime_error(pass.status());
  msaa_target_ = target;
  samples_ = pass.sample_output();
}

void SceneBatch::merge(const GpuRasterOutput& layer, const SceneLayerMerge& how) {
  // The samples take the layer by itself, before it is blended into the frame; they have their own
  // chain and never read output_.
  msaa_step(layer, how.faces);
  // The first layer has nothing beneath it, so `back` is null then. Afterwards the current output
  // goes in as `back` and is replaced by the result.
  output_ = scene_.merge_layer({.command_buffer = setup_.commands,
                                .front = layer,
                                .back = output_.pixels != nullptr ? &output_ : nullptr,
                                .mark_hud = how.mark_hud,
                                .clear_surfaces = how.clear_surfaces,
                                .motion = how.motion});
  if (how.motion != nullptr) ++merges_.motion;
  // The frame now lies in a merge result and no longer in a painter's raster, so no painter may be
  // taken as its owner.
  owner_ = -1;
}

void SceneBatch::indexed_layer(const GpuIndexedLayerDraw& draw) {
  const GpuRasterOutput drawn = required(
      scene_.commands_raster.enqueue_commands(setup_.device, setup_.commands, *draw.commands, false,
                                              true, {0, 0}, {0.0F, 0.0F}, false),
      scene_.commands_raster.status());
  if (setup_.msaa != nullptr) {
    // The samples take the layer alone, composed through its placement at the frame's size.
    GpuScene& alone = scene_.nested_layer_scene();
    // The raw raster has the size of its commands, while msaa_step passes the frame's width and
    // height. Unplaced pixels would not line up with the samples of the other layers.
    msaa_step(required(alone.enqueue(setup_.commands, drawn, nullptr, false, false, &draw,
                                     setup_.width, setup_.height, nullptr),
                       alone.status()));
  }
  // This calls merge_layer directly because the placement in `draw` has no field in
  // SceneLayerMerge. The owner therefore has to be reset here as well.
  output_ = scene_.merge_layer({.command_buffer = setup_.commands,
                                .front = drawn,
                                .back = output_.pixels != nullptr ? &output_ : nullptr,
                                .layer = &draw,
                                .width = setup_.width,
                                .height = setup_.height});
  owner_ = -1;
}

GpuRasterOutput GpuScene::Impl::encode_batch(SDL_GPUDevice* gpu, SDL_GPUCommandBuffer* commands,
                                             uint32_t width, uint32_t height,
                                             std::span<const GpuDrawRecord> draws,
                                             std::array<float, 2> jitter,
                                             const GpuSceneMsaaSettings* msaa_settings) {
  // Only a batch on a borrowed command buffer is refused while submissions are outstanding; a
  // managed one may follow them. The throw precedes the resets, so the last batch's outputs
  // survive it.
  if (!managed_submission && submissions.outstanding()) {
    throw std::runtime_error("Finish submitted scene work before borrowed batch enqueue");
  }
  // The outputs are cleared before the checks, so a batch that is refused or fails later does not
  // leave the previous batch's results looking current.
  resident = {};
  msaa_output = nullptr;
  counters = {};
  model_uploads = {};
  ray_output = {};
  rays.begin_batch();

  // The whole list is checked before initialize, which may release everything made on another
  // device. A bad list therefore cannot cause a rebind.
  const SceneRayBudget budget =
      check_scene_batch({gpu, commands, width, height, jitter, msaa_settings}, draws);
  const bool rays_on = !kSceneRaysOff.on();

  initialize(gpu);
  // The model policy is derived from the complete list, so a later record can affect how the first
  // one is drawn. It must be settled before any record is encoded.
  SceneBatchSetup setup{
      .device = gpu,
      .commands = commands,
      .width = width,
      .height = height,
      .jitter = jitter,
      .msaa = msaa_settings,
      .models = scene_model_policy(draws, msaa_settings, jitter, rays_on && budget.has_ray_draws)};
  if (managed_submission) {
    setup.draw_tracing = kSceneGpuDrawTrace.on();
    if (setup.draw_tracing) draw_timestamps.begin_batch(++trace_frame);
    scene_slot = scene_timestamps.begin(gpu, commands, static_cast<uint32_t>(draws.size()));
  }
  if (msaa_settings != nullptr) {
    // A resident buffer takes precedence over the span. Without one, check_scene_msaa has already
    // ensured that the span holds 1 to 256 entries.
    setup.msaa_palette = msaa_settings->palette_buffer != nullptr
                             ? msaa_settings->palette_buffer
                             : msaa_palette.upload(gpu, commands, msaa_settings->palette);
  }
  rays.clear_topologies(gpu, false);
  // A ray caster whose faces are all points or lines gives has_ray_draws with zero triangles, and
  // nothing is prepared for it.
  if (rays_on && budget.has_ray_draws && budget.triangles != 0) {
    // The budget check caps the total at 1,000,000, so the cast to 32 bits loses nothing.
    rays.prepare(gpu, static_cast<uint32_t>(budget.triangles), budget.needs_materials);
  }

  // Locals unwind in reverse order: the upload batches end with their block, the batch goes next,
  // and this flag is cleared last.
  const SceneInsideBatch inside(inside_batch, merge);
  SceneBatch batch(*this, setup);
  if (draws.empty()) {
    batch.clear_frame();
    status.set("Empty GPU scene batch cleared resident");
  } else {
    const SceneUploadBatch uploads(painters, !kSceneDuplicateModelUploads.on());
    for (const GpuDrawRecord& record : draws) batch.encode(record);
    // All records may have had nothing to draw, such as dust without points. The caller still
    // needs a frame, so a cleared one is made.
    if (batch.output().pixels == nullptr) batch.clear_frame();
    status.set("Ordered mixed GPU scene batch resident");
    if (diagnostics::kTraceGpu.on()) {
      scene_merge_trace("scene-motion-merge", batch.merge_counts().motion);
      scene_merge_trace("scene-world-raster-merge", batch.merge_counts().world_raster);
      scene_merge_trace("scene-inplace-raster", batch.merge_counts().inplace_raster);
    }
    // One missing source withholds the ray output of the whole batch, and ray_output keeps the
    // empty value set at the start.
    if (rays_on && budget.has_ray_draws && !batch.ray_source_missing()) {
      ray_output = rays.output(gpu);
    }
  }
  GpuRasterOutput output = batch.output();
  msaa_output = batch.msaa_target();
  const bool retain = msaa_settings != nullptr && msaa_settings->retain_samples;
  // With retained samples only the returned colour is withheld; msaa_output still holds the last
  // target.
  output.msaa_colour = retain ? nullptr : batch.msaa_target();
  // This also runs for a batch that opened no slot; -1, restored below, is the idle value.
  scene_timestamps.end(scene_slot, commands);
  scene_slot = -1;
  return output;
}

}  // namespace zorvane::render
