/*
 * Records the compute passes that enlarge an image threefold and keeps their pipelines and scratch
 * buffers for later calls. enqueue passes a float4 buffer straight to Impl::scale, while
 * enqueue_texture goes through Impl::scale_texture, which first copies the texture into such a
 * buffer. Both check their arguments, then work inside the status object's run, with the pipelines
 * made on the first call for a device. scale chains four analysis passes and one output pass in a
 * fixed order, because each reads what earlier ones wrote. No pass reads scratch data left by a
 * previous call.
 */
#include "render/gpu/effects/gpu_scalefx.h"

#include <SDL3/SDL_gpu.h>

#include <array>
#include <stdexcept>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/effects/effect_pass.h"
#include "shaders/effects/scalefx_shader.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kScaleFxPixelBytes = 16;  // one float4
constexpr SDL_GPUBufferUsageFlags kScaleFxBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
constexpr size_t kAnalysisPasses = 4;
constexpr size_t kOutputPass = 4;
// An index into pipelines, not a step of scale: the texture copy sits behind the five scaling
// passes, and scalefx_blobs reaches its shader through the default case.
constexpr size_t kCopyPass = 5;

// The uniform block of every pass (std140).
struct ScaleFxSettings {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t padding[2] = {};
};
// Two uint32_t take 8 bytes and std140 rounds a block up to a multiple of 16, so the padding makes
// the pushed size match.
static_assert(sizeof(ScaleFxSettings) == 16);

// Passes 0-4 take SPIR-V or Metal source; a device that offers only DXIL cannot run them.
constexpr std::array<SDL_GPUShaderFormat, 2> kScaleFxFormats{SDL_GPU_SHADERFORMAT_SPIRV,
                                                             SDL_GPU_SHADERFORMAT_MSL};

ComputeShaderBlobs scalefx_blobs(size_t pass) {
  switch (pass) {
    case 0:
      return scalefx_shader::blobs0();
    case 1:
      return scalefx_shader::blobs1();
    case 2:
      return scalefx_shader::blobs2();
    case 3:
      return scalefx_shader::blobs3();
    case 4:
      return scalefx_shader::blobs4();
    default:
      return scalefx_shader::blobs5();
  }
}

// The product is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass. At the
// limit, 29,826,161 pixels x 144 bytes give 4,294,967,184, just under 2^32; one more pixel would
// exceed it.
bool scalefx_size_valid(uint32_t width, uint32_t height) {
  return width != 0 && height != 0 && uint64_t{width} * height <= kGpuScaleFxMaxPixels;
}

}  // namespace

