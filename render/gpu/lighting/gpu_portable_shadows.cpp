/*
 * Renders shadow masks with a compute shader, either on a caller's device or on one it creates,
 * and can leave the mask on the GPU or read it back as bytes. The public render calls go through
 * Impl::attempt, which binds a device on first use and then records, submits and sorts failures
 * into refused inputs and lasting ones. A fence guards the shared buffers between submissions, and
 * the resident flag tells output and readback whether the output buffer holds a finished request's
 * mask.
 */
#include "render/gpu/lighting/gpu_portable_shadows.h"

#include <SDL3/SDL.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

#include "diagnostics/environment.h"
#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/lighting/portable_settings.h"
#include "render/gpu/lighting/scene_pass.h"
#include "shaders/lighting/portable_shader.h"

namespace zorvane::render::shadows {

namespace {

constexpr const char* kNoShaderFormat = "Portable shadows require a supported native shader format";
// The shader has no DXIL form.
constexpr std::array<SDL_GPUShaderFormat, 2> kPortableFormats{SDL_GPU_SHADERFORMAT_SPIRV,
                                                              SDL_GPU_SHADERFORMAT_MSL};

// The device of the own-device road. Hardware is required unless ZORVANE_TEST_SOFTWARE_GPU is
// set (test runs take the software device).
SDL_GPUDevice* create_own_device() {
  const SDL_PropertiesID properties = SDL_CreateProperties();
  require(properties != 0);
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_MSL_BOOLEAN, true);
  // DXIL is offered although the shader lacks it, so that a device taking only DXIL can be created
  // and then refused in initialize with a clear message.
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_DXIL_BOOLEAN, true);
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, false);
  SDL_SetBooleanProperty(properties, "SDL.gpu.device.create.vulkan.requirehardwareacceleration",
                         !diagnostics::environment_switch("ZORVANE_TEST_SOFTWARE_GPU"));
  SDL_GPUDevice* device = SDL_CreateGPUDeviceWithProperties(properties);
  // Destroyed before the result is checked, so a failed creation does not leak the properties.
  SDL_DestroyProperties(properties);
  require(device != nullptr);
  return device;
}

std::string device_name(SDL_GPUDevice* device) {
#ifdef SDL_PROP_GPU_DEVICE_NAME_STRING
  const char* name = SDL_GetStringProperty(SDL_GetGPUDeviceProperties(device),
                                           SDL_PROP_GPU_DEVICE_NAME_STRING, nullptr);
  // The property may be absent even where SDL knows its name; the lookup then gives null and the
  // fallback text is used.
  if (name != nullptr) return name;
#else
  (void)device;  // this SDL has no device properties
#endif
  return "unknown device";
}

}  // namespace

