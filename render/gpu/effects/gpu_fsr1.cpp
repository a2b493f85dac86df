/*
 * Records two-stage spatial upscaling into the caller's command buffer and, for composed frames,
 * lays the full-size HUD back over the result. The composite call checks its pair of frames, goes
 * through enqueue for the two compute stages, passes the result to the HUD restoration and, on
 * request, blits a copy of the upscaled world. On first use enqueue builds the pipeline and
 * sampler; it then fits the working textures to the output size before recording. These steps
 * share one Impl, whose binding ties the objects to a device and whose status keeps the last
 * message.
 */
#include "render/gpu/effects/gpu_fsr1.h"

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/effects/gpu_temporal_inputs.h"
#include "render/gpu/effects/image_pass.h"
#include "render/gpu/effects/temporal_frame_limit.h"
#include "shaders/effects/fsr1_shader.h"

namespace zorvane::render {

namespace {

// The shader has no DXIL form.
constexpr std::array<SDL_GPUShaderFormat, 2> kFsr1Formats{SDL_GPU_SHADERFORMAT_SPIRV,
                                                          SDL_GPU_SHADERFORMAT_MSL};

// The uniform block of the three stages (std140).
struct Fsr1Block {
  // The size of the texture the current stage reads, so it changes between the two stages of one
  // call.
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  uint32_t output_width = 0;
  uint32_t output_height = 0;
  uint32_t stage = 0;  // 0 EASU, 1 RCAS, 2 bilinear
  float sharpness = 0;
  uint32_t linear_source = 0;
  // Fills the seven 4-byte fields before it (28 bytes) up to 32, a multiple of the 16 bytes std140
  // aligns to.
  uint32_t reserved = 0;
};
// The block is uploaded as raw bytes, so a field added or moved here needs the same change in the
// shader. Five 4-byte fields precede sharpness, hence offset 20.
static_assert(sizeof(Fsr1Block) == 32);
static_assert(offsetof(Fsr1Block, sharpness) == 20);

// Accepts enlargement or equal size, side by side: 1280x720 to 1920x1080 passes, 1280x720 to
// 1920x700 fails on the height. The source needs no upper limit of its own, as it is at most the
// output, which has one.
bool fsr1_sizes_valid(Fsr1Extent source, Fsr1Extent output) {
  return source.width != 0 && source.height != 0 && output.width >= source.width &&
         output.height >= source.height && output.width <= kMaxTextureSide &&
         output.height <= kMaxTextureSide;
}

}  // namespace

// Owns the GPU objects through raw handles, and the binding's callback captures this; a copy would
// release the same handles twice, so copying is deleted.
struct GpuFsr1::Impl {
  GpuStatus status;
  GpuTemporalInputs inputs;  // for the HUD restoration only
  SDL_GPUComputePipeline* pipeline = nullptr;
  SDL_GPUSampler* sampler = nullptr;
  // Written by stage 0 and read by stage 1; it does not leave this object.
  SDL_GPUTexture* easu_texture = nullptr;
  SDL_GPUTexture* output_texture = nullptr;
  SDL_GPUTexture* world_output = nullptr;
  // Size of the two working textures, and of world_output when that exists. 0x0 means nothing is
  // allocated and cannot match a valid request, whose sides are at least 1.
  Fsr1Extent extent;
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("FSR1 not initialized"); }
  // Released in the destructor body, while the members that the callback touches are still alive.
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  // Clearing extent matters as much as the releases: otherwise allocate would see a matching size
  // after a rebind and return without making textures.
  void release_objects(SDL_GPUDevice* bound) {
    release_texture(bound, world_output);
    release_texture(bound, easu_texture);
    release_texture(bound, output_texture);
    release_sampler(bound, sampler);
    release_compute_pipeline(bound, pipeline);
    extent = {};
  }

