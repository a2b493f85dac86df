/*
 * Records a motion blur over several instants as compute dispatches in the caller's command
 * buffer. enqueue checks the arguments, derives the particle block, binds the source's device and
 * calls blur, which either hands back the source texture or records work. For recording, blur gets
 * a pipeline, fits the buffers and output texture to the frame, pushes the particle uniforms and
 * lets record loop over instants and stages. The instants share the same buffers and texture, so
 * the order of the dispatches carries the result forward. The state lives in one Impl, which is
 * replaced when the device changes.
 */
#include "render/gpu/effects/gpu_motion_blur.h"

#include <SDL3/SDL_gpu.h>

#include <cmath>
#include <optional>
#include <stdexcept>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/effects/effect_pass.h"
#include "render/gpu/effects/motion_blur_particles.h"
#include "render/motion/motion_blur.h"
#include "shaders/effects/motion_blur_resident_shader.h"
#include "shaders/effects/motion_blur_shader.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kMaxBlurSide = 16384;
// At 16 bytes a pixel this gives 4,294,967,280 bytes, which still fits in 32 bits; one pixel more
// would be 2^32. A 16384x16384 frame has exactly that one pixel more and is refused, although each
// side is allowed.
constexpr uint64_t kMaxBlurPixels = 268'435'455;
// An interval of exactly 0.25 still blurs; a longer one counts as nothing to blur.
constexpr double kLongestBlurInterval = 0.25;
constexpr SDL_GPUBufferUsageFlags kBlurBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
// The stages of one instant: 0 (first instant only) clears, 1 marks, 2 splats, 3 resolves.
constexpr uint32_t kResolveStage = 3;

// The finite tests catch infinity, which would pass a plain >= 0. An interval, shutter or radius
// of 0 is valid here and is handled as identity later.
bool settings_valid(const MotionBlurSettings& s) {
  return std::isfinite(s.interval) && s.interval >= 0 && std::isfinite(s.shutter) &&
         s.shutter >= 0 && std::isfinite(s.radius) && s.radius >= 0 &&
         s.radius <= kMaxMotionBlurRadius && std::isfinite(s.depth_tolerance) &&
         s.depth_tolerance >= 0 && s.samples >= 1 && s.samples <= kMaxMotionBlurSamples;
}

// Each component may lie from -1 to 1, ends included.
bool jitter_valid(const std::array<float, 2>& jitter) {
  for (const float j : jitter) {
    if (!std::isfinite(j) || std::abs(j) > 1) return false;
  }
  return true;
}

// True when the blur would change nothing or has no usable history. An interval of 0 lands here
// too, which keeps blur from dividing by it. One sample is identity because its only instant is
// time 0.
bool identity_blur(const MotionBlurSettings& s, bool history_valid) {
  return !history_valid || s.bypass || s.interval == 0 || s.interval > kLongestBlurInterval ||
         s.shutter == 0 || s.radius == 0 || s.samples == 1;
}

}  // namespace

