/*
 * Runs the fog compute pass and keeps its result on the device. render and render_resident gather
 * their arguments in GpuFogInputs and go through run, which binds an Impl to the device and turns
 * a failed pass into a false answer. Inside, begin waits for the last submission, the scene is
 * uploaded or taken as given, and dispatch submits the work and marks the output ready. output,
 * scene_output and readback depend on the flags this leaves, so a failed pass hides the earlier
 * result.
 */
#include "render/gpu/lighting/gpu_volumetric_fog.h"

#include <cstring>
#include <stdexcept>

#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/lighting/scene_pass.h"
#include "shaders/lighting/fog_shader.h"

namespace zorvane::render {

namespace {

// Four 32-bit floats a pixel, the layout readback copies into std::array<float, 4>.
constexpr uint32_t kFogPixelBytes = 16;

}  // namespace

struct GpuVolumetricFog::Impl {
  ScenePassObjects objects;
  uint32_t width = 0;
  uint32_t height = 0;
  bool output_ready = false;
  // What the scene buffers hold (set by the last upload) and whether the last pass used it.
  GpuVolumetricSceneOutput uploaded;
  bool scene_used = false;
  GpuStatus status;
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("GPU fog not initialized"); }
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  // Hides the results without releasing a buffer. uploaded is kept, so a later render_resident
  // over that same scene can set scene_used again.
  void invalidate() {
    output_ready = false;
    scene_used = false;
  }

  void release_objects(SDL_GPUDevice* bound) {
    objects.release(bound);
    invalidate();
    uploaded = {};
  }

  void ensure_pipeline() {
    if (objects.pipeline != nullptr) return;
    objects.pipeline = make_compute_pipeline(device(), fog_shader::blobs(), "fog",
                                             "No supported GPU fog shader format");
    status.set(std::string("GPU fog: ") + SDL_GetGPUDeviceDriver(device()));
  }

  // Waits for the previous pass; from here on nothing of it is valid.
  void begin() {
    ensure_pipeline();
    // The steps that follow repack, stage and grow buffers that the earlier submission may still
    // be using, so the wait comes first.
    objects.fence.finish(device());
    invalidate();
  }

