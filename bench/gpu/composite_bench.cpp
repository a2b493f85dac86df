// The frame compositor on Mesa's software Vulkan device at the window's default size: a
// 1024 x 896 picture from a 256 x 224 CPU layer at scale 4 over a scene raster of the same size.
// Three kinds of frame: the first of a per-pixel layer (every word packed and sent), a per-pixel
// layer with one changed row (one row of words sent), and a uniform layer (nothing sent). Each
// iteration composes one frame; the next one first waits for it, so an iteration is one frame's
// preparation plus its GPU work. "upload_bytes" is what the frame sent of the CPU layer. Run
// pinned (taskset) with LP_NUM_THREADS set to the cores given.
#include <SDL3/SDL_gpu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "render/gpu/scene/composite_traces.h"
#include "render/gpu/scene/gpu_composite.h"

namespace {

using zorvane::render::Framebuffer;
using zorvane::render::GpuComposite;
using zorvane::render::GpuRasterOutput;
using zorvane::render::Rgba8;

constexpr uint32_t kLogicalWidth = 256;
constexpr uint32_t kLogicalHeight = 224;
constexpr uint32_t kScale = 4;
constexpr uint32_t kWidth = kLogicalWidth * kScale;
constexpr uint32_t kHeight = kLogicalHeight * kScale;

// A scene raster of model-like words on the device, released with this object.
class BenchScene {
 public:
  explicit BenchScene(SDL_GPUDevice* device) : device_(device) {
    std::vector<uint32_t> words(size_t{kWidth} * kHeight);
    for (size_t i = 0; i < words.size(); ++i) {
      const auto x = static_cast<uint32_t>(i % kWidth);
      const auto y = static_cast<uint32_t>(i / kWidth);
      words[i] = ((x / 16 + y / 16) % 3 == 0) ? 0 : 16 + (x * 7 + y) % 200;
    }
    const auto bytes = static_cast<uint32_t>(words.size() * 4);
    const SDL_GPUBufferCreateInfo info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes, 0};
    pixels_ = SDL_CreateGPUBuffer(device, &info);
    const SDL_GPUTransferBufferCreateInfo staging_info{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, bytes,
                                                       0};
    SDL_GPUTransferBuffer* staging = SDL_CreateGPUTransferBuffer(device, &staging_info);
    std::memcpy(SDL_MapGPUTransferBuffer(device, staging, false), words.data(), bytes);
    SDL_UnmapGPUTransferBuffer(device, staging);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    const SDL_GPUTransferBufferLocation from{staging, 0};
    const SDL_GPUBufferRegion to{pixels_, 0, bytes};
    SDL_UploadToGPUBuffer(copy, &from, &to, false);
    SDL_EndGPUCopyPass(copy);
    zorvane::bench::submit_and_wait(device, commands);
    SDL_ReleaseGPUTransferBuffer(device, staging);
  }
  ~BenchScene() { SDL_ReleaseGPUBuffer(device_, pixels_); }
  BenchScene(const BenchScene&) = delete;
  BenchScene& operator=(const BenchScene&) = delete;

  GpuRasterOutput output() const { return {device_, pixels_, nullptr, kWidth, kHeight}; }

 private:
  SDL_GPUDevice* device_;
  SDL_GPUBuffer* pixels_ = nullptr;
};

// A HUD-like layer: text rows and meters over transparent pixels.
Framebuffer hud_layer() {
  Framebuffer layer(kLogicalWidth, kLogicalHeight, kScale);
  layer.enable_layer_tags(true);
  for (int32_t y = 8; y < 24; ++y) layer.set_solid_indexed_row(8, y, 60, uint8_t(200 + y % 4));
  for (int32_t y = 200; y < 214; ++y) layer.set_solid_indexed_row(20, y, 216, 230);
  return layer;
}

std::vector<Rgba8> bench_palette() {
  std::vector<Rgba8> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(~i), 255};
  return palette;
}

enum class FrameKind { kFirstPerPixel, kOneChangedRow, kUniform };

void composite_frames(benchmark::State& state, FrameKind kind) {
  SDL_GPUDevice* device = nullptr;
  try {
    device = zorvane::bench::bench_gpu_device();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  const BenchScene scene(device);
  const std::vector<Rgba8> palette = bench_palette();
  Framebuffer layer = kind == FrameKind::kUniform
                          ? Framebuffer(kLogicalWidth, kLogicalHeight, kScale)
                          : hud_layer();
  // Every frame packed and sent whole, as the first frame of a per-pixel layer is.
  zorvane::render::composite_switches::kDisableUploadCache.force(kind == FrameKind::kFirstPerPixel);
  GpuComposite compositor;
  uint64_t frame = 0;
  const auto compose = [&] {
    if (kind == FrameKind::kOneChangedRow) {
      layer.set_solid_indexed_row(0, 100, kLogicalWidth, uint8_t(frame % 2 == 0 ? 40 : 41));
    }
    ++frame;
    return compositor.compose(scene.output(), kScale, layer, {}, {}, palette, nullptr, nullptr, {},
                              false, {}, {});
  };
  // The pipelines are made and the layer's first frame goes up here.
  if (!compose() || !compose()) state.SkipWithError(compositor.status().c_str());
  uint64_t upload = 0;
  for (auto _ : state) {
    if (!compose()) state.SkipWithError(compositor.status().c_str());
    upload += compositor.last_cpu_upload_bytes();
  }
  state.counters["upload_bytes"] =
      static_cast<double>(upload) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  compositor.release_device();
  zorvane::render::composite_switches::kDisableUploadCache.reset();
}

void gpu_composite_first_per_pixel_frame(benchmark::State& state) {
  composite_frames(state, FrameKind::kFirstPerPixel);
}
BENCHMARK(gpu_composite_first_per_pixel_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

void gpu_composite_one_changed_row(benchmark::State& state) {
  composite_frames(state, FrameKind::kOneChangedRow);
}
BENCHMARK(gpu_composite_one_changed_row)->Unit(benchmark::kMillisecond)->UseRealTime();

void gpu_composite_uniform_frame(benchmark::State& state) {
  composite_frames(state, FrameKind::kUniform);
}
BENCHMARK(gpu_composite_uniform_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
