/*
 * Creates GPU buffers and textures filled with a benchmark's data, and paints the test picture.
 * Both creators record the new object for the destructor and then share one upload path, which
 * copies through a staging buffer and waits for the device. The contents are therefore in place
 * before a benchmark's first pass is recorded.
 */
#include "bench/gpu/bench_gpu_objects.h"

#include <array>
#include <cstring>
#include <random>

#include "render/gpu/device/gpu_textures.h"

namespace zorvane::bench {

// The device is borrowed and must outlive this object; pointers handed out by buffer() and
// texture() end here.
BenchObjects::~BenchObjects() {
  for (SDL_GPUBuffer* buffer : buffers_) SDL_ReleaseGPUBuffer(device_, buffer);
  for (SDL_GPUTexture* texture : textures_) SDL_ReleaseGPUTexture(device_, texture);
}

SDL_GPUBuffer* BenchObjects::buffer(const void* bytes, uint32_t size) {
  const SDL_GPUBufferCreateInfo info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, size, 0};
  SDL_GPUBuffer* buffer = SDL_CreateGPUBuffer(device_, &info);
  if (buffer == nullptr) throw std::runtime_error(SDL_GetError());
  // Recorded before the upload, so the destructor still releases the buffer if the upload throws.
  buffers_.push_back(buffer);
  upload(bytes, size, buffer, nullptr, 0, 0);
  return buffer;
}

SDL_GPUTexture* BenchObjects::texture(const std::vector<uint8_t>& rgba, uint32_t width,
                                      uint32_t height) {
  SDL_GPUTexture* texture = render::create_2d_texture(
      device_, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
      SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ, width, height);
  if (texture == nullptr) throw std::runtime_error(SDL_GetError());
  textures_.push_back(texture);
  upload(rgba.data(), static_cast<uint32_t>(rgba.size()), nullptr, texture, width, height);
  return texture;
}

// Callers pass either a buffer or a texture and null for the other; width and height count only
// for a texture.
void BenchObjects::upload(const void* bytes, uint32_t size, SDL_GPUBuffer* buffer,
                          SDL_GPUTexture* texture, uint32_t width, uint32_t height) {
  const SDL_GPUTransferBufferCreateInfo info{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size, 0};
  SDL_GPUTransferBuffer* staging = SDL_CreateGPUTransferBuffer(device_, &info);
  if (staging == nullptr) throw std::runtime_error(SDL_GetError());
  std::memcpy(SDL_MapGPUTransferBuffer(device_, staging, false), bytes, size);
  SDL_UnmapGPUTransferBuffer(device_, staging);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device_);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  if (buffer != nullptr) {
    const SDL_GPUTransferBufferLocation from{staging, 0};
    const SDL_GPUBufferRegion to{buffer, 0, size};
    SDL_UploadToGPUBuffer(copy, &from, &to, false);
  } else {
    render::upload_whole_texture(copy, staging, 0, texture, width, height);
  }
  SDL_EndGPUCopyPass(copy);
  submit_and_wait(device_, commands);
  SDL_ReleaseGPUTransferBuffer(device_, staging);
}

std::vector<uint8_t> bench_picture(uint32_t width, uint32_t height, uint32_t seed) {
  const std::array<std::array<uint8_t, 4>, 4> colours{
      {{0, 0, 0, 255}, {255, 255, 255, 255}, {32, 160, 64, 255}, {224, 48, 32, 255}}};
  std::mt19937 random(seed);
  std::vector<uint8_t> rgba(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Sums three stripe patterns to pick a colour: at x 20, y 12 the terms are 2, 2 and 2, and 6
      // % 4 gives entry 2, the green.
      const uint32_t cell = (x / 7 + y / 5 + (x + y) / 11) % 4;
      // About one pixel in 16 takes a random entry instead, which breaks up the flat areas; the
      // same seed gives the same picture.
      const auto& colour = colours[random() % 16 == 0 ? random() % 4 : cell];
      std::memcpy(&rgba[(size_t{y} * width + x) * 4], colour.data(), 4);
    }
  }
  return rgba;
}

}  // namespace zorvane::bench
