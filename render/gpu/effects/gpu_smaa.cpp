/*
 * Records SMAA's three stages as dispatches of one compute pipeline, steered by a stage number.
 * enqueue checks its arguments and replaces the Impl when the device changes or setup never
 * finished, then goes through initialise if needed, check_alias, resize and encode, in that order.
 * The pipeline, sampler and two lookup textures are made once per device, while the three frame
 * textures are remade when the size changes. Each stage samples what the one before it wrote, and
 * the last stage's texture is the result.
 */
#include "render/gpu/effects/gpu_smaa.h"

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/effects/effect_pass.h"
#include "render/gpu/effects/smaa_tables.h"
#include "shaders/effects/smaa_shader.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kSmaaMaxSide = 8192;
constexpr uint32_t kSmaaTableUploadBytes = smaa_tables::kAreaBytes + smaa_tables::kSearchBytes;
static_assert(kSmaaTableUploadBytes == 180'224);

// The uniform block of the three stages (std140).
struct SmaaSettings {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stage = 0;
  uint32_t quality = 0;
  uint32_t packed_tags = 0;
  uint32_t pad[3] = {};
};
// Five uint32_t fill 20 bytes and std140 rounds the block up to 32, hence three words of padding.
// packed_tags opens the second 16-byte row.
static_assert(sizeof(SmaaSettings) == 32 && offsetof(SmaaSettings, packed_tags) == 16);

// Each frame texture is written by one stage and sampled afterwards, by a later stage or by the
// caller.
constexpr SDL_GPUTextureUsageFlags kSmaaFrameUsage = SDL_GPU_TEXTUREUSAGE_SAMPLER |
                                                     SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
                                                     SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE;

SDL_GPUTexture* make_smaa_texture(SDL_GPUDevice* device, SDL_GPUTextureFormat format,
                                  SDL_GPUTextureUsageFlags usage, uint32_t width, uint32_t height) {
  SDL_GPUTexture* texture = create_2d_texture(device, format, usage, width, height);
  require(texture != nullptr);
  return texture;
}

// A transfer buffer released however the upload ends.
struct SmaaStaging {
  SDL_GPUDevice* device;
  SDL_GPUTransferBuffer* buffer = nullptr;
  ~SmaaStaging() {
    if (buffer != nullptr) SDL_ReleaseGPUTransferBuffer(device, buffer);
  }
};

}  // namespace

struct GpuSmaa::Impl {
  GpuStatus status;
  SDL_GPUComputePipeline* pipeline = nullptr;
  SDL_GPUSampler* sampler = nullptr;
  SDL_GPUTexture* area = nullptr;
  SDL_GPUTexture* search = nullptr;
  SDL_GPUTexture* edges = nullptr;
  SDL_GPUTexture* weights = nullptr;
  SDL_GPUTexture* output = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  bool initialised = false;
  DeviceBinding binding{[this](SDL_GPUDevice* device) { release_objects(device); }};

