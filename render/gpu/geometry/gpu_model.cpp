/*
 * Takes one draw request through validation, device binding and one of three paths, billboard,
 * empty or packed, and turns a std::exception from them into a status text and a default output.
 * The long-argument overload only builds a request and hands it to the other one, which resets the
 * caller's optional outputs and the counters before run_draw picks the path. The packed path
 * uploads first, then runs the stages, then motion, diagnostics and ray data, since the later
 * steps take the stage result. Counters, status, uploader and rasteriser live in Impl and are
 * shared by successive draws.
 */
#include "render/gpu/geometry/gpu_model.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "render/gpu/geometry/model_gpu_timing_hook.h"
#include "render/gpu/geometry/model_host_cost_trace.h"
#include "render/gpu/geometry/model_impl.h"
#include "render/gpu/packing/derived_sources.h"

namespace zorvane::render {
namespace {

// Step 1: every output a draw may fill starts empty.
void reset_model_outputs(const GpuModelRequest& draw) {
  if (draw.msaa_faces != nullptr) *draw.msaa_faces = {};
  if (draw.diagnostics != nullptr) *draw.diagnostics = {};
  if (draw.motion_out != nullptr) draw.motion_out->reset();
  if (draw.ray_source != nullptr) draw.ray_source->clear();
}

}  // namespace

// Rebinding the same device is a no-op, so resources carry over between draws. On a change,
// release() must run while `device` still names the old one, so the assignment comes last.
void GpuModel::Impl::bind(SDL_GPUDevice* next) {
  if (device == next) return;
  if (device != nullptr) release();
  device = next;
}

void GpuModel::Impl::count_path(ModelPath path) {
  ++path_counts[static_cast<size_t>(path)];
}

GpuRasterOutput GpuModel::Impl::run_draw(const GpuModelRequest& draw) {
  // The trace runs before the null check, so a rejected draw is still printed, with an empty name.
  if (model_switch_set("ZORVANE_TRACE_GPU_MODEL_DISPATCH")) {
    std::fprintf(stderr, "model-enqueue: %s\n",
                 draw.shape != nullptr ? draw.shape->name.c_str() : "");
  }
  if (draw.shape == nullptr) throw std::runtime_error("Invalid GPU model input");
  const ModelDrawFrame frame = check_model_draw(draw);
  // Binding waits until the shape test and the frame check are done, so a request that throws
  // there leaves the current device and its resources alone.
  bind(draw.device);
  if (draw.pose.sprite_model) return draw_billboard(draw, frame);
  // Jitter goes into a copy. `draw.pose` stays unjittered, and that is what the billboard and
  // empty paths receive through `draw`.
  RenderPose pose = draw.pose;
  apply_model_jitter(pose, draw.settings, draw.jitter, frame.ratio);
  ModelHostCostProbe probe;
  ModelPacking packing;
  pack_model_draw(draw, pose, packing);
  if (packing.empty()) return draw_empty(draw, frame);
  return draw_packed(draw, frame, packing, probe);
}

// Hands the rasteriser a size, a background and the policy flags but no model geometry, so the
// result is still a resident image. The size comes from the checked frame, not from the request.
// `info` is not touched here, so the counters stay at the zeros enqueue gave them.
GpuRasterOutput GpuModel::Impl::draw_empty(const GpuModelRequest& draw,
                                           const ModelDrawFrame& frame) {
  GpuRowSpans row_spans;
  row_spans.width = frame.width;
  row_spans.height = frame.height;
  row_spans.want_surfaces = draw.want_surfaces;
  row_spans.mark_drawn = true;
  row_spans.background = draw.background;
  row_spans.painter_policy = draw.raster_u32;
  row_spans.allow_sparse = draw.raster_flag_a;
  row_spans.allow_box = draw.raster_flag_b;
  row_spans.allow_compact = draw.parallel_span_clear;
  const GpuRasterOutput output =
      raster.enqueue_row_spans(draw.device, draw.command_buffer, row_spans);
  // Null pixels are how the rasteriser reports failure; its own status text travels in the
  // exception and becomes this model's status in enqueue.
  if (output.pixels == nullptr) throw std::runtime_error(raster.status());
  if (model_switch_set("ZORVANE_TEST_MODEL_PATH_RESULT")) count_path(ModelPath::kEmpty);
  status = "Empty GPU model cleared resident";
  return output;
}

GpuRasterOutput GpuModel::Impl::draw_packed(const GpuModelRequest& draw,
                                            const ModelDrawFrame& frame, ModelPacking& packing,
                                            ModelHostCostProbe& probe) {
  const ModelUploadDraw streams = model_upload_draw(packing, packing.pose);
  probe.mark();
  probe.mark();
  upload.upload(draw.device, draw.command_buffer, streams, draw.prepared_packet,
                model_upload_sources(draw, packing));
  // Copied straight after the upload, so upload_info() still reports these counters if a later
  // stage throws.
  info = upload.upload_info();
  probe.mark();
  ModelStageResult result = run_stages(draw, frame, packing);
  generate_motion(draw, frame, packing, result);
  // Written only once the stages and motion have succeeded; an earlier failure leaves the empty
  // value set at the start of the draw.
  if (draw.diagnostics != nullptr) {
    *draw.diagnostics = {result.reduced_points, result.clipped, result.point_count,
                         result.clip_polygon_count, static_cast<uint8_t>(packing.continuous)};
  }
  if (draw.ray_source != nullptr) fill_ray_source(draw, packing, result);
  const ModelGpuTimingHook& hook = model_gpu_timing_hook();
  probe.finish(draw.shape->header.address, packing.vertex_count, packing.polygon_count,
               info.uploaded_bytes, hook.batch, hook.index);
  status = "Packed model geometry GPU resident";
  return result.output;
}

GpuModel::GpuModel() : impl_(std::make_unique<Impl>()) {}

GpuModel::~GpuModel() {
  impl_->release();
}

// The catch block resets ray source, MSAA faces and motion a second time because the draw may have
// filled them before it threw, and they could then point at results of a failed draw. The uploader
// is invalidated whichever step failed, even one before the upload.
GpuRasterOutput GpuModel::enqueue(const GpuModelRequest& draw) {
  try {
    reset_model_outputs(draw);
    impl_->info = {};
    return impl_->run_draw(draw);
  } catch (const std::exception& error) {
    if (draw.ray_source != nullptr) draw.ray_source->clear();
    if (draw.msaa_faces != nullptr) *draw.msaa_faces = {};
    if (draw.motion_out != nullptr) draw.motion_out->reset();
    impl_->upload.invalidate();
    // Copying the message into a string can itself throw when memory runs out. The inner handler
    // falls back to clear(), which cannot throw, so the error path does not raise a second
    // exception.
    try {
      impl_->status = error.what();
    } catch (...) {
      impl_->status.clear();
    }
  }
  return {};
}

// The initialiser is positional, so its order must match the field order of GpuModelRequest.
// Neighbouring fields of one type, such as the last two bools, would swap without a compile error.
// The shape is passed by address and the pose and settings are copied.
GpuRasterOutput GpuModel::enqueue(
    void* device, void* command_buffer, const assets::Shape& shape, RenderPose pose,
    const RenderSettings& settings, uint32_t width, uint32_t height, bool want_surfaces,
    const GpuRasterOutput* background, GpuModelDiagnostics* diagnostics, bool want_motion_planes,
    GpuModelRaySource* ray_source, const RenderPose* previous_pose, std::array<float, 2> jitter,
    std::array<uint32_t, 2> raster_size, GpuMsaaFaces* msaa_faces, uint32_t msaa_samples,
    std::optional<GpuProjection::MotionSurfaceSettings>* motion_out, uint32_t raster_u32,
    bool raster_flag_a, const PreparedBspSource* bsp_source,
    const PreparedProjectionSource* projection_source,
    const GpuPreparedModelSource* prepared_packet, const PreparedFacesSource* faces_source,
    const PreparedRayTopology* ray_topology, bool raster_flag_b, bool parallel_span_clear) {
  return enqueue(GpuModelRequest{static_cast<SDL_GPUDevice*>(device),
                                 static_cast<SDL_GPUCommandBuffer*>(command_buffer),
                                 &shape,
                                 pose,
                                 settings,
                                 width,
                                 height,
                                 want_surfaces,
                                 background,
                                 diagnostics,
                                 want_motion_planes,
                                 ray_source,
                                 previous_pose,
                                 jitter,
                                 raster_size,
                                 msaa_faces,
                                 msaa_samples,
                                 motion_out,
                                 raster_u32,
                                 raster_flag_a,
                                 bsp_source,
                                 projection_source,
                                 prepared_packet,
                                 faces_source,
                                 ray_topology,
                                 raster_flag_b,
                                 parallel_span_clear});
}

// Mixes two sources: the counters belong to the last draw and are zeroed when a draw starts, while
// staging_bytes is read live from the uploader. After an empty draw the counters are therefore
// zero but the staging capacity is still reported.
GpuUploadInfo GpuModel::upload_info() const {
  GpuUploadInfo info = impl_->info;
  info.staging_bytes = impl_->upload.upload_info().staging_bytes;
  return info;
}

void GpuModel::begin_upload_batch() {
  impl_->upload.begin_upload_batch();
}

void GpuModel::end_upload_batch() {
  impl_->upload.end_upload_batch();
}

bool GpuModel::output_aliases(const GpuRasterOutput& output) const {
  return impl_->raster.output_aliases(output);
}

const std::string& GpuModel::status() const {
  return impl_->status;
}

// An open upload batch is ended before the release, so it does not outlast the buffers it refers
// to.
void GpuModel::release_device() {
  impl_->upload.end_upload_batch();
  impl_->info = {};
  impl_->release();
}

}  // namespace zorvane::render