struct PortableShadows::Impl {
  ScenePassObjects objects;  // the output is the mask, a u32 a pixel
  // Stays set for the life of this Impl; a new Impl is the way back to work.
  bool failed = false;
  bool owns_device = false;
  // True from a successful submission until the next render starts, a render fails or the device
  // is released.
  bool resident = false;
  uint32_t width = 0;
  uint32_t height = 0;
  GpuStatus status;
  // Releasing the binding runs release_objects on the bound device. The destructor does this
  // explicitly, while the members that the callback uses are still alive.
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("Portable GPU shadows not initialized"); }
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  void release_objects(SDL_GPUDevice* bound) {
    // The pipeline and buffers belong to the device, so they go before the device is destroyed. A
    // caller's device is left alone.
    objects.release(bound);
    resident = false;
    if (owns_device) SDL_DestroyGPUDevice(bound);
    owns_device = false;
  }

  // Binds `given`, or a device of the object's own when null, and makes the pipeline.
  void initialize(SDL_GPUDevice* given) {
    if (given != nullptr) {
      binding.bind(given);
    } else {
      binding.bind(create_own_device());
      // Set once the new device is bound, so that release_objects destroys it even if a later step
      // of initialize throws.
      owns_device = true;
    }
    if (!choose_shader(SDL_GetGPUShaderFormats(device()), portable_shader::blobs(),
                       kPortableFormats)) {
      throw std::runtime_error(kNoShaderFormat);
    }
    objects.pipeline = make_compute_pipeline(device(), portable_shader::blobs(), "portable",
                                             kNoShaderFormat, kPortableFormats);
    status.set(std::string("GPU compute shadows: ") + SDL_GetGPUDeviceDriver(device()) + " (" +
               device_name(device()) + ")");
  }

  // Runs one render: an input refusal (std::invalid_argument) fails this call only; any other
  // failure makes the object refuse all further work.
  template <typename Body>
  bool attempt(Body&& body) {
    // Starts true and is cleared after the body returns, so any exception leaves it set. A body
    // that returns false without throwing is not a failure and does not lock the object.
    bool threw = true;
    bool refused = false;
    const bool result = status.run([&] {
      try {
        const bool value = body();
        threw = false;
        return value;
      } catch (const std::invalid_argument&) {
        refused = true;
        throw;
      }
    });
    if (threw) {
      resident = false;
      // Once set, the flag survives later refusals. A std::invalid_argument leaves it as it was,
      // so the next call with good inputs can succeed.
      failed = failed || !refused;
    }
    return result;
  }

  void render(const Scene& cpu_scene, const Camera& camera, const Vec3& light,
              const std::optional<ReceiverPlane>& receiver, std::vector<uint8_t>* bytes,
              bool ground_only) {
    // The previous submission may still be using the staging and output buffers, so it has to
    // finish before they are refilled or regrown.
    objects.fence.finish(device());
    // Cleared before any early return or throw, so an old mask is not offered as the result of
    // this call.
    resident = false;
    GpuSceneRecords& scene = objects.scene;
    const uint64_t pixels = uint64_t{camera.width} * camera.height;
    // Nothing can cast or receive a shadow here, so the mask is zeros and no GPU work is done. The
    // resident flag stays false: render_resident then reports false, whereas render still reports
    // true.
    if (pixels == 0 || cpu_scene.triangles.empty() || (ground_only && !receiver)) {
      if (bytes != nullptr) bytes->assign(pixels, 0);
      return;
    }
    check_portable_shadow_frame(camera, light);
    if (!cpu_scene.pack_gpu(scene.nodes, scene.triangles)) {
      throw std::invalid_argument(kInvalidPortableShadowScene);
    }
    check_portable_shadow_scene_size(scene.nodes.size(), scene.triangles.size());
    const PortableShadowSettings settings =
        portable_shadow_settings(camera, light, receiver, ground_only);

    // The shader writes one u32 per pixel: 1920 x 1080 is 2,073,600 pixels and 8,294,400 bytes.
    const auto mask_bytes = static_cast<uint32_t>(pixels * 4);
    scene.stage(device());
    grow_buffer(device(), objects.output, mask_bytes,
                SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ |
                    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ |
                    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
    OwnedCommandBuffer commands(device());
    scene.record_upload(commands.get());
    objects.record_dispatch(commands.get(), &settings, sizeof(settings), scene.node_buffer(),
                            scene.triangle_buffer(), camera.width, camera.height);
    // Recorded after the dispatch in the same command buffer, so one submission yields both the
    // mask and its copy.
    if (bytes != nullptr) enqueue_download(commands.get(), mask_bytes);
    objects.fence.hold(commands.submit_with_fence());
    // The size is updated only after the submission, together with the flag, so both describe the
    // mask in the output buffer.
    width = camera.width;
    height = camera.height;
    resident = true;
    if (bytes != nullptr) read(*bytes, true);
  }

  void enqueue_download(SDL_GPUCommandBuffer* commands, uint32_t size) {
    if (device() == nullptr || commands == nullptr || size == 0 ||
        objects.output.buffer == nullptr) {
      throw std::runtime_error("Portable shadow readback source is missing");
    }
    objects.record_download(device(), commands, size);
  }

  // Waits for the GPU, then narrows the mask to bytes. With `downloaded` set, the copy was part of
  // the render's submission; otherwise a second command buffer makes it and is waited for as well.
  // The mapping must come after that wait, or it could show unfinished data.
  void read(std::vector<uint8_t>& bytes, bool downloaded) {
    if (!resident) throw std::runtime_error("No resident shadow frame");
    objects.fence.finish(device());
    const uint32_t pixels = width * height;
    if (!downloaded) {
      OwnedCommandBuffer commands(device());
      enqueue_download(commands.get(), pixels * 4);
      objects.fence.hold(commands.submit_with_fence());
      objects.fence.finish(device());
    }
    const auto* values = static_cast<const uint32_t*>(objects.map_download(device()));
    bytes.resize(pixels);
    // Keeps the low byte of each u32, so the result has a quarter of the downloaded size.
    for (uint32_t i = 0; i < pixels; ++i) bytes[i] = static_cast<uint8_t>(values[i]);
    objects.unmap_download(device());
  }
};

