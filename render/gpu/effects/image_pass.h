// One compute pass over an image, as the temporal passes and FSR1 record it: push the uniform
// block, bind what the pass reads and writes, dispatch 8 x 8 work groups over width x height
// pixels. Written textures and buffers are bound without cycling unless asked, since a pass may
// write only part of a texture whose other texels a later pass of the frame still reads. Also the
// working textures and the linear sampler every effect pass makes.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <span>

namespace zorvane::render {

struct ImagePassBindings {
  std::span<const SDL_GPUTextureSamplerBinding> samplers = {};
  std::span<SDL_GPUTexture* const> read_textures = {};  // read-only storage textures
  std::span<SDL_GPUBuffer* const> read_buffers = {};    // read-only storage buffers
  std::span<SDL_GPUTexture* const> written_textures = {};
  std::span<SDL_GPUBuffer* const> written_buffers = {};
  bool cycle_written_textures = false;
};

// Records the pass into `commands`. Throws std::runtime_error with SDL's error text when the
// pass cannot begin, std::invalid_argument when the image needs more work groups than a
// dispatch holds.
void record_image_pass(SDL_GPUCommandBuffer* commands, SDL_GPUComputePipeline* pipeline,
                       std::span<const uint8_t> uniform_block, const ImagePassBindings& bindings,
                       uint32_t width, uint32_t height);

template <typename Block>
std::span<const uint8_t> uniform_bytes(const Block& block) {
  return {reinterpret_cast<const uint8_t*>(&block), sizeof(Block)};
}

// The usage of every working texture of these passes: sampled, read and written by compute.
inline constexpr SDL_GPUTextureUsageFlags kImagePassTextureUsage =
    SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
    SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE;

// A 2D working texture of one level and layer; throws std::runtime_error with SDL's error text.
SDL_GPUTexture* make_image_texture(SDL_GPUDevice* device, SDL_GPUTextureFormat format,
                                   uint32_t width, uint32_t height,
                                   SDL_GPUTextureUsageFlags usage = kImagePassTextureUsage);

// A sampler filtering linearly (nearest mip level), clamped to the edge on every axis; throws
// std::runtime_error with SDL's error text.
SDL_GPUSampler* make_linear_clamp_sampler(SDL_GPUDevice* device);
// Releases `sampler` (when any) and forgets it.
void release_sampler(SDL_GPUDevice* device, SDL_GPUSampler*& sampler);

}  // namespace zorvane::render
