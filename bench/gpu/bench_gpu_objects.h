// What the GPU pass benchmarks share: the GPU objects of one benchmark (uploaded once, released
// with it), a picture to work on, and the loop that records, submits and waits for a pass.
#pragma once

#include <SDL3/SDL_gpu.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"

namespace zorvane::bench {

class BenchObjects {
 public:
  explicit BenchObjects(SDL_GPUDevice* device) : device_(device) {}
  ~BenchObjects();
  BenchObjects(const BenchObjects&) = delete;
  BenchObjects& operator=(const BenchObjects&) = delete;

  // A storage buffer (compute read) holding `size` bytes.
  SDL_GPUBuffer* buffer(const void* bytes, uint32_t size);
  // An RGBA8 texture (sampled and compute read) holding the picture.
  SDL_GPUTexture* texture(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

 private:
  void upload(const void* bytes, uint32_t size, SDL_GPUBuffer* buffer, SDL_GPUTexture* texture,
              uint32_t width, uint32_t height);

  SDL_GPUDevice* device_;
  std::vector<SDL_GPUBuffer*> buffers_;
  std::vector<SDL_GPUTexture*> textures_;
};

// Pixel art of a few colours in blocks and diagonal strokes, as RGBA bytes.
std::vector<uint8_t> bench_picture(uint32_t width, uint32_t height, uint32_t seed);

// Times `pass` (device, command buffer -> bool): each iteration records it into a new command
// buffer, submits and waits. The first run, untimed, makes the pipelines and buffers.
template <typename Pass>
void run_gpu_pass(benchmark::State& state, Pass&& pass) {
  try {
    SDL_GPUDevice* device = bench_gpu_device();
    const auto once = [&] {
      SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
      if (!pass(device, commands)) {
        SDL_CancelGPUCommandBuffer(commands);
        throw std::runtime_error("the pass failed");
      }
      submit_and_wait(device, commands);
    };
    once();
    for (auto _ : state) once();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

}  // namespace zorvane::bench