  void grow_output(uint32_t frame_width, uint32_t frame_height) {
    // A 1920 x 1080 frame needs 2,073,600 x 16 = 33,177,600 bytes.
    grow_buffer(
        device(), objects.output, frame_width * frame_height * kFogPixelBytes,
        SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
  }

  void render(const shadows::Scene& cpu_scene, const GpuFogInputs& inputs) {
    begin();
    // Cleared before packing overwrites the scene it describes, so a throw further down leaves no
    // stale description.
    uploaded = {};
    // The node count is unknown until the scene is packed, so 0 holds its place and extent[2] is
    // filled in below.
    FogParameters block = fog_parameters(inputs, 0);
    GpuSceneRecords& scene = objects.scene;
    if (!cpu_scene.pack_gpu(scene.nodes, scene.triangles)) {
      throw std::invalid_argument("GPU fog scene must be built");
    }
    check_fog_scene_size(scene.nodes.size(), scene.triangles.size());
    block.extent[2] = static_cast<float>(scene.nodes.size());
    scene.stage(device());
    grow_output(inputs.width, inputs.height);
    // Acquired after the packing, the size check and the staging, so a throw from those leaves no
    // open command buffer. The upload is recorded ahead of the dispatch that reads it.
    OwnedCommandBuffer commands(device());
    scene.record_upload(commands.get());
    dispatch(commands, block, scene.node_buffer(), scene.triangle_buffer(), inputs);
    // Set only once the dispatch is submitted. The fields are positional, and the closing true is
    // the valid flag that render_resident tests.
    uploaded = {device(),
                scene.node_buffer(),
                scene.triangle_buffer(),
                static_cast<uint32_t>(scene.nodes.size()),
                static_cast<uint32_t>(scene.triangles.size()),
                scene.node_bytes(),
                scene.triangle_bytes(),
                true};
    scene_used = true;
  }

  void render_resident(const GpuVolumetricSceneOutput& resident, const GpuFogInputs& inputs) {
    begin();
    check_resident_fog_scene(resident, device(), objects.output.buffer);
    const FogParameters block = fog_parameters(inputs, resident.node_count);
    grow_output(inputs.width, inputs.height);
    OwnedCommandBuffer commands(device());
    dispatch(commands, block, resident.node_buffer, resident.triangle_buffer, inputs);
    // Another object's scene is described by that object, which owns its buffers.
    scene_used = uploaded.valid && resident == uploaded;
  }

  void dispatch(OwnedCommandBuffer& commands, const FogParameters& block, SDL_GPUBuffer* nodes,
                SDL_GPUBuffer* triangles, const GpuFogInputs& inputs) {
    objects.record_dispatch(commands.get(), &block, sizeof(block), nodes, triangles, inputs.width,
                            inputs.height);
    // output_ready means submitted, not finished: begin and readback wait on the fence held here.
    // A throw before this point leaves the flag false, as begin set it.
    objects.fence.hold(commands.submit_with_fence());
    width = inputs.width;
    height = inputs.height;
    output_ready = true;
    status.set(std::string("GPU fog: ") + SDL_GetGPUDeviceDriver(device()));
  }

  void readback(std::vector<std::array<float, 4>>& out) {
    if (!output_ready) throw std::runtime_error("No GPU fog output");
    // This wait ends the fog pass before its fence gives way to the download's; the second wait
    // completes the copy before the bytes are mapped.
    objects.fence.finish(device());
    const uint32_t bytes = width * height * kFogPixelBytes;
    OwnedCommandBuffer commands(device());
    objects.record_download(device(), commands.get(), bytes);
    objects.fence.hold(commands.submit_with_fence());
    objects.fence.finish(device());
    const void* mapped = objects.map_download(device());
    out.resize(size_t{width} * height);
    std::memcpy(out.data(), mapped, bytes);
    objects.unmap_download(device());
  }
};

GpuVolumetricFog::GpuVolumetricFog() : impl_(std::make_unique<Impl>()) {}

GpuVolumetricFog::~GpuVolumetricFog() = default;

GpuVolumetricFog::Impl& GpuVolumetricFog::bind(SDL_GPUDevice* device) {
  // A released object or a different device gets a fresh Impl. One with no device yet, or with
  // this same device, is kept along with its pipeline and buffers.
  if (impl_ == nullptr || (impl_->device() != nullptr && impl_->device() != device)) {
    impl_.reset();  // the old device's objects go before the new object is made
    impl_ = std::make_unique<Impl>();
  }
  impl_->binding.bind(device);
  return *impl_;
}

bool GpuVolumetricFog::run(void* device, const std::function<void(Impl&)>& pass) {
  if (device == nullptr) {
    if (impl_ != nullptr) impl_->invalidate();
    return false;
  }
  Impl& impl = bind(static_cast<SDL_GPUDevice*>(device));
  const bool done = impl.status.run([&] {
    pass(impl);
    return true;
  });
  // begin invalidates only after ensure_pipeline and the wait have succeeded, so a throw from
  // either is covered here.
  if (!done) impl.invalidate();
  return done;
}

bool GpuVolumetricFog::render(void* device, const shadows::Scene& scene,
                              const VolumetricProjection& projection, uint32_t width,
                              uint32_t height, const VolumetricMedium& medium,
                              const shadows::Vec3& sun,
                              const std::optional<VolumetricGround>& ground, bool full_depth,
                              const shadows::Vec3& eye_origin) {
  const GpuFogInputs inputs{projection, width, height, medium, sun, ground, full_depth, eye_origin};
  return run(device, [&](Impl& impl) { impl.render(scene, inputs); });
}

bool GpuVolumetricFog::render_resident(void* device, const GpuVolumetricSceneOutput& scene,
                                       const VolumetricProjection& projection, uint32_t width,
                                       uint32_t height, const VolumetricMedium& medium,
                                       const shadows::Vec3& sun,
                                       const std::optional<VolumetricGround>& ground,
                                       bool full_depth, const shadows::Vec3& eye_origin) {
  const GpuFogInputs inputs{projection, width, height, medium, sun, ground, full_depth, eye_origin};
  return run(device, [&](Impl& impl) { impl.render_resident(scene, inputs); });
}

GpuVolumetricFogOutput GpuVolumetricFog::output() const {
  if (impl_ == nullptr || !impl_->output_ready) return {};
  return {impl_->device(), impl_->objects.output.buffer, impl_->width, impl_->height};
}

GpuVolumetricSceneOutput GpuVolumetricFog::scene_output() const {
  // After a pass over another object's scene, uploaded can still describe an older upload;
  // scene_used keeps that from being reported.
  if (impl_ == nullptr || !impl_->scene_used) return {};
  return impl_->uploaded;
}

bool GpuVolumetricFog::readback(std::vector<std::array<float, 4>>& out) {
  if (impl_ == nullptr) return false;
  Impl& impl = *impl_;
  return impl.status.run([&] {
    impl.readback(out);
    return true;
  });
}

const std::string& GpuVolumetricFog::status() const {
  // Static because the method returns a reference and no Impl is left to own the text.
  static const std::string released = "GPU fog released";
  return impl_ == nullptr ? released : impl_->status.text();
}

void GpuVolumetricFog::release_device() {
  // The destructor of Impl releases the device's objects, so handles taken from output() or
  // scene_output() end here. The next render makes a new Impl in bind.
  impl_.reset();
}

}  // namespace zorvane::render
