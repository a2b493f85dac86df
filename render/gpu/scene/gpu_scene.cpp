/*
 * Drives one scene's frames on an SDL GPU device, from retiring earlier submissions to reading the
 * result back. render_resident acquires a command buffer, has enqueue_batch record the draws on
 * it, submits it and hands the fence to the submissions object; it then fills resident, which the
 * palette resolve and the read-back work from. enqueue and a direct enqueue_batch record on a
 * caller's command buffer and submit nothing. Steps that can fail run inside status.run, which
 * turns a throw into a false answer, and the encoding entry points then return or leave empty
 * outputs.
 */
#include "render/gpu/scene/gpu_scene.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "diagnostics/environment.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/scene/scene_impl.h"
#include "render/gpu/scene/scene_readback.h"

namespace zorvane::render {

namespace {

// Every submission waited for before the next frame is encoded.
diagnostics::EnvironmentSwitch kSceneSerialSwitch{"ZORVANE_TEST_SERIAL_SCENE"};

// ZORVANE_TRACE_SLOW_FRAME_US as a base-10 number (0 when unset or unreadable), read once.
bool scene_slow_frame_trace() {
  // Just on or off is taken from the number: "1" and "5000" both give true, while "0" and "abc"
  // give false because strtoull returns 0 for them.
  static const bool on = [] {
    const char* text = diagnostics::environment_value("ZORVANE_TRACE_SLOW_FRAME_US");
    return text != nullptr && std::strtoull(text, nullptr, 10) != 0;
  }();
  return on;
}

// Whole microseconds, rounded down: 1,999 ns gives 1. `from` must not be later than `to`, since a
// negative count would wrap to a huge unsigned value.
uint64_t scene_elapsed_us(std::chrono::steady_clock::time_point from,
                          std::chrono::steady_clock::time_point to) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

}  // namespace

// The retired callback captures this, so an Impl must stay at one address; GpuScene keeps it
// behind a unique_ptr. The callback goes along with the finish, retire and release of the
// submissions and tells both timestamp recorders about a fence.
GpuScene::Impl::Impl() {
  status.set("GPU scene merge unavailable");
  retired = [this](SDL_GPUFence* fence) {
    scene_timestamps.retired(fence);
    draw_timestamps.retired(fence);
  };
}

GpuScene::Impl::~Impl() {
  release();
}

// GPU objects belong to the device that made them, so a change of device releases them all first.
// Binding the same device again changes nothing.
void GpuScene::Impl::initialize(SDL_GPUDevice* bound) {
  if (device != nullptr && device != bound) release();
  device = bound;
}

void GpuScene::Impl::finish() {
  submissions.finish(device, retired);
}

void GpuScene::Impl::retire_submission() {
  submissions.retire(device, retired);
}

// Setting the slot back to -1 keeps a later call, such as release() after a failed frame, from
// cancelling the same slot twice.
void GpuScene::Impl::timestamp_cancel() {
  scene_timestamps.cancel(scene_slot);
  scene_slot = -1;
  draw_timestamps.cancel();
}

GpuRasterOutput GpuScene::Impl::merge_layer(const SceneMergeRequest& request) {
  // A borrowed command buffer is refused while the scene's own submissions are pending.
  // render_resident sets managed_submission around its encoding, so an earlier frame still in
  // flight does not trip this check there. The throw comes before resident is cleared, so the
  // previous output outlives this refusal.
  if (!managed_submission && submissions.outstanding()) {
    throw std::runtime_error("Finish submitted scene work before borrowed enqueue");
  }
  resident = {};
  // Checked before the front's device is bound: a refused merge leaves the scene's objects be.
  check_scene_merge(request);
  initialize(request.front.device);
  return merge.enqueue(request);
}

// Made on first use: an Impl that built a GpuScene in its constructor would build another Impl
// inside it without end. release() drops it, and a later call makes a new one.
GpuScene& GpuScene::Impl::nested_layer_scene() {
  if (layer_scene == nullptr) layer_scene = std::make_unique<GpuScene>();
  return *layer_scene;
}

// Submissions go first, while the timestamp recorders used by the retired callback and the objects
// used by pending work still exist. device is cleared last because several calls above it take it.
// This can run before a device was bound, or twice in a row, so each step has to accept an already
// empty scene.
void GpuScene::Impl::release() noexcept {
  cost = {};
  submissions.release(device, retired);
  timestamp_cancel();
  scene_timestamps.reset();
  draw_timestamps.release();
  msaa_output = nullptr;
  resident = {};
  msaa[0].release_device();
  msaa[1].release_device();
  msaa_palette.release(device);
  ray_output = {};
  ray_geometry.release_device();
  layer_scene.reset();
  merge.release();
  rays.release(device);
  span_raster.release_device();
  projection.release_device();
  background.release_device();
  commands_raster.release_device();
  painters[1].release_device();
  painters[0].release_device();
  model_uploads = {};
  device = nullptr;
}

GpuScene::GpuScene() : impl_(std::make_unique<Impl>()) {}

GpuScene::~GpuScene() = default;

const std::string& GpuScene::status() const {
  return impl_->status.text();
}

void GpuScene::set_gpu_fast(bool fast) {
  impl_->gpu_fast = fast;
}

GpuScene::SubmissionCost GpuScene::submission_cost() const {
  return impl_->cost;
}

GpuUploadInfo GpuScene::model_upload_info() const {
  GpuUploadInfo info = impl_->model_uploads;
  info.staging_bytes = impl_->painters[0].upload_info().staging_bytes +
                       impl_->painters[1].upload_info().staging_bytes;
  return info;
}

void GpuScene::release_device() {
  impl_->release();
}

GpuRasterOutput GpuScene::resident_output() const {
  return impl_->resident;
}

SDL_GPUTexture* GpuScene::msaa_output() const {
  return impl_->msaa_output;
}

GpuScene::RayGeometryOutput GpuScene::ray_geometry_output() const {
  return impl_->ray_output;
}

bool GpuScene::render_resident(void* device, uint32_t width, uint32_t height,
                               std::span<const GpuDrawRecord> draws, std::array<float, 2> jitter,
                               const MsaaSettings* msaa, GpuModelSourcePool* pool) {
  using Clock = std::chrono::steady_clock;
  Impl& impl = *impl_;
  const bool cost_trace = scene_counters::enabled();
  // The clock is read just when a trace wants it; otherwise the time points are placeholders and
  // the cost stays all zero, its draw count included.
  const bool timing = cost_trace || scene_slow_frame_trace();
  impl.cost = {};
  const Clock::time_point start = timing ? Clock::now() : Clock::time_point{};
  auto* gpu = static_cast<SDL_GPUDevice*>(device);
  SDL_GPUCommandBuffer* commands = nullptr;
  const bool submitted = impl.status.run([&] {
    if (kSceneSerialSwitch.on()) {
      impl.finish();
    } else {
      impl.retire_submission();
    }
    const Clock::time_point retired = timing ? Clock::now() : start;
    impl.resident = {};
    if (gpu == nullptr) throw std::runtime_error("Missing GPU scene device");
    commands = SDL_AcquireGPUCommandBuffer(gpu);
    require(commands != nullptr);
    // The shared sources are recorded ahead of the draws on the same command buffer, so the
    // uploads precede the work that reads them.
    if (pool != nullptr && !pool->enqueue(commands)) throw std::runtime_error(pool->status());
    impl.managed_submission = true;
    const GpuRasterOutput output = enqueue_batch(gpu, commands, width, height, draws, jitter, msaa);
    impl.managed_submission = false;
    const Clock::time_point encoded = timing ? Clock::now() : start;
    // enqueue_batch answers a failure with an empty output instead of throwing; this throw passes
    // its reason on to the outer run and leads to the clean-up below.
    if (output.pixels == nullptr) throw std::runtime_error(impl.status.text());
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    commands = nullptr;  // submitted or lost: never cancelled after this
    require(fence != nullptr);
    impl.submissions.submitted(fence);
    // Three spans laid end to end: with start at 0, retired at 120, encoded at 900 and the last
    // reading at 960 us, the cost is retire 120, encode 780 and submit 60.
    if (timing) {
      impl.cost = {.retire_us = scene_elapsed_us(start, retired),
                   .encode_us = scene_elapsed_us(retired, encoded),
                   .submit_us = scene_elapsed_us(encoded, Clock::now()),
                   .draws = draws.size()};
      if (cost_trace) {
        std::cerr << "scene-cost-us retire=" << impl.cost.retire_us
                  << " encode=" << impl.cost.encode_us << " submit=" << impl.cost.submit_us
                  << " draws=" << impl.cost.draws << '\n';
      }
    }
    impl.resident = output;
    impl.status.set("Ordered GPU scene submitted resident");
    return true;
  });
  if (submitted) return true;
  // Reset here too, since a throw out of the encoding would skip the reset above; left true, the
  // flag would let a borrowed merge past the check in merge_layer.
  impl.managed_submission = false;
  // Non-null when the failure came after the acquire and before the submit; a submitted command
  // buffer must not be cancelled.
  if (commands != nullptr) SDL_CancelGPUCommandBuffer(commands);
  impl.timestamp_cancel();
  impl.msaa_output = nullptr;
  impl.resident = {};
  impl.ray_output = {};
  return false;
}

// Serves render_resident as well as outside callers, so a failure ends here as an empty output and
// a status text. The output is not published here: render_resident stores it in resident after the
// submit.
GpuRasterOutput GpuScene::enqueue_batch(void* device, void* command_buffer, uint32_t width,
                                        uint32_t height, std::span<const GpuDrawRecord> draws,
                                        std::array<float, 2> jitter, const MsaaSettings* msaa) {
  Impl& impl = *impl_;
  GpuRasterOutput output;
  const bool encoded = impl.status.run([&] {
    output = impl.encode_batch(static_cast<SDL_GPUDevice*>(device),
                               static_cast<SDL_GPUCommandBuffer*>(command_buffer), width, height,
                               draws, jitter, msaa);
    return true;
  });
  if (encoded) return output;
  // The command buffer is the caller's to cancel.
  impl.msaa_output = nullptr;
  impl.ray_output = {};
  return {};
}

GpuRasterOutput GpuScene::enqueue(void* command_buffer, const GpuRasterOutput& front,
                                  const GpuRasterOutput* back, bool mark_hud, bool clear_surfaces,
                                  const GpuIndexedLayerDraw* layer, uint32_t width, uint32_t height,
                                  const MotionSurfaceSettings* motion) {
  Impl& impl = *impl_;
  GpuRasterOutput output;
  const bool merged = impl.status.run([&] {
    output = impl.merge_layer({.command_buffer = static_cast<SDL_GPUCommandBuffer*>(command_buffer),
                               .front = front,
                               .back = back,
                               .mark_hud = mark_hud,
                               .clear_surfaces = clear_surfaces,
                               .layer = layer,
                               .width = width,
                               .height = height,
                               .motion = motion});
    impl.status.set("GPU scene painter merge resident");
    return true;
  });
  if (!merged) return {};
  // Set after success alone; a request refused by check_scene_merge has already left resident
  // empty.
  impl.resident = output;
  return output;
}

bool GpuScene::wait_for_completion() {
  Impl& impl = *impl_;
  // A resident output with nothing outstanding still goes on to finish(), so a second wait in a
  // row can succeed too.
  if (impl.resident.pixels == nullptr && !impl.submissions.outstanding()) return false;
  return impl.status.run([&] {
    impl.finish();
    return true;
  });
}

bool GpuScene::resolve_msaa_palette(std::span<const Rgba8> palette) {
  Impl& impl = *impl_;
  const SceneMsaaResolve scene{.device = impl.device,
                               .submissions = &impl.submissions,
                               .retired = impl.retired,
                               .palette = &impl.msaa_palette,
                               .msaa = &impl.msaa[0],
                               .resident = &impl.resident,
                               .msaa_output = &impl.msaa_output};
  // The render:: is needed: inside the member of the same name, the plain name would find the
  // member, which takes just a palette.
  return render::resolve_msaa_palette(scene, palette, impl.status);
}

bool GpuScene::readback(Framebuffer& target, SurfaceBuffer* surfaces) {
  Impl& impl = *impl_;
  // Sizes are checked before the wait, so a mismatch costs no stall. The wait must then succeed
  // before the copy, because a frame in flight may still be writing the resident output.
  if (impl.device == nullptr || !scene_readback_fits(impl.resident, target, surfaces)) {
    return false;
  }
  if (!wait_for_completion()) return false;
  // A failed read-back leaves the resident output as it was.
  return impl.status.run([&] {
    read_back_scene(impl.device, impl.resident, target, surfaces);
    return true;
  });
}

}  // namespace zorvane::render