  Impl() { status.set("SMAA not initialized"); }
  ~Impl() { binding.release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  SDL_GPUDevice* device() const { return binding.device(); }

  // With initialised false the next enqueue builds a new Impl, and a size of 0 x 0 equals no
  // accepted request, so resize cannot mistake the released textures for usable ones.
  void release_objects(SDL_GPUDevice* bound) {
    release_compute_pipeline(bound, pipeline);
    if (sampler != nullptr) SDL_ReleaseGPUSampler(bound, sampler);
    sampler = nullptr;
    for (SDL_GPUTexture** texture : {&area, &search, &edges, &weights, &output})
      release_texture(bound, *texture);
    width = 0;
    height = 0;
    initialised = false;
  }

  // Runs on a fresh Impl, since enqueue replaces one whose setup failed, so nothing made here
  // overwrites a live handle. That depends on initialised being set last.
  void initialise(SDL_GPUDevice* target) {
    binding.bind(target);
    pipeline = make_compute_pipeline(target, smaa_shader::blobs(), "smaa",
                                     "SMAA requires compute shaders");
    // One sampler serves all five textures. SMAA fetches between texels to get a weighted mix of
    // neighbours from one read, which takes linear filtering; clamping repeats the border texel
    // for reads past the edge.
    SDL_GPUSamplerCreateInfo sampler_info{};
    sampler_info.min_filter = SDL_GPU_FILTER_LINEAR;
    sampler_info.mag_filter = SDL_GPU_FILTER_LINEAR;
    sampler_info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
    sampler_info.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    sampler_info.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    sampler_info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    sampler = SDL_CreateGPUSampler(target, &sampler_info);
    require(sampler != nullptr);
    area = make_smaa_texture(target, SDL_GPU_TEXTUREFORMAT_R8G8_UNORM, SDL_GPU_TEXTUREUSAGE_SAMPLER,
                             smaa_tables::kAreaWidth, smaa_tables::kAreaHeight);
    search = make_smaa_texture(target, SDL_GPU_TEXTUREFORMAT_R8_UNORM, SDL_GPU_TEXTUREUSAGE_SAMPLER,
                               smaa_tables::kSearchWidth, smaa_tables::kSearchHeight);
    upload_tables();
    initialised = true;
  }

  // The tables go up once per device, on a command buffer of their own.
  void upload_tables() {
    // Declared ahead of the steps that can fail, so the buffer is released on each way out. After
    // the submit SDL keeps its memory until the copy has run.
    SmaaStaging staging{device()};
    const SDL_GPUTransferBufferCreateInfo info{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD,
                                               kSmaaTableUploadBytes, 0};
    staging.buffer = SDL_CreateGPUTransferBuffer(device(), &info);
    require(staging.buffer != nullptr);
    auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device(), staging.buffer, false));
    require(mapped != nullptr);
    // The area table starts at byte 0 and the search table at kAreaBytes; the two uploads below
    // must use the same offsets.
    std::memcpy(mapped, smaa_tables::area().data(), smaa_tables::kAreaBytes);
    std::memcpy(mapped + smaa_tables::kAreaBytes, smaa_tables::search().data(),
                smaa_tables::kSearchBytes);
    SDL_UnmapGPUTransferBuffer(device(), staging.buffer);
    OwnedCommandBuffer commands(device());
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands.get());
    require(copy != nullptr);
    upload_whole_texture(copy, staging.buffer, 0, area, smaa_tables::kAreaWidth,
                         smaa_tables::kAreaHeight);
    upload_whole_texture(copy, staging.buffer, smaa_tables::kAreaBytes, search,
                         smaa_tables::kSearchWidth, smaa_tables::kSearchHeight);
    SDL_EndGPUCopyPass(copy);
    // Submitted while the caller's command buffer is still being recorded, so the tables are
    // copied before the stages that sample them run.
    commands.submit();
  }

  void resize(uint32_t new_width, uint32_t new_height) {
    if (new_width == width && new_height == height) return;
    // A failure in the loop leaves the size at 0 x 0, which no valid request equals, so the next
    // call remakes all three textures instead of using an incomplete set.
    width = 0;
    height = 0;
    for (SDL_GPUTexture** texture : {&edges, &weights, &output}) {
      release_texture(device(), *texture);
      *texture = make_smaa_texture(device(), SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, kSmaaFrameUsage,
                                   new_width, new_height);
    }
    width = new_width;
    height = new_height;
  }

  // Has to run before resize, which may release these three textures: a handle to the old output
  // would then match none of the new ones and be sampled after its release. input is non-null
  // here, so textures not yet made cannot match.
  void check_alias(const SDL_GPUTexture* input) const {
    if (input == edges || input == weights || input == output)
      throw std::runtime_error("Aliased SMAA input");
  }

  SDL_GPUTexture* encode(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* input, SDL_GPUBuffer* tags,
                         uint32_t quality, bool packed_tags) {
    const ImageGroups groups = image_groups(width, height);
    struct Stage {
      std::array<SDL_GPUTexture*, 5> sampled;  // colour, edges, weights, area, search
      SDL_GPUTexture* written;
    };
    // All five sampler slots are filled in each stage, but a stage must not sample the texture it
    // writes or one this call has yet to produce. input takes those slots: edges and weights in
    // stage 0, weights in stage 1.
    const std::array<Stage, 3> stages{{
        {{input, input, input, area, search}, edges},
        {{input, edges, input, area, search}, weights},
        {{input, edges, weights, area, search}, output},
    }};
    for (uint32_t stage = 0; stage < stages.size(); ++stage) {
      const SmaaSettings settings{.width = width,
                                  .height = height,
                                  .stage = stage,
                                  .quality = quality,
                                  .packed_tags = packed_tags ? 1u : 0u};
      // Pushed again for each dispatch, because the stage field is what tells the shared shader
      // which work to do.
      SDL_PushGPUComputeUniformData(commands, 0, &settings, sizeof(settings));
      // cycle stays false, so a new call of the same size overwrites the same textures, including
      // the result returned before.
      SDL_GPUStorageTextureReadWriteBinding written{};
      written.texture = stages[stage].written;
      SDL_GPUComputePass* pass = begin_effect_pass(commands, &written, 1, nullptr, 0);
      SDL_BindGPUComputePipeline(pass, pipeline);
      std::array<SDL_GPUTextureSamplerBinding, 5> sampled{};
      for (size_t k = 0; k < sampled.size(); ++k) sampled[k] = {stages[stage].sampled[k], sampler};
      SDL_BindGPUComputeSamplers(pass, 0, sampled.data(), static_cast<uint32_t>(sampled.size()));
      SDL_BindGPUComputeStorageBuffers(pass, 0, &tags, 1);
      SDL_DispatchGPUCompute(pass, groups.x, groups.y, 1);
      SDL_EndGPUComputePass(pass);
    }
    status.set("SMAA three passes encoded");
    return output;
  }
};

