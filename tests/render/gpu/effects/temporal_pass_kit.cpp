#include "tests/render/gpu/effects/temporal_pass_kit.h"

#include <cstring>
#include <sstream>

namespace zorvane::render::test {

std::unique_ptr<testing::TestGpuBuffer> upload_storage(SDL_GPUDevice* device,
                                                       std::span<const uint8_t> bytes) {
  auto buffer = std::make_unique<testing::TestGpuBuffer>(
      device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, static_cast<uint32_t>(bytes.size()));
  testing::upload_to_gpu(device, buffer->get(), bytes);
  return buffer;
}

std::unique_ptr<testing::TestGpuTexture> upload_texture(SDL_GPUDevice* device, uint32_t width,
                                                        uint32_t height,
                                                        std::span<const uint8_t> texels,
                                                        SDL_GPUTextureFormat format,
                                                        uint32_t texel_bytes) {
  auto texture =
      std::make_unique<testing::TestGpuTexture>(device, kTemporalInputUsage, width, height, format);
  testing::upload_to_gpu_texture(device, texture->get(), width, height, texels, texel_bytes);
  return texture;
}

std::vector<float> read_float_texture(SDL_GPUDevice* device, SDL_GPUTexture* texture,
                                      uint32_t width, uint32_t height, uint32_t components) {
  const std::vector<uint8_t> bytes =
      testing::read_gpu_texture(device, texture, width, height, 4 * components);
  std::vector<float> values(bytes.size() / 4);
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), bytes.size());
  return values;
}

std::vector<std::array<float, 2>> read_motion_texture(SDL_GPUDevice* device,
                                                      SDL_GPUTexture* texture, uint32_t width,
                                                      uint32_t height) {
  const std::vector<float> values = read_float_texture(device, texture, width, height, 2);
  std::vector<std::array<float, 2>> motion(values.size() / 2);
  for (size_t k = 0; k < motion.size(); ++k) motion[k] = {values[2 * k], values[2 * k + 1]};
  return motion;
}

std::string float_difference(std::span<const float> expected, std::span<const float> actual,
                             uint32_t width, uint32_t components) {
  if (expected.size() != actual.size()) {
    return "sizes differ: expected " + std::to_string(expected.size()) + " values, got " +
           std::to_string(actual.size());
  }
  size_t differing = 0;
  size_t first = 0;
  for (size_t k = 0; k < expected.size(); ++k) {
    if (std::memcmp(&expected[k], &actual[k], sizeof(float)) != 0 && differing++ == 0) first = k;
  }
  if (differing == 0) return {};
  const size_t pixel = first / components;
  std::ostringstream out;
  out.precision(9);
  out << differing << " of " << expected.size() << " values differ; first at (" << pixel % width
      << ", " << pixel / width << ") component " << first % components << ": expected "
      << expected[first] << ", got " << actual[first];
  return out.str();
}

}  // namespace zorvane::render::test