  void initialise(SDL_GPUDevice* target) {
    // A bound device implies a finished pipeline and sampler, because a failed build unbinds
    // below.
    if (device() != nullptr) {
      if (device() != target) throw std::runtime_error("FSR1 device changed without release");
      return;
    }
    binding.bind(target);
    try {
      if ((SDL_GetGPUShaderFormats(target) &
           (SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_MSL)) == 0)
        throw std::runtime_error("FSR1 shader format unsupported");
      pipeline = make_compute_pipeline(target, fsr1_shader::blobs(), "fsr1",
                                       "FSR1 shader format unsupported", kFsr1Formats);
      sampler = make_linear_clamp_sampler(target);
    } catch (...) {
      // Undoes the binding so that the next call repeats the whole build instead of finding a
      // bound device without a pipeline.
      binding.release();
      throw;
    }
  }

  // The working textures follow the output size; the world output goes with the old ones.
  void allocate(Fsr1Extent size) {
    if (extent == size) return;
    // Both new textures are made in locals before the old ones go, so a failure leaves the old set
    // and extent usable. The price is that two sets exist for a moment.
    SDL_GPUTexture* easu = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT,
                                              size.width, size.height);
    SDL_GPUTexture* output = nullptr;
    try {
      output = make_image_texture(device(), SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT, size.width,
                                  size.height);
    } catch (...) {
      release_texture(device(), easu);
      throw;
    }
    release_texture(device(), easu_texture);
    release_texture(device(), output_texture);
    // keep_world makes this texture only when it is null, so one of the old size must not survive
    // a resize.
    release_texture(device(), world_output);
    easu_texture = easu;
    output_texture = output;
    extent = size;
  }

  // Both stages run the same pipeline; block.stage selects the work, and the output size sets the
  // dispatch area.
  void record_stage(SDL_GPUCommandBuffer* commands, const Fsr1Block& block, SDL_GPUTexture* from,
                    SDL_GPUTexture* into) {
    const SDL_GPUTextureSamplerBinding sampled{from, sampler};
    const std::array<SDL_GPUTexture*, 1> written{into};
    // Cycling: a frame never waits for the previous frame's use of the same texture.
    record_image_pass(
        commands, pipeline, uniform_bytes(block),
        {.samplers = {&sampled, 1}, .written_textures = written, .cycle_written_textures = true},
        block.output_width, block.output_height);
  }

  SDL_GPUTexture* upscale(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* source,
                          Fsr1Extent source_size, Fsr1Extent output_size, float sharpness,
                          bool linear_source) {
    // Both textures are written below and allocate may release them, so an earlier result cannot
    // be the source. The test comes before allocate, which can replace the pointers it compares.
    if (source == easu_texture || source == output_texture)
      throw std::runtime_error("FSR1 input aliases output");
    allocate(output_size);
    Fsr1Block block{.source_width = source_size.width,
                    .source_height = source_size.height,
                    .output_width = output_size.width,
                    .output_height = output_size.height,
                    .stage = 0,
                    .sharpness = sharpness,
                    .linear_source = linear_source ? 1u : 0u};
    record_stage(commands, block, source, easu_texture);
    // The second stage sharpens at full size. For 1280x720 to 1920x1080, stage 0 has a 1280x720
    // source and stage 1 a 1920x1080 one.
    block.source_width = output_size.width;
    block.source_height = output_size.height;
    block.stage = 1;
    record_stage(commands, block, easu_texture, output_texture);
    status.set("FSR1 EASU/RCAS recorded");
    return output_texture;
  }

  // Copies the upscaled world into the world output, made at the output size when missing.
  SDL_GPUTexture* keep_world(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* upscaled) {
    // Made on first request, so callers that do not ask for the world pay nothing. extent was set
    // by the upscale earlier in the same call.
    if (world_output == nullptr) {
      world_output = make_image_texture(
          device(), SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, extent.width, extent.height,
          SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
    }
    // A blit converts from 16-bit float to 8-bit UNORM, which limits values to 0..1. It draws into
    // its destination, hence the colour target usage above.
    SDL_GPUBlitInfo blit{};
    blit.source.texture = upscaled;
    blit.source.w = extent.width;
    blit.source.h = extent.height;
    blit.destination.texture = world_output;
    blit.destination.w = extent.width;
    blit.destination.h = extent.height;
    // The blit covers the whole destination, so its old contents need no loading.
    blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
    blit.flip_mode = SDL_FLIP_NONE;
    // Source and destination have equal size, so pixels map one to one and need no filtering.
    blit.filter = SDL_GPU_FILTER_NEAREST;
    blit.cycle = false;
    SDL_BlitGPUTexture(commands, &blit);
    return world_output;
  }
};