// Holds what survives between calls: pipelines independent of the frame size, and buffers and a
// texture that follow it. The callback captures this, so the object cannot be copied.
struct GpuMotionBlur::Impl {
  std::array<SDL_GPUComputePipeline*, 2> pipelines{};  // uniform particles, resident particles
  // Takes 8 bytes a pixel, or 16 when particles are drawn; the other two buffers take 16 in both
  // cases.
  GpuBufferView nearest;
  GpuBufferView sums;
  GpuBufferView integral;
  SDL_GPUTexture* output = nullptr;
  // Size the frame objects were made for, 0 when there are none.
  uint32_t width = 0;
  uint32_t height = 0;
  bool particles = false;  // the nearest buffer holds the particle masks
  // Reset at the start of enqueue, so it covers one call.
  uint32_t dispatch_count = 0;
  GpuStatus status;
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("GPU motion blur not initialized"); }
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  void release_objects(SDL_GPUDevice* bound) {
    for (SDL_GPUComputePipeline*& pipeline : pipelines) release_compute_pipeline(bound, pipeline);
    release_frame_objects(bound);
  }

  // Everything but the pipelines: what follows the frame's size.
  void release_frame_objects(SDL_GPUDevice* bound) {
    release_buffer(bound, nearest);
    release_buffer(bound, sums);
    release_buffer(bound, integral);
    release_texture(bound, output);
    width = 0;
    height = 0;
  }

  // Each variant is built when first asked for and kept in its slot. If the build throws, the slot
  // stays null and the next call tries again.
  SDL_GPUComputePipeline* pipeline(bool resident) {
    SDL_GPUComputePipeline*& slot = pipelines[resident ? 1 : 0];
    if (slot == nullptr) {
      slot = resident
                 ? make_compute_pipeline(device(), motion_blur_resident_shader::blobs(),
                                         "motion_blur_resident", "No motion blur shader format")
                 : make_compute_pipeline(device(), motion_blur_shader::blobs(), "motion_blur",
                                         "No motion blur shader format");
    }
    return slot;
  }

  void resize(uint32_t new_width, uint32_t new_height, bool with_particles) {
    // Widened before multiplying, so the product cannot wrap at 32 bits.
    const uint64_t pixels = uint64_t{new_width} * new_height;
    // Byte sizes are worked out before anything is released, so a size refused here leaves the
    // present objects alone. 1920x1080 has 2,073,600 pixels: 16,588,800 bytes without particles,
    // 33,177,600 with them.
    const uint32_t nearest_bytes =
        storage_binding_bytes(pixels, with_particles ? 16 : 8, "Motion blur nearest buffer");
    const uint32_t pixel_bytes = storage_binding_bytes(pixels, 16, "Motion blur sums");
    // An earlier resize may have failed halfway, so the objects are tested as well as the size.
    const bool complete = output != nullptr && nearest && sums && integral;
    if (complete && new_width == width && new_height == height) {
      // At an unchanged size only the nearest buffer depends on particles. It is replaced in both
      // directions, and the new one is made first so that a failure keeps the old one.
      if (with_particles != particles) {
        GpuBufferView grown;
        grow_buffer(device(), grown, nearest_bytes, kBlurBufferUsage);
        release_buffer(device(), nearest);
        nearest = grown;
        particles = with_particles;
      }
      return;
    }
    // Unlike the swap above, the old set goes before the new one is made, so two frame sizes are
    // not held at once. A failure after this leaves the size at 0 and the next call starts over.
    release_frame_objects(device());
    output =
        create_2d_texture(device(), SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
                          SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
                              SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE,
                          new_width, new_height);
    require(output != nullptr);
    grow_buffer(device(), nearest, nearest_bytes, kBlurBufferUsage);
    grow_buffer(device(), sums, pixel_bytes, kBlurBufferUsage);
    grow_buffer(device(), integral, pixel_bytes, kBlurBufferUsage);
    // Recorded last, once every object exists.
    width = new_width;
    height = new_height;
    particles = with_particles;
  }

  bool blur(SDL_GPUCommandBuffer* commands, const GpuCompositeOutput& source,
            const GpuCompositeOutput& underlay, const MotionBlurSettings& settings,
            bool history_valid, void*& out, const std::array<float, 2>& jitter,
            const std::optional<MotionBlurParticleBlock>& particle_block, SDL_GPUBuffer* resident) {
    const bool identity = identity_blur(settings, history_valid);
    // Particles still have to be drawn when the frame itself does not blur, so that case goes on
    // with one sample and a ratio of 0.
    if (identity && !particle_block) {
      out = source.texture;
      status.set("GPU motion blur: identity bypass");
      return true;
    }
    // The pixels buffer is needed in both cases; depth and motion are required only when something
    // really blurs.
    const bool guides =
        source.pixels != nullptr &&
        (identity || (source.geometry_depth != nullptr && source.motion != nullptr));
    // The underlay is read in the same passes that write output, so it must be another texture. It
    // must also match the source's size and device.
    const bool underlay_fits = underlay.texture != nullptr && underlay.texture != output &&
                               underlay.device == source.device && underlay.width == source.width &&
                               underlay.height == source.height;
    if (!guides || !underlay_fits)
      throw std::runtime_error("Missing GPU motion blur guides or underlay");
    // Share of the frame interval during which the shutter is open: 0.01 over 0.02 gives 0.5. A
    // huge shutter over a tiny interval can leave the float range, which the next test refuses.
    const float ratio = identity ? 0.0f : static_cast<float>(settings.shutter / settings.interval);
    if (!identity && !std::isfinite(ratio))
      throw std::runtime_error("Motion blur shutter exceeds float range");

    SDL_GPUComputePipeline* const compute = pipeline(resident != nullptr);
    resize(source.width, source.height, particle_block.has_value());
    const ImageGroups groups = image_groups(source.width, source.height);
    // Once per call; without particles an empty block (count 0).
    const MotionBlurParticleBlock particle_uniforms =
        particle_block.value_or(MotionBlurParticleBlock{});
    // Data pushed to a uniform slot stays in force for later dispatches of the command buffer, so
    // slot 1 serves the whole loop while record pushes slot 0 again for each stage.
    SDL_PushGPUComputeUniformData(commands, 1, &particle_uniforms, sizeof(particle_uniforms));
    record(commands, compute, source, underlay, settings, history_valid, jitter, ratio,
           identity ? 1 : settings.samples, resident, groups);
    out = output;
    status.set(std::string("GPU motion blur: ") + SDL_GetGPUDeviceDriver(device()));
    return true;
  }

  // Records one compute pass per stage and instant, with the same bindings throughout; only the
  // uniform block differs between them.
  void record(SDL_GPUCommandBuffer* commands, SDL_GPUComputePipeline* compute,
              const GpuCompositeOutput& source, const GpuCompositeOutput& underlay,
              const MotionBlurSettings& settings, bool history_valid,
              const std::array<float, 2>& jitter, float ratio, uint32_t samples,
              SDL_GPUBuffer* resident, const ImageGroups& groups) {
    // Every declared slot needs a buffer, so the depth slot falls back to surfaces and then to
    // pixels. The flags in history_valid tell the shader which one it got.
    SDL_GPUBuffer* const depth = source.geometry_depth != nullptr ? source.geometry_depth
                                 : source.surfaces != nullptr     ? source.surfaces
                                                                  : source.pixels;
    // The fallback is reached only in the identity case, since blur insists on motion otherwise.
    SDL_GPUBuffer* const motion = source.motion != nullptr ? source.motion : source.pixels;
    const std::array<SDL_GPUBuffer*, 4> reads{source.pixels, depth, motion, resident};
    const std::array<SDL_GPUTexture*, 2> textures{source.texture, underlay.texture};
    // The empty initialisers leave cycling off here and for the buffers below. Later passes must
    // find what earlier ones wrote, and cycling could give them fresh storage instead.
    SDL_GPUStorageTextureReadWriteBinding written_texture{};
    written_texture.texture = output;
    std::array<SDL_GPUStorageBufferReadWriteBinding, 3> written{};
    written[0].buffer = nearest.buffer;
    written[1].buffer = sums.buffer;
    written[2].buffer = integral.buffer;

    MotionBlurStageBlock block{.width = source.width,
                               .height = source.height,
                               .sample_count = samples,
                               .guide_jitter = jitter,
                               .shutter = ratio,
                               .radius = settings.radius,
                               .depth_tolerance = settings.depth_tolerance};
    // Bit 0 is valid history, bit 1 that some depth source is bound, bit 2 that it is the surfaces
    // buffer. Valid history with geometry depth gives 3; surfaces alone without history give 6.
    block.history_valid =
        (history_valid ? 1u : 0u) |
        (source.geometry_depth != nullptr || source.surfaces != nullptr ? 2u : 0u) |
        (source.geometry_depth == nullptr && source.surfaces != nullptr ? 4u : 0u);
    for (uint32_t j = 0; j < samples; ++j) {
      block.sample_index = j;
      // Spreads the instants evenly over -0.5 to 0.5: five samples give -0.5, -0.25, 0, 0.25 and
      // 0.5. One sample is set apart because it would divide 0 by 0.
      block.time = samples == 1 ? 0.0f : static_cast<float>(j) / (samples - 1) - 0.5f;
      // Clearing belongs to the first instant alone; repeating it would drop what earlier instants
      // accumulated. n samples thus take 3n + 1 dispatches, 16 for five.
      for (uint32_t stage = j == 0 ? 0 : 1; stage <= kResolveStage; ++stage) {
        block.stage = stage;
        SDL_PushGPUComputeUniformData(commands, 0, &block, sizeof(block));
        // Each stage gets its own pass, because SDL does not synchronise the writes of one
        // dispatch with the reads of another inside the same pass.
        SDL_GPUComputePass* pass = begin_effect_pass(commands, &written_texture, 1, written.data(),
                                                     static_cast<uint32_t>(written.size()));
        SDL_BindGPUComputePipeline(pass, compute);
        SDL_BindGPUComputeStorageTextures(pass, 0, textures.data(), 2);
        // The fourth buffer is counted only for the resident pipeline; otherwise its entry is null
        // and stays unbound.
        SDL_BindGPUComputeStorageBuffers(pass, 0, reads.data(), resident != nullptr ? 4 : 3);
        SDL_DispatchGPUCompute(pass, groups.x, groups.y, 1);
        SDL_EndGPUComputePass(pass);
        ++dispatch_count;
      }
    }
  }
};