struct GpuScaleFx::Impl {
  GpuStatus status;
  std::array<SDL_GPUComputePipeline*, 6> pipelines{};
  GpuBufferView copy;
  // The metric and the outputs of passes 1-3 (each width x height float4), then the output
  // (nine times as much). They grow together and never shrink.
  std::array<GpuBufferView, kAnalysisPasses> planes{};
  GpuBufferView output;
  // The callback holds this Impl's address, so a copied Impl would release the wrong object's
  // handles. The destructor calls release itself while the members above still exist.
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("ScaleFX GPU not initialized"); }
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  void release_objects(SDL_GPUDevice* bound) {
    for (SDL_GPUComputePipeline*& pipeline : pipelines) release_compute_pipeline(bound, pipeline);
    release_buffer(bound, copy);
    for (GpuBufferView& plane : planes) release_buffer(bound, plane);
    release_buffer(bound, output);
  }

  // Needs a non-null buffer: before the first call the scratch handles are null, and a null
  // argument would match them. enqueue rejects null before it asks.
  bool aliases(const SDL_GPUBuffer* buffer) const {
    if (buffer == output.buffer) return true;
    for (const GpuBufferView& plane : planes) {
      if (buffer == plane.buffer) return true;
    }
    return false;
  }

  // Makes all six pipelines once per device. The binding comes first so that a failure halfway has
  // a device on which to release the finished pipelines.
  void initialise(SDL_GPUDevice* target) {
    if (device() != nullptr) {
      if (device() != target)
        throw std::runtime_error("ScaleFX requires release before switching GPU devices");
      return;
    }
    binding.bind(target);
    try {
      const SDL_GPUShaderFormat offered = SDL_GetGPUShaderFormats(target);
      if ((offered & kPipelineShaderFormats) == 0)
        throw std::runtime_error("ScaleFX requires Vulkan, Metal or D3D12");
      if ((offered & (SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_MSL)) == 0)
        throw std::runtime_error("ScaleFX native shader format unsupported");
      for (size_t pass = 0; pass < pipelines.size(); ++pass) {
        pipelines[pass] =
            make_compute_pipeline(target, scalefx_blobs(pass), "scalefx",
                                  "ScaleFX requires Vulkan, Metal or D3D12", kScaleFxFormats);
      }
    } catch (...) {
      // Without this the device would stay bound with pipelines missing, and the next call would
      // take the early return above and use them.
      binding.release();
      throw;
    }
  }

  // All five scratch buffers are made before the old ones go; a failure keeps the old ones.
  void grow_scratch(uint32_t plane_bytes, uint32_t output_bytes) {
    // Testing the output is enough, as the planes grow in step with it. Bytes count, not shape:
    // after 320 x 240 the planes hold at least 1,228,800 bytes and the output 11,059,200, so 240 x
    // 320 reuses them.
    if (output.buffer != nullptr && output.bytes >= output_bytes) return;
    std::array<GpuBufferView, kAnalysisPasses + 1> grown{};
    try {
      for (size_t k = 0; k < grown.size(); ++k) {
        grow_buffer(device(), grown[k], k < kAnalysisPasses ? plane_bytes : output_bytes,
                    kScaleFxBufferUsage);
      }
    } catch (...) {
      for (GpuBufferView& view : grown) release_buffer(device(), view);
      throw;
    }
    // Nothing is created from here on. grown needs no release afterwards, because its buffers now
    // belong to planes and output.
    for (size_t k = 0; k < kAnalysisPasses; ++k) {
      release_buffer(device(), planes[k]);
      planes[k] = grown[k];
    }
    release_buffer(device(), output);
    output = grown[kAnalysisPasses];
  }

  // Pushes the source size, even for the output pass with its tripled grid. Uniform data stays in
  // force for later dispatches on the command buffer, so one push serves all five passes.
  void push_settings(SDL_GPUCommandBuffer* commands, uint32_t width, uint32_t height) {
    const ScaleFxSettings settings{.width = width, .height = height};
    SDL_PushGPUComputeUniformData(commands, 0, &settings, sizeof(settings));
  }

  GpuScaleFxOutput scale(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* source, uint32_t width,
                         uint32_t height) {
    const uint64_t pixels = uint64_t{width} * height;
    // Sizes and dispatch grids are worked out before any scaling pass is recorded, so a refusal
    // here adds none of them to the caller's commands. For 320 x 240 the output grid covers 960 x
    // 720.
    const uint32_t plane_bytes = storage_binding_bytes(pixels, kScaleFxPixelBytes, "ScaleFX plane");
    const uint32_t output_bytes =
        storage_binding_bytes(9 * pixels, kScaleFxPixelBytes, "ScaleFX output");
    const ImageGroups groups = image_groups(width, height);
    const ImageGroups output_groups = image_groups(uint64_t{width} * 3, uint64_t{height} * 3);
    grow_scratch(plane_bytes, output_bytes);
    push_settings(commands, width, height);

    // Read-only buffers per pass (bindings 0-2), and what it writes.
    SDL_GPUBuffer* const metric = planes[0].buffer;
    // From pass 1 on, binding 0 holds what the previous pass wrote. Each pass binds three buffers,
    // so those with fewer inputs repeat one: source fills all three slots of pass 0, and metric
    // fills two of pass 1.
    const std::array<std::array<SDL_GPUBuffer*, 3>, 5> reads{{
        {source, source, source},
        {metric, metric, source},
        {planes[1].buffer, metric, source},
        {planes[2].buffer, metric, source},
        {planes[3].buffer, metric, source},
    }};
    const std::array<SDL_GPUBuffer*, 5> writes{metric, planes[1].buffer, planes[2].buffer,
                                               planes[3].buffer, output.buffer};
    for (size_t pass = 0; pass <= kOutputPass; ++pass) {
      SDL_GPUStorageBufferReadWriteBinding written{};
      written.buffer = writes[pass];
      written.cycle = true;  // a later frame need not wait for one still reading it
      // Each step gets a compute pass of its own, so its writes are visible before the next step
      // binds the same buffer for reading.
      SDL_GPUComputePass* compute = begin_effect_pass(commands, nullptr, 0, &written, 1);
      SDL_BindGPUComputePipeline(compute, pipelines[pass]);
      SDL_BindGPUComputeStorageBuffers(compute, 0, reads[pass].data(), 3);
      const ImageGroups& grid = pass == kOutputPass ? output_groups : groups;
      SDL_DispatchGPUCompute(compute, grid.x, grid.y, 1);
      SDL_EndGPUComputePass(compute);
    }
    status.set("ScaleFX GPU resident");
    return {output.buffer, width * 3, height * 3};
  }

  // Records the copy pass, then hands its buffer to scale as the source. scale writes only the
  // planes and the output, so the copy stays intact while passes 0 to 4 read it.
  GpuScaleFxOutput scale_texture(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* texture,
                                 uint32_t width, uint32_t height) {
    const uint32_t copy_bytes =
        storage_binding_bytes(uint64_t{width} * height, kScaleFxPixelBytes, "ScaleFX copy");
    const ImageGroups groups = image_groups(width, height);
    grow_buffer(device(), copy, copy_bytes, kScaleFxBufferUsage);
    push_settings(commands, width, height);
    SDL_GPUStorageBufferReadWriteBinding written{};
    written.buffer = copy.buffer;
    written.cycle = true;
    SDL_GPUComputePass* compute = begin_effect_pass(commands, nullptr, 0, &written, 1);
    SDL_BindGPUComputePipeline(compute, pipelines[kCopyPass]);
    SDL_BindGPUComputeStorageTextures(compute, 0, &texture, 1);
    SDL_DispatchGPUCompute(compute, groups.x, groups.y, 1);
    SDL_EndGPUComputePass(compute);
    return scale(commands, copy.buffer, width, height);
  }
};