GpuSmaa::GpuSmaa() : impl_(std::make_unique<Impl>()) {}

GpuSmaa::~GpuSmaa() = default;

void* GpuSmaa::enqueue(void* device, void* command_buffer, void* input, void* tags, uint32_t width,
                       uint32_t height, uint32_t quality, bool packed_tags) {
  SDL_GPUTexture* result = nullptr;
  // Refused input changes nothing but the status, so the textures of an earlier call survive.
  // Sides of 1 and 8192 are accepted, 0 and 8193 are not.
  const bool valid = quality >= 1 && quality <= 3 && width >= 1 && width <= kSmaaMaxSide &&
                     height >= 1 && height <= kSmaaMaxSide && device != nullptr &&
                     command_buffer != nullptr && input != nullptr && tags != nullptr;
  if (!valid) {
    impl_->status.set("Invalid SMAA inputs");
    return nullptr;
  }
  auto* gpu = static_cast<SDL_GPUDevice*>(device);
  if (impl_->device() != gpu || !impl_->initialised) {
    impl_.reset();  // the old device's objects go first
    impl_ = std::make_unique<Impl>();
  }
  // Taken after the swap above, since a reference to the old Impl would dangle.
  Impl& impl = *impl_;
  impl.status.run([&] {
    auto* texture = static_cast<SDL_GPUTexture*>(input);
    if (!impl.initialised) impl.initialise(gpu);
    impl.check_alias(texture);
    impl.resize(width, height);
    result = impl.encode(static_cast<SDL_GPUCommandBuffer*>(command_buffer), texture,
                         static_cast<SDL_GPUBuffer*>(tags), quality, packed_tags);
    return true;
  });
  return result;
}

void GpuSmaa::release_device() {
  // The new Impl has to follow at once, as enqueue and status dereference impl_ without a null
  // check.
  impl_.reset();
  impl_ = std::make_unique<Impl>();
}

const std::string& GpuSmaa::status() const {
  // The text belongs to the current Impl, so the reference ends when enqueue or release_device
  // replaces that Impl.
  return impl_->status.text();
}

}  // namespace zorvane::render
