/*
 * Records the GPU clipping pass and keeps the result for the span stage that follows. `enqueue`
 * checks its arguments, binds the device, builds the pipeline of the requested road on first use,
 * grows the output buffer, pushes the uniform block and dispatches over the polygons. The word and
 * continuous roads share one output buffer and differ in pipeline, uniform block and number of
 * bound inputs. What the latest successful call used is stored in `Impl`, and `last_clip` hands it
 * to span emission, so spans must be enqueued after the clip they belong to. Each teardown path
 * releases the spans before `Impl`, because `Impl::release` forgets the device.
 */
#include "render/gpu/geometry/gpu_clip.h"

#include <array>
#include <stdexcept>
#include <string>

#include "diagnostics/trace.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/clip_continuous.h"
#include "render/gpu/geometry/clip_span_state.h"
#include "render/gpu/geometry/storage_binding.h"

namespace zorvane::render {

namespace {

constexpr SDL_GPUBufferUsageFlags kClipBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
// Polygons per workgroup. It has to agree with the thread count the clip shaders declare, or the
// dispatch would cover the wrong number of polygons.
constexpr uint32_t kClipGroupSize = 32;

// Zero and negative sides fail here, and so does anything past the largest signed 16-bit value:
// 32767 passes, 32768 does not.
bool raster_side_valid(int32_t side) {
  return side >= 1 && side <= kClipMaxRasterSide;
}

}  // namespace

struct GpuClip::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* native = nullptr;
  SDL_GPUComputePipeline* continuous = nullptr;
  GpuBufferView clipped;  // kClippedPolygonBytes per polygon
  NativeClipSettings last_settings;
  bool last_continuous = false;
  // Not cleared by `release`, so each road reports at most once in the life of the object, even
  // across device changes.
  std::array<bool, 2> scratch_lines_shown{};  // per road: word, continuous

  void release() {
    // A null device means nothing is held. This makes a second call harmless, which matters
    // because `release_device` and the binding's callback can both end up here.
    if (device == nullptr) return;
    release_compute_pipeline(device, native);
    release_compute_pipeline(device, continuous);
    release_buffer(device, clipped);
    device = nullptr;
  }
};

// The callback captures `this` and uses `spans_` and `impl_`. `binding_` is declared last in the
// class, so it is built after both and destroyed before them.
GpuClip::GpuClip()
    : impl_(std::make_unique<Impl>()),
      spans_(std::make_unique<SpanImpl>()),
      binding_([this](SDL_GPUDevice*) {
        release_spans();
        impl_->release();
      }) {
  status_.set("Native GPU clipping unavailable");
}

GpuClip::~GpuClip() {
  release_spans();
  impl_->release();
}

void GpuClip::release_device() {
  binding_.release();
  release_spans();
  impl_->release();
}

// `Impl::release` does not reset the settings, so after a release the null device is what tells
// the reader that there is no clip to use.
GpuClip::LastClip GpuClip::last_clip() const {
  return {impl_->device, impl_->clipped.buffer, impl_->last_settings, impl_->last_continuous};
}

GpuClip::Impl& GpuClip::bound(SDL_GPUDevice* device) {
  binding_.bind(device);
  // Set after `bind`, since the release callback clears `impl_->device`; the other order could
  // leave the new device forgotten.
  impl_->device = device;
  return *impl_;
}