GpuFsr1::GpuFsr1() : impl_(std::make_unique<Impl>()) {}

GpuFsr1::~GpuFsr1() = default;

GpuCompositeOutput GpuFsr1::enqueue_composite(void* command_buffer,
                                              const GpuCompositeOutput& source,
                                              const GpuCompositeOutput& target, float sharpness,
                                              void** world_output) {
  Impl& impl = *impl_;
  if (world_output != nullptr) *world_output = nullptr;
  // The target must bring its pixels buffer for the HUD restoration; the source's texture is
  // checked later, in enqueue.
  if (source.device == nullptr || source.device != target.device || target.texture == nullptr ||
      target.pixels == nullptr) {
    impl.status.set("Invalid FSR1 composition inputs");
    return {};
  }
  // A frame the HUD restoration refuses fails before anything is recorded.
  if (!temporal_size_within(target.width, target.height, kTemporalHudMaxPixels)) {
    impl.status.set("Invalid temporal HUD inputs");
    return {};
  }
  auto* upscaled = static_cast<SDL_GPUTexture*>(
      enqueue(source.device, command_buffer, source.texture, {source.width, source.height},
              {target.width, target.height}, sharpness, false));
  // enqueue has already put the reason into the status.
  if (upscaled == nullptr) return {};
  void* restored =
      impl.inputs.restore_hud(source.device, command_buffer, target.texture, upscaled,
                              target.pixels, target.width, target.height, false, true, false);
  if (restored == nullptr) {
    // The restoration helper keeps a status of its own, so its message is copied to where this
    // object's callers look.
    impl.status.set(impl.inputs.status());
    return {};
  }
  if (world_output != nullptr) {
    SDL_GPUTexture* kept = nullptr;
    // Making the world texture can throw; run turns that into a status message and false, and the
    // caller's pointer stays null.
    if (!impl.status.run([&] {
          kept = impl.keep_world(static_cast<SDL_GPUCommandBuffer*>(command_buffer), upscaled);
          return true;
        })) {
      return {};
    }
    *world_output = kept;
  }
  // Starting from target keeps its full-size dimensions and buffers; the texture alone is
  // replaced.
  GpuCompositeOutput result = target;
  result.texture = static_cast<SDL_GPUTexture*>(restored);
  return result;
}

void* GpuFsr1::enqueue(void* device, void* command_buffer, void* source_texture,
                       Fsr1Extent source_size, Fsr1Extent output_size, float sharpness,
                       bool linear_source) {
  Impl& impl = *impl_;
  SDL_GPUTexture* result = nullptr;
  impl.status.run([&] {
    // Checked before initialise, so a bad call does not bind a device. The throw ends in run, and
    // result stays null.
    if (!std::isfinite(sharpness) || device == nullptr || command_buffer == nullptr ||
        source_texture == nullptr || !fsr1_sizes_valid(source_size, output_size)) {
      throw std::runtime_error("Invalid FSR1 input");
    }
    impl.initialise(static_cast<SDL_GPUDevice*>(device));
    result = impl.upscale(static_cast<SDL_GPUCommandBuffer*>(command_buffer),
                          static_cast<SDL_GPUTexture*>(source_texture), source_size, output_size,
                          sharpness, linear_source);
    return true;
  });
  return result;
}

const std::string& GpuFsr1::status() const {
  return impl_->status.text();
}

// Invalidates the pointer handed out by enqueue_composite; the next request for the world makes a
// new texture.
void GpuFsr1::release_world_output() {
  Impl& impl = *impl_;
  if (impl.device() != nullptr) release_texture(impl.device(), impl.world_output);
  impl.world_output = nullptr;
}

// The HUD helper holds a device separately from the binding, so both are released. Impl itself
// stays, and a later enqueue can bind another device.
void GpuFsr1::release_device() {
  impl_->inputs.release_device();
  impl_->binding.release();
}

}  // namespace zorvane::render
