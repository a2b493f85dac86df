// The GPU post passes on Mesa's software Vulkan device, each iteration recorded, submitted and
// waited for: ScaleFX on a 256 x 224 picture, motion blur of a 1024 x 896 frame with 9 instants,
// SMAA on a 1024 x 896 picture at quality 3. Pipelines are made before the timing starts. Run
// pinned (taskset) and with LP_NUM_THREADS set to the cores given.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/effects/gpu_motion_blur.h"
#include "render/gpu/effects/gpu_scalefx.h"
#include "render/gpu/effects/gpu_smaa.h"

namespace {

using zorvane::bench::bench_gpu_device;
using zorvane::bench::submit_and_wait;

// GPU objects of one benchmark, uploaded once and released with it.
class BenchObjects {
 public:
  // The device is borrowed: the destructor releases the buffers and textures made through this
  // object but leaves the device alone, so the device must outlive it.
  explicit BenchObjects(SDL_GPUDevice* device) : device_(device) {}
  ~BenchObjects() {
    for (SDL_GPUBuffer* buffer : buffers_) SDL_ReleaseGPUBuffer(device_, buffer);
    for (SDL_GPUTexture* texture : textures_) SDL_ReleaseGPUTexture(device_, texture);
  }
  // A copy would hold the same handles, and both destructors would release them.
  BenchObjects(const BenchObjects&) = delete;
  BenchObjects& operator=(const BenchObjects&) = delete;

  // Reads size bytes from the source, which may be freed once this returns because the upload has
  // finished by then. The returned buffer stays owned by this object.
  SDL_GPUBuffer* buffer(const void* bytes, uint32_t size) {
    const SDL_GPUBufferCreateInfo info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, size, 0};
    SDL_GPUBuffer* buffer = SDL_CreateGPUBuffer(device_, &info);
    if (buffer == nullptr) throw std::runtime_error(SDL_GetError());
    // The buffer is registered before the upload, so if the upload throws, the destructor still
    // releases it.
    buffers_.push_back(buffer);
    upload(bytes, size, [&](SDL_GPUCopyPass* copy, SDL_GPUTransferBuffer* staging) {
      const SDL_GPUTransferBufferLocation from{staging, 0};
      const SDL_GPUBufferRegion to{buffer, 0, size};
      SDL_UploadToGPUBuffer(copy, &from, &to, false);
    });
    return buffer;
  }

  // The rgba vector must hold width * height * 4 bytes, since the staging buffer is sized from the
  // vector and the copy covers the whole texture.
  SDL_GPUTexture* texture(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    SDL_GPUTexture* texture = zorvane::render::create_2d_texture(
        device_, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
        SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ, width, height);
    if (texture == nullptr) throw std::runtime_error(SDL_GetError());
    textures_.push_back(texture);
    upload(rgba.data(), static_cast<uint32_t>(rgba.size()),
           [&](SDL_GPUCopyPass* copy, SDL_GPUTransferBuffer* staging) {
             zorvane::render::upload_whole_texture(copy, staging, 0, texture, width, height);
           });
    return texture;
  }

 private:
  // Holds the part that buffers and textures share: it fills a staging buffer, opens a copy pass,
  // lets record add the one copy command that differs, then submits and waits. The record callback
  // must not end the pass itself.
  template <typename Record>
  void upload(const void* bytes, uint32_t size, const Record& record) {
    const SDL_GPUTransferBufferCreateInfo info{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size, 0};
    SDL_GPUTransferBuffer* staging = SDL_CreateGPUTransferBuffer(device_, &info);
    if (staging == nullptr) throw std::runtime_error(SDL_GetError());
    std::memcpy(SDL_MapGPUTransferBuffer(device_, staging, false), bytes, size);
    SDL_UnmapGPUTransferBuffer(device_, staging);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device_);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    record(copy, staging);
    SDL_EndGPUCopyPass(copy);
    // Waiting here keeps upload work from running on into the timed iterations.
    submit_and_wait(device_, commands);
    SDL_ReleaseGPUTransferBuffer(device_, staging);
  }

  SDL_GPUDevice* device_;
  // Entries are only added until the destructor runs, so the pointers handed out stay valid for
  // the object's whole life.
  std::vector<SDL_GPUBuffer*> buffers_;
  std::vector<SDL_GPUTexture*> textures_;
};

// Pixel art of a few colours in blocks and diagonal strokes, as RGBA bytes.
std::vector<uint8_t> picture(uint32_t width, uint32_t height, uint32_t seed) {
  const std::array<std::array<uint8_t, 4>, 4> colours{
      {{0, 0, 0, 255}, {255, 255, 255, 255}, {32, 160, 64, 255}, {224, 48, 32, 255}}};
  // A fixed seed gives the same picture on every run, so timings are taken over the same content.
  std::mt19937 random(seed);
  std::vector<uint8_t> rgba(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The integer divisions make columns 7 wide, rows 5 tall and diagonal bands 11 wide. At x =
      // 20, y = 12 the sum is 2 + 2 + 2 = 6, which picks colour 2.
      const uint32_t cell = (x / 7 + y / 5 + (x + y) / 11) % 4;
      // About one pixel in sixteen draws a random colour instead, which may happen to equal the
      // cell's own. The second draw is made only for those pixels.
      const auto& colour = colours[random() % 16 == 0 ? random() % 4 : cell];
      std::memcpy(&rgba[(size_t{y} * width + x) * 4], colour.data(), 4);
    }
  }
  return rgba;
}

