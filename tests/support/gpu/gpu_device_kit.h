// The GPU device of a test process: one SDL GPU device on Mesa's software Vulkan device under the
// offscreen video driver, made at its first use and kept until the process ends, so that every
// test of the process shares it and the pass objects it compiled (the software device compiles
// each pipeline on the CPU). Without a device a GPU test fails; it never skips.
//
// ZORVANE_TEST_GPU_VALIDATION=1 (the validation label) makes the device in SDL's debug mode with
// the Vulkan validation layer, whose messages fail the run; a missing layer fails the device.
#pragma once

#include <SDL3/SDL_gpu.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zorvane::testing {

// The shared device, or null with the reason in gpu_device_failure().
SDL_GPUDevice* shared_gpu_device();
const std::string& gpu_device_failure();
// True in a validation run.
bool gpu_validation_run();

// Tests on the shared device: SetUp fails the test when there is none.
class GpuDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  SDL_GPUDevice* device() const { return device_; }

 private:
  SDL_GPUDevice* device_ = nullptr;
};

// A GPU buffer of a test, released with it.
class TestGpuBuffer {
 public:
  TestGpuBuffer(SDL_GPUDevice* device, SDL_GPUBufferUsageFlags usage, uint32_t bytes);
  ~TestGpuBuffer();
  TestGpuBuffer(const TestGpuBuffer&) = delete;
  TestGpuBuffer& operator=(const TestGpuBuffer&) = delete;

  SDL_GPUBuffer* get() const { return buffer_; }
  uint32_t bytes() const { return bytes_; }

 private:
  SDL_GPUDevice* device_;
  SDL_GPUBuffer* buffer_;
  uint32_t bytes_;
};

// A 2D texture of a test (one level, one layer), released with it.
class TestGpuTexture {
 public:
  TestGpuTexture(SDL_GPUDevice* device, SDL_GPUTextureUsageFlags usage, uint32_t width,
                 uint32_t height,
                 SDL_GPUTextureFormat format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
  ~TestGpuTexture();
  TestGpuTexture(const TestGpuTexture&) = delete;
  TestGpuTexture& operator=(const TestGpuTexture&) = delete;

  SDL_GPUTexture* get() const { return texture_; }

 private:
  SDL_GPUDevice* device_;
  SDL_GPUTexture* texture_;
};

// Submits `commands` and waits for its work; fails the test on an SDL failure.
void submit_and_wait(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands);

// Copies `bytes` into `buffer` at offset 0 and waits for the copy. Fails the test on an SDL
// failure (check with ASSERT_NO_FATAL_FAILURE).
void upload_to_gpu(SDL_GPUDevice* device, SDL_GPUBuffer* buffer, std::span<const uint8_t> bytes);
// Reads `size` bytes of `buffer` back after the GPU's work so far; empty on failure (which fails
// the test).
std::vector<uint8_t> read_gpu_buffer(SDL_GPUDevice* device, SDL_GPUBuffer* buffer, uint32_t size);

// Fills a width x height texture of 4-byte texels with `texels` (row-major) and waits.
void upload_to_gpu_texture(SDL_GPUDevice* device, SDL_GPUTexture* texture, uint32_t width,
                           uint32_t height, std::span<const uint8_t> texels);
// Reads the width x height 4-byte texels of `texture` back (row-major); empty on failure (which
// fails the test).
std::vector<uint8_t> read_gpu_texture(SDL_GPUDevice* device, SDL_GPUTexture* texture,
                                      uint32_t width, uint32_t height);

template <typename Word>
std::vector<Word> read_gpu_words(SDL_GPUDevice* device, SDL_GPUBuffer* buffer, uint32_t count) {
  const std::vector<uint8_t> bytes =
      read_gpu_buffer(device, buffer, static_cast<uint32_t>(count * sizeof(Word)));
  std::vector<Word> words(bytes.size() / sizeof(Word));
  if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), words.size() * sizeof(Word));
  return words;
}

// The uniform block of the word shaders (std140: one uint, padded to 16 bytes).
struct WordShaderParameters {
  uint32_t word_count = 0;
  uint32_t padding[3] = {};
};
static_assert(offsetof(WordShaderParameters, word_count) == 0);
static_assert(sizeof(WordShaderParameters) == 16);

// Runs a shader of the word-shader form (read-only words at set 0 binding 0, written words at
// set 1 binding 0, the word count as the first member of the uniform block, one-dimensional work
// groups of `group_size` laid out in rows) over `words` and returns the words it wrote; empty on
// a failure (which fails the test).
std::vector<uint32_t> run_word_shader(SDL_GPUDevice* device, SDL_GPUComputePipeline* pipeline,
                                      const std::vector<uint32_t>& words, uint32_t group_size);

}  // namespace zorvane::testing