SDL_GPUBuffer* GpuClip::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                SDL_GPUBuffer* points, SDL_GPUBuffer* corners,
                                SDL_GPUBuffer* polygons, SDL_GPUBuffer* visibility,
                                NativeClipSettings settings, bool continuous,
                                SDL_GPUBuffer* cameras, uint32_t camera_count,
                                SDL_GPUBuffer* residuals, uint32_t residual_count,
                                uint32_t /*max_corners*/, uint32_t render_scale,
                                std::array<uint32_t, 2> stored_size) {
  // Above kClipPolygonLimit the clipped records would pass one storage binding.
  if (device == nullptr || command_buffer == nullptr || points == nullptr || corners == nullptr ||
      polygons == nullptr || visibility == nullptr || settings.polygon_count < 1 ||
      settings.polygon_count > kClipPolygonLimit || !raster_side_valid(settings.width) ||
      !raster_side_valid(settings.height)) {
    status_.set("Invalid native clipping input");
    return nullptr;
  }
  // Assigned only after the pass has ended, so a throw at any earlier step still returns null.
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    Impl& impl = bound(device);
    // Compared before `grow_buffer`, which may replace the buffer and so hide that an input was
    // the previous output. The null test is needed because absent optional inputs and a not yet
    // created output are both null and would otherwise match.
    for (SDL_GPUBuffer* input : {points, corners, polygons, visibility, cameras, residuals}) {
      if (input != nullptr && input == impl.clipped.buffer) {
        throw std::runtime_error("Native clipping input aliases output");
      }
    }
    // A reference to the member, so a pipeline built below is kept for later calls on the same
    // road.
    SDL_GPUComputePipeline*& pipeline = continuous ? impl.continuous : impl.native;
    if (pipeline == nullptr) {
      pipeline = make_clip_pipeline(device,
                                    continuous ? ClipPipeline::kContinuous : ClipPipeline::kNative);
    }
    grow_buffer(
        device, impl.clipped,
        storage_binding_bytes(settings.polygon_count, kClippedPolygonBytes, "Clipped polygons"),
        kClipBufferUsage);
    // The block is the shader's only sign that an optional buffer is absent, because the points
    // are bound in its place. The count is therefore forced to 0 whatever the caller passed;
    // `settings` is a by-value copy, so the caller's stays as it was.
    settings.camera_count = cameras != nullptr ? camera_count : 0;
    settings.residual_count = continuous && residuals != nullptr ? residual_count : 0;

    if (kTraceClipDispatch.on()) {
      diagnostics::write_line(
          "clip-enqueue: uniforms continuous=" + std::to_string(continuous ? 1 : 0) +
          " polygons=" + std::to_string(settings.polygon_count) +
          " points=" + std::to_string(settings.point_count) + " corners=" +
          std::to_string(settings.corner_count) + " residuals=" + std::to_string(residual_count));
    }
    if (continuous) {
      const ContinuousClipSettings block =
          continuous_clip_settings(settings, render_scale, stored_size);
      SDL_PushGPUComputeUniformData(command_buffer, 0, &block, sizeof(block));
    } else {
      SDL_PushGPUComputeUniformData(command_buffer, 0, &settings, sizeof(settings));
    }
    trace_clip_enqueue("begin");
    const SDL_GPUStorageBufferReadWriteBinding written = written_buffer(impl.clipped.buffer, true);
    SDL_GPUComputePass* pass =
        scene_counters::begin_compute_pass(command_buffer, nullptr, 0, &written, 1);
    require(pass != nullptr);
    trace_clip_enqueue("bind pipeline");
    SDL_BindGPUComputePipeline(pass, pipeline);
    trace_clip_enqueue("bind buffers");
    // An absent optional buffer is bound as the points: the shader reads none of it.
    SDL_GPUBuffer* const read[] = {points,
                                   corners,
                                   polygons,
                                   visibility,
                                   cameras != nullptr ? cameras : points,
                                   residuals != nullptr ? residuals : points};
    // Only the continuous road binds the sixth entry, the residuals; the word road stops after the
    // cameras.
    SDL_BindGPUComputeStorageBuffers(pass, 0, read, continuous ? 6 : 5);
    trace_clip_enqueue("dispatch");
    SDL_DispatchGPUCompute(
        pass, static_cast<uint32_t>(work_groups(settings.polygon_count, kClipGroupSize)), 1, 1);
    trace_clip_enqueue("end pass");
    SDL_EndGPUComputePass(pass);
    trace_clip_enqueue("done");

    bool& scratch_shown = impl.scratch_lines_shown[continuous ? 1 : 0];
    if (!scratch_shown && kTestClipScratchResult.on()) {
      // The small clips are not built: every road runs with the full scratch.
      diagnostics::write_line(std::string("clip-scratch: full continuous=") +
                              (continuous ? "1" : "0"));
      scratch_shown = true;
    }
    // Stored with the camera and residual counts as adjusted above. A failed call does not get
    // this far and leaves the earlier settings in place.
    impl.last_settings = settings;
    impl.last_continuous = continuous;
    result = impl.clipped.buffer;
    status_.set(continuous ? "Continuous screen clipping GPU resident"
                           : "Native screen clipping GPU resident");
    return true;
  });
  return result;
}

}  // namespace zorvane::render
