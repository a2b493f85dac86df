/*
 * Records a compute pass in a fixed order. The limits are checked before the command buffer is
 * touched; then the uniforms are pushed, the pass begins with its written bindings, and the
 * pipeline, read-only bindings, dispatch and end follow. The creation helpers turn a null handle
 * into an exception, so a caller never receives null, and it owns what it gets.
 */
#include "render/gpu/effects/image_pass.h"

#include <array>
#include <stdexcept>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/effects/effect_pass.h"

namespace zorvane::render {

namespace {

// SDL takes at most eight written textures and eight written buffers per pass; ours use three.
constexpr size_t kMaxWrittenBindings = 8;

}  // namespace

void record_image_pass(SDL_GPUCommandBuffer* commands, SDL_GPUComputePipeline* pipeline,
                       std::span<const uint8_t> uniform_block, const ImagePassBindings& bindings,
                       uint32_t width, uint32_t height) {
  // The arrays below hold eight entries and their copy loops have no bound of their own, so larger
  // spans must be refused here.
  if (bindings.written_textures.size() > kMaxWrittenBindings ||
      bindings.written_buffers.size() > kMaxWrittenBindings) {
    throw std::invalid_argument("image pass writes more than eight textures or buffers");
  }
  // Counted before anything is recorded, so an image too large for a dispatch throws with the
  // command buffer untouched. 1920 x 1080 gives 240 x 135 groups.
  const ImageGroups groups = image_groups(width, height);
  std::array<SDL_GPUStorageTextureReadWriteBinding, kMaxWrittenBindings> textures{};
  for (size_t k = 0; k < bindings.written_textures.size(); ++k) {
    textures[k].texture = bindings.written_textures[k];
    // Cycling lets SDL swap in other backing memory when the texture is in use, which loses the
    // old texels, so it suits only a pass that rewrites the whole texture.
    textures[k].cycle = bindings.cycle_written_textures;
  }
  std::array<SDL_GPUStorageBufferReadWriteBinding, kMaxWrittenBindings> buffers{};
  for (size_t k = 0; k < bindings.written_buffers.size(); ++k)
    buffers[k].buffer = bindings.written_buffers[k];

  SDL_PushGPUComputeUniformData(commands, 0, uniform_block.data(),
                                static_cast<uint32_t>(uniform_block.size()));
  // SDL takes written resources when the pass begins; only read-only ones can be bound afterwards.
  SDL_GPUComputePass* pass = begin_effect_pass(
      commands, textures.data(), static_cast<uint32_t>(bindings.written_textures.size()),
      buffers.data(), static_cast<uint32_t>(bindings.written_buffers.size()));
  SDL_BindGPUComputePipeline(pass, pipeline);
  if (!bindings.samplers.empty()) {
    SDL_BindGPUComputeSamplers(pass, 0, bindings.samplers.data(),
                               static_cast<uint32_t>(bindings.samplers.size()));
  }
  if (!bindings.read_textures.empty()) {
    SDL_BindGPUComputeStorageTextures(pass, 0, bindings.read_textures.data(),
                                      static_cast<uint32_t>(bindings.read_textures.size()));
  }
  if (!bindings.read_buffers.empty()) {
    SDL_BindGPUComputeStorageBuffers(pass, 0, bindings.read_buffers.data(),
                                     static_cast<uint32_t>(bindings.read_buffers.size()));
  }
  SDL_DispatchGPUCompute(pass, groups.x, groups.y, 1);
  SDL_EndGPUComputePass(pass);
}

SDL_GPUTexture* make_image_texture(SDL_GPUDevice* device, SDL_GPUTextureFormat format,
                                   uint32_t width, uint32_t height,
                                   SDL_GPUTextureUsageFlags usage) {
  SDL_GPUTexture* texture = create_2d_texture(device, format, usage, width, height);
  require(texture != nullptr);
  return texture;
}

SDL_GPUSampler* make_linear_clamp_sampler(SDL_GPUDevice* device) {
  SDL_GPUSamplerCreateInfo info{};
  info.min_filter = SDL_GPU_FILTER_LINEAR;
  info.mag_filter = SDL_GPU_FILTER_LINEAR;
  info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
  info.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
  info.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
  info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
  SDL_GPUSampler* sampler = SDL_CreateGPUSampler(device, &info);
  require(sampler != nullptr);
  return sampler;
}

// Taking the handle by reference lets it be nulled, so a second call does nothing.
void release_sampler(SDL_GPUDevice* device, SDL_GPUSampler*& sampler) {
  if (sampler != nullptr) SDL_ReleaseGPUSampler(device, sampler);
  sampler = nullptr;
}

}  // namespace zorvane::render
