// What the temporal and FSR1 tests share: uploading fixtures into buffers and textures, reading
// float textures back, comparing float planes exactly, and the composed pixel words of fixtures.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {

template <typename Value>
std::span<const uint8_t> byte_view(const std::vector<Value>& values) {
  return {reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(Value)};
}

// A storage buffer (compute read) holding `bytes`.
std::unique_ptr<testing::TestGpuBuffer> upload_storage(SDL_GPUDevice* device,
                                                       std::span<const uint8_t> bytes);

// The usage of the tests' input textures: sampled and read by compute.
inline constexpr SDL_GPUTextureUsageFlags kTemporalInputUsage =
    SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ;

// A width x height texture holding `texels` (row-major, `texel_bytes` each).
std::unique_ptr<testing::TestGpuTexture> upload_texture(
    SDL_GPUDevice* device, uint32_t width, uint32_t height, std::span<const uint8_t> texels,
    SDL_GPUTextureFormat format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, uint32_t texel_bytes = 4);

// The floats of an R32 (1 component) or R32G32 (2) texture; empty on failure.
std::vector<float> read_float_texture(SDL_GPUDevice* device, SDL_GPUTexture* texture,
                                      uint32_t width, uint32_t height, uint32_t components);

// The (x, y) pairs of an R32G32 texture; empty on failure.
std::vector<std::array<float, 2>> read_motion_texture(SDL_GPUDevice* device,
                                                      SDL_GPUTexture* texture, uint32_t width,
                                                      uint32_t height);

// The components of `values` one after another, for float_difference.
template <size_t N>
std::vector<float> flat_floats(const std::vector<std::array<float, N>>& values) {
  std::vector<float> flat;
  flat.reserve(values.size() * N);
  for (const auto& value : values) flat.insert(flat.end(), value.begin(), value.end());
  return flat;
}

// Empty when both planes hold the same floats bit for bit; else "N of M values differ; first
// at (x, y) component c: expected e, got a".
std::string float_difference(std::span<const float> expected, std::span<const float> actual,
                             uint32_t width, uint32_t components);

// A composed pixel word: palette index, tag, and flag bits (surface, coverage, 27, 28).
constexpr uint32_t composed_word(uint32_t tag, uint32_t flags = 0, uint32_t palette = 0) {
  return (palette & 0xFF) | (tag & 0xFF) << 8 | flags;
}
inline constexpr uint32_t kWordSurface = 1u << 24;
inline constexpr uint32_t kWordCoverage = 1u << 25;
inline constexpr uint32_t kWordFlag27 = 1u << 27;
inline constexpr uint32_t kWordFlag28 = 1u << 28;

// A well-mixed 32-bit value of `seed`, for fixtures that look random and are the same each run.
constexpr uint32_t fixture_hash(uint32_t seed) {
  seed ^= seed >> 16;
  seed *= 0x7FEB352Du;
  seed ^= seed >> 15;
  seed *= 0x846CA68Bu;
  seed ^= seed >> 16;
  return seed;
}

}  // namespace zorvane::render::test