// Runs pass once untimed and then once per iteration, each time on a fresh command buffer. The
// callback only records and returns false on failure; submitting and waiting are done here.
template <typename Pass>
void run_pass(benchmark::State& state, Pass&& pass) {
  try {
    SDL_GPUDevice* device = bench_gpu_device();
    const auto once = [&] {
      SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
      if (!pass(device, commands)) {
        // An acquired command buffer has to be either submitted or cancelled, so it is given back
        // before the throw.
        SDL_CancelGPUCommandBuffer(commands);
        throw std::runtime_error("the pass failed");
      }
      submit_and_wait(device, commands);
    };
    once();  // pipelines and buffers
    for (auto _ : state) once();
  } catch (const std::exception& error) {
    // A failure in the untimed run or in a timed one ends up here and is reported as a skipped
    // benchmark, so the program can go on to the others.
    state.SkipWithError(error.what());
  }
}

void BM_GpuScaleFx256x224(benchmark::State& state) {
  constexpr uint32_t kWidth = 256, kHeight = 224;
  BenchObjects objects(bench_gpu_device());
  const std::vector<uint8_t> rgba = picture(kWidth, kHeight, 1);
  std::vector<float> floats(rgba.size());
  // Bytes become floats from 0 to 1, four per pixel, so the source buffer takes 256 * 224 * 16 =
  // 917,504 bytes.
  for (size_t k = 0; k < rgba.size(); ++k) floats[k] = rgba[k] / 255.0f;
  SDL_GPUBuffer* source =
      objects.buffer(floats.data(), static_cast<uint32_t>(floats.size() * sizeof(float)));
  // The pass object lives outside the callback, so what it builds in the untimed run is still
  // there for the timed ones.
  zorvane::render::GpuScaleFx scalefx;
  run_pass(state, [&](SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
    return scalefx.enqueue(device, commands, source, kWidth, kHeight).buffer != nullptr;
  });
}
// Real time is used because the main thread mostly waits, and its own CPU time would miss work
// done on the driver's threads.
BENCHMARK(BM_GpuScaleFx256x224)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuMotionBlur1024x896NineSamples(benchmark::State& state) {
  constexpr uint32_t kWidth = 1024, kHeight = 896;
  SDL_GPUDevice* device = bench_gpu_device();
  BenchObjects objects(device);
  const std::vector<uint8_t> rgba = picture(kWidth, kHeight, 2);
  std::mt19937 random(3);
  std::vector<uint32_t> words(size_t{kWidth} * kHeight);
  std::vector<float> depth(words.size());
  std::vector<std::array<float, 4>> motion(words.size());
  for (size_t k = 0; k < words.size(); ++k) {
    words[k] = random() % 10 == 0 ? 0x0100 : 0;  // a tenth HUD
    // Depths are whole numbers from 10 to 99, drawn separately for each pixel.
    depth[k] = 10 + static_cast<float>(random() % 90);
    // Moving blocks of 32 x 32 pixels: motion up to 12 pixels each way.
    const uint32_t block = static_cast<uint32_t>(k % kWidth / 32 + k / kWidth / 32 * 32);
    // Seeding again from the block number for every pixel makes all pixels of a block draw the
    // same values, so they share one motion without a table of blocks.
    std::mt19937 block_random(block);
    const bool moves = block_random() % 2 == 0;
    // A braced list is evaluated left to right, so x takes the second draw and y the third. The
    // remainder less 12 runs from -12 to 12, and the third component repeats the pixel's depth.
    motion[k] = {moves ? static_cast<float>(block_random() % 25) - 12 : 0,
                 moves ? static_cast<float>(block_random() % 25) - 12 : 0, depth[k], 1};
  }
  zorvane::render::GpuCompositeOutput source{device,
                                             objects.texture(rgba, kWidth, kHeight),
                                             objects.buffer(words.data(), kWidth * kHeight * 4),
                                             nullptr,
                                             kWidth,
                                             kHeight,
                                             objects.buffer(depth.data(), kWidth * kHeight * 4),
                                             objects.buffer(motion.data(), kWidth * kHeight * 16)};
  // The copy shares the source's buffers; only its texture is replaced, by a separate one with the
  // same content.
  zorvane::render::GpuCompositeOutput underlay = source;
  underlay.texture = objects.texture(rgba, kWidth, kHeight);
  const zorvane::render::MotionBlurSettings settings{.interval = 1.0 / 60,
                                                     .shutter = 1.0 / 60,
                                                     .radius = 32,
                                                     .depth_tolerance = 0.02f,
                                                     .samples = 9};
  zorvane::render::GpuMotionBlur blur;
  run_pass(state, [&](SDL_GPUDevice*, SDL_GPUCommandBuffer* commands) {
    void* output = nullptr;
    return blur.enqueue(commands, source, underlay, settings, true, output, {0, 0}, nullptr, 1,
                        nullptr);
  });
}
BENCHMARK(BM_GpuMotionBlur1024x896NineSamples)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuSmaa1024x896Quality3(benchmark::State& state) {
  constexpr uint32_t kWidth = 1024, kHeight = 896;
  BenchObjects objects(bench_gpu_device());
  // The temporary picture can go at the end of this statement because texture() returns only after
  // the upload has finished.
  SDL_GPUTexture* input = objects.texture(picture(kWidth, kHeight, 4), kWidth, kHeight);
  std::vector<uint32_t> words(size_t{kWidth} * kHeight);
  std::mt19937 random(5);
  // Tags are drawn pixel by pixel, so the tagged tenth is scattered as noise rather than gathered
  // in one area.
  for (uint32_t& word : words) word = random() % 10 == 0 ? 0x0100 : 0;
  SDL_GPUBuffer* tags = objects.buffer(words.data(), kWidth * kHeight * 4);
  zorvane::render::GpuSmaa smaa;
  run_pass(state, [&](SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
    return smaa.enqueue(device, commands, input, tags, kWidth, kHeight, 3, true) != nullptr;
  });
}
BENCHMARK(BM_GpuSmaa1024x896Quality3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