GpuMotionBlur::GpuMotionBlur() : impl_(std::make_unique<Impl>()) {}

GpuMotionBlur::~GpuMotionBlur() = default;

bool GpuMotionBlur::enqueue(void* command_buffer, const GpuCompositeOutput& source,
                            const GpuCompositeOutput& underlay, const MotionBlurSettings& settings,
                            bool history_valid, void*& output, const std::array<float, 2>& jitter,
                            const SceneFxFrame* scene_fx, float particle_scale,
                            void* resident_particles) {
  output = nullptr;
  // release_device leaves no Impl, so a later call starts with a fresh one.
  if (impl_ == nullptr) impl_ = std::make_unique<Impl>();
  // Zeroed before the checks, so a refused or bypassed call reports 0 passes.
  impl_->dispatch_count = 0;
  std::optional<MotionBlurParticleBlock> particle_block;
  const bool checked = impl_->status.run([&] {
    // The resident buffer wins when both particle sources are given; the scene frame then
    // contributes just the fact that it is present.
    if (resident_particles != nullptr) {
      particle_block = resident_particle_block(scene_fx != nullptr, particle_scale, settings);
    } else if (scene_fx != nullptr) {
      particle_block = frame_particle_block(*scene_fx, particle_scale, settings);
    }
    const uint64_t pixels = uint64_t{source.width} * source.height;
    const bool valid =
        jitter_valid(jitter) && command_buffer != nullptr && source.device != nullptr &&
        source.texture != nullptr && source.texture != impl_->output && source.width >= 1 &&
        source.width <= kMaxBlurSide && source.height >= 1 && source.height <= kMaxBlurSide &&
        pixels <= kMaxBlurPixels && settings_valid(settings);
    if (!valid) throw std::runtime_error("Invalid GPU motion blur inputs");
    return true;
  });
  // Bad inputs stop here, before the device comparison, so they cannot cost the objects already
  // built.
  if (!checked) return false;
  // A new device is accepted by discarding the whole state, which also ends the life of an output
  // texture returned earlier.
  if (impl_->device() != nullptr && impl_->device() != source.device) {
    impl_.reset();  // the old device's objects go first
    impl_ = std::make_unique<Impl>();
  }
  // Taken only now, since the lines above may have replaced the object.
  Impl& impl = *impl_;
  impl.binding.bind(source.device);
  // A local result keeps the caller's output null unless the whole call succeeds.
  void* result = nullptr;
  const bool done = impl.status.run([&] {
    return impl.blur(static_cast<SDL_GPUCommandBuffer*>(command_buffer), source, underlay, settings,
                     history_valid, result, jitter, particle_block,
                     static_cast<SDL_GPUBuffer*>(resident_particles));
  });
  if (done) output = result;
  return done;
}

uint32_t GpuMotionBlur::dispatch_count() const {
  return impl_ == nullptr ? 0 : impl_->dispatch_count;
}

// Destroying Impl runs its destructor, which releases the GPU objects through the binding.
void GpuMotionBlur::release_device() {
  impl_.reset();
}

const std::string& GpuMotionBlur::status() const {
  // With no Impl there is no status object to refer to, so the returned reference needs a string
  // that outlives the call.
  static const std::string kReleased = "GPU motion blur released";
  return impl_ == nullptr ? kReleased : impl_->status.text();
}

}  // namespace zorvane::render