GpuScaleFx::GpuScaleFx() : impl_(std::make_unique<Impl>()) {}

GpuScaleFx::~GpuScaleFx() = default;

GpuScaleFxOutput GpuScaleFx::enqueue(void* device, void* command_buffer, void* source,
                                     uint32_t width, uint32_t height) {
  Impl& impl = *impl_;
  if (device == nullptr || command_buffer == nullptr || source == nullptr ||
      !scalefx_size_valid(width, height)) {
    impl.status.set("Invalid ScaleFX input or dimensions");
    return {};
  }
  GpuScaleFxOutput result;
  impl.status.run([&] {
    auto* buffer = static_cast<SDL_GPUBuffer*>(source);
    // Has to come before scale, which could release the old output when it grows, or overwrite a
    // plane that later passes still read as source.
    if (impl.aliases(buffer)) throw std::runtime_error("ScaleFX input aliases its scratch buffers");
    impl.initialise(static_cast<SDL_GPUDevice*>(device));
    result = impl.scale(static_cast<SDL_GPUCommandBuffer*>(command_buffer), buffer, width, height);
    return true;
  });
  return result;
}

GpuScaleFxOutput GpuScaleFx::enqueue_texture(void* device, void* command_buffer, void* texture,
                                             uint32_t width, uint32_t height) {
  Impl& impl = *impl_;
  if (device == nullptr || command_buffer == nullptr || texture == nullptr ||
      !scalefx_size_valid(width, height)) {
    impl.status.set("Invalid ScaleFX texture or dimensions");
    return {};
  }
  GpuScaleFxOutput result;
  impl.status.run([&] {
    impl.initialise(static_cast<SDL_GPUDevice*>(device));
    result = impl.scale_texture(static_cast<SDL_GPUCommandBuffer*>(command_buffer),
                                static_cast<SDL_GPUTexture*>(texture), width, height);
    return true;
  });
  return result;
}

void GpuScaleFx::release_device() {
  impl_->binding.release();
}

const std::string& GpuScaleFx::status() const {
  return impl_->status.text();
}

}  // namespace zorvane::render