PortableShadows::PortableShadows() : impl_(std::make_unique<Impl>()) {}

PortableShadows::~PortableShadows() = default;

const std::string& PortableShadows::status() const {
  // Static because the function returns a reference, which must outlive the call even when there
  // is no Impl.
  static const std::string released = "Portable shadows released";
  return impl_ == nullptr ? released : impl_->status.text();
}

bool PortableShadows::render_resident(void* device, const Scene& scene, Camera camera,
                                      const Vec3& light,
                                      const std::optional<ReceiverPlane>& receiver,
                                      bool ground_only) {
  auto* const gpu = static_cast<SDL_GPUDevice*>(device);
  if (gpu == nullptr) return false;
  // A different device gets a fresh Impl, which also drops an earlier failure. Retrying on the
  // same bound device after a lasting failure keeps returning false until release_device is
  // called.
  if (impl_ == nullptr || impl_->device() != gpu) {
    impl_.reset();
    impl_ = std::make_unique<Impl>();
  }
  Impl& impl = *impl_;
  if (impl.failed) return false;
  return impl.attempt([&] {
    if (impl.device() == nullptr) impl.initialize(gpu);
    impl.render(scene, camera, light, receiver, nullptr, ground_only);
    return impl.resident;
  });
}

bool PortableShadows::render(const Scene& scene, Camera camera, const Vec3& light,
                             const std::optional<ReceiverPlane>& receiver,
                             std::vector<uint8_t>& mask) {
  if (impl_ == nullptr) impl_ = std::make_unique<Impl>();
  Impl& impl = *impl_;
  if (impl.failed) return false;
  return impl.attempt([&] {
    // A device is created only when none is bound; one bound earlier by render_resident is used as
    // it is.
    if (impl.device() == nullptr) impl.initialize(nullptr);
    impl.render(scene, camera, light, receiver, &mask, false);
    return true;
  });
}

ResidentShadowMask PortableShadows::output() const {
  if (impl_ == nullptr || !impl_->resident) return {};
  // The handles are borrowed: a later render may overwrite or regrow the buffer, and releasing the
  // device ends their life.
  return {impl_->device(), impl_->objects.output.buffer, impl_->width, impl_->height, 0};
}

bool PortableShadows::readback(std::vector<uint8_t>& mask) {
  if (impl_ == nullptr || !impl_->resident) return false;
  Impl& impl = *impl_;
  // Runs under status.run rather than attempt, so a failed readback neither clears the resident
  // flag nor blocks later renders.
  return impl.status.run([&] {
    impl.read(mask, false);
    return true;
  });
}

void PortableShadows::release_device() {
  // Dropping the Impl also discards the failure flag; the next render call starts from a new one.
  impl_.reset();
}

}  // namespace zorvane::render::shadows
