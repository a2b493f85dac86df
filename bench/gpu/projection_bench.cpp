// The GPU projection on the benchmark program's device against the software renderer's point
// operations: 4,000 model vertices turned and projected in the coprocessor's words (stages 5 and
// 0) and continuously in emulated doubles (stage 6); a projected-text layer of 1024 x 896 pixels;
// 511 dust points projected and turned into row spans. Each is recorded, submitted and waited
// for.
// Run pinned (taskset) and say how many cores and what load.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "render/gpu/device/command_buffer.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/model_points.h"

namespace {

using zorvane::bench::bench_gpu_device;
using namespace zorvane::render;

// The count is 40 * 10 * 10, the lattice that cloud_shape fills; changing it changes the number of
// z layers.
constexpr uint32_t kVertices = 4000;

zorvane::assets::Shape cloud_shape() {
  zorvane::assets::Shape shape;
  // Builds a regular lattice with x changing fastest: point 1234 has x = 34 * 5 - 100 = 70, y = 0
  // * 7 - 35 = -35 and z = 3 * 9 - 45 = -18. The casts come before the subtractions because
  // unsigned arithmetic would wrap below zero.
  for (uint32_t i = 0; i < kVertices; ++i) {
    shape.points.push_back({static_cast<int32_t>(i % 40) * 5 - 100,
                            static_cast<int32_t>(i / 40 % 10) * 7 - 35,
                            static_cast<int32_t>(i / 400) * 9 - 45});
  }
  return shape;
}

RenderPose bench_pose(bool continuous) {
  RenderPose pose;
  pose.x = 12.5;
  pose.y = -30.25;
  pose.z = 700;
  pose.scale = 1.5;
  pose.vanish = {128, 112};
  pose.matrix = true;
  pose.rotation = {23170, 4000, -23170, -3000, 32000, 1200, 23170, -800, 23170};
  // Only this flag differs between the two poses, so the word and continuous benchmarks project
  // the same view.
  pose.continuous = continuous;
  return pose;
}

// A storage buffer holding `bytes`, uploaded and waited for.
class BenchBuffer {
 public:
  // Copies size bytes through a staging buffer and waits for the upload, so the source may be
  // freed on return and no upload work is left for the timed loop.
  BenchBuffer(SDL_GPUDevice* device, const void* bytes, uint32_t size) : device_(device) {
    const SDL_GPUBufferCreateInfo info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, size, 0};
    buffer_ = SDL_CreateGPUBuffer(device, &info);
    const SDL_GPUTransferBufferCreateInfo transfer_info{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size,
                                                        0};
    SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(device, &transfer_info);
    // Both handles are checked before the mapping below, which needs the staging buffer.
    if (buffer_ == nullptr || transfer == nullptr) throw std::runtime_error(SDL_GetError());
    std::memcpy(SDL_MapGPUTransferBuffer(device, transfer, false), bytes, size);
    SDL_UnmapGPUTransferBuffer(device, transfer);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    const SDL_GPUTransferBufferLocation from{transfer, 0};
    const SDL_GPUBufferRegion to{buffer_, 0, size};
    SDL_UploadToGPUBuffer(copy, &from, &to, false);
    SDL_EndGPUCopyPass(copy);
    zorvane::bench::submit_and_wait(device, commands);
    SDL_ReleaseGPUTransferBuffer(device, transfer);
  }
  ~BenchBuffer() { SDL_ReleaseGPUBuffer(device_, buffer_); }
  // Two copies would release the same GPU buffer twice.
  BenchBuffer(const BenchBuffer&) = delete;
  BenchBuffer& operator=(const BenchBuffer&) = delete;
  SDL_GPUBuffer* get() const { return buffer_; }

 private:
  SDL_GPUDevice* device_;
  SDL_GPUBuffer* buffer_ = nullptr;
};

// Each call records into its own command buffer through the callback, which returns the result
// buffer or null. Null becomes an exception carrying the projection's status text, and nothing is
// submitted in that case.
template <typename Record>
void project_and_wait(SDL_GPUDevice* device, GpuProjection& projection, Record&& record) {
  OwnedCommandBuffer commands(device);
  if (record(commands.get()) == nullptr) throw std::runtime_error(projection.status());
  SDL_GPUFence* fence = commands.submit_with_fence();
  // Waiting on the fence makes an iteration cover the execution of the pass and not just its
  // recording. The fence is released only after the wait.
  SDL_WaitForGPUFences(device, true, &fence, 1);
  SDL_ReleaseGPUFence(device, fence);
}

void BM_GpuNativeProjection(benchmark::State& state) {
  SDL_GPUDevice* device = bench_gpu_device();
  const zorvane::assets::Shape shape = cloud_shape();
  const PackedProjection packed = pack_projection(shape, bench_pose(false), {}, nullptr);
  // Vertices are uploaded at 16 bytes each, 64,000 bytes in all, once before the loop, so
  // iterations do not pay for packing or upload.
  const BenchBuffer vertices(device, packed.native_vertices.data(), kVertices * 16);
  GpuProjection projection;
  // The callback captures by reference and passes a pointer to the pose inside packed, so packed
  // and vertices must stay alive until the last iteration.
  const auto draw = [&](SDL_GPUCommandBuffer* commands) {
    return projection.enqueue_transformed(device, commands, vertices.get(), kVertices, nullptr, 1,
                                          nullptr, {&packed.native_pose, 1});
  };
  project_and_wait(device, projection, draw);  // the first dispatch compiles, outside the timing
  for (auto _ : state) project_and_wait(device, projection, draw);
}

void BM_GpuContinuousProjection(benchmark::State& state) {
  SDL_GPUDevice* device = bench_gpu_device();
  const zorvane::assets::Shape shape = cloud_shape();
  const PackedProjection packed = pack_projection(shape, bench_pose(true), {}, nullptr);
  const BenchBuffer vertices(device, packed.continuous_vertices.data(), kVertices * 16);
  GpuProjection projection;
  const auto draw = [&](SDL_GPUCommandBuffer* commands) {
    // The stage takes four poses here, where the word version takes one; the count argument and
    // the length of the pose range are both 4.
    return projection.enqueue_continuous(device, commands, vertices.get(), kVertices, nullptr, 4,
                                         nullptr, false, {packed.continuous_poses.data(), 4});
  };
  // This untimed run keeps the first dispatch's shader compilation out of the measurement.
  project_and_wait(device, projection, draw);
  for (auto _ : state) project_and_wait(device, projection, draw);
}

void BM_GpuProjectedText(benchmark::State& state) {
  SDL_GPUDevice* device = bench_gpu_device();
  ScaledTextRenderer::ProjectedFrame frame;
  frame.cells.resize(8);
  for (size_t i = 0; i < frame.cells.size(); ++i) {
    for (size_t row = 0; row < 16; ++row) {
      // Multiplication binds tighter than the exclusive or, and the cast keeps the low 16 bits:
      // for i = 1 and row = 2, 0x12492 ^ 0x2222 is 0x106B0, stored as 0x06B0. This gives the rows
      // varied bit patterns without needing a font.
      frame.cells[i][row] = static_cast<uint16_t>(0x9249 * (i + 1) ^ (row * 0x1111));
    }
  }
  frame.pose.z = 600;
  frame.size = 150;
  frame.colour = 0x3C;
  GpuProjection projection;
  const auto draw = [&](SDL_GPUCommandBuffer* commands) {
    return projection.enqueue_text(device, commands, frame, 1024, 896, 4, 1, 0, 1, {256, 224}, {});
  };
  project_and_wait(device, projection, draw);
  for (auto _ : state) project_and_wait(device, projection, draw);
}

void BM_GpuDustWithSpans(benchmark::State& state) {
  SDL_GPUDevice* device = bench_gpu_device();
  DustRenderer::DustFrame frame;
  for (uint32_t i = 0; i < DustRenderer::kMaxDustPoints; ++i) {
    // Depth grows by 11 per point; the last of the 511 points is at 300 + 510 * 11 = 5910, which
    // fits 16 bits.
    const auto z = static_cast<int16_t>(300 + i * 11);
    // x runs from -100 to 98 and y from -60 to 52. Since 23 and 17 share no factor, an x and y
    // pair comes back only after 391 points, and then at another depth.
    frame.points.push_back({static_cast<int16_t>(static_cast<int32_t>(i % 23) * 9 - 100),
                            static_cast<int16_t>(static_cast<int32_t>(i % 17) * 7 - 60), z});
  }
  frame.camera = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  GpuProjection projection;
  const auto draw = [&](SDL_GPUCommandBuffer* commands) -> SDL_GPUBuffer* {
    // The order matters: the span stage is given no frame of its own and works from what this call
    // left in the projection. A null here stops before spans are recorded and makes
    // project_and_wait throw.
    if (projection.enqueue_dust_frame(device, commands, frame, 256, 224, 0, 1) == nullptr) {
      return nullptr;
    }
    return projection.enqueue_dust_spans(commands, 896, 4, 3, {0, 0}, {}, {});
  };
  project_and_wait(device, projection, draw);
  for (auto _ : state) project_and_wait(device, projection, draw);
}

void BM_SoftwarePointOperations(benchmark::State& state) {
  const zorvane::assets::Shape shape = cloud_shape();
  // Argument 0 measures the word path and 1 the continuous one. The flag also sets subpixel below
  // and reaches project_point twice, once inverted.
  const bool continuous = state.range(0) != 0;
  RenderPose pose = bench_pose(continuous);
  pose.subpixel = continuous;
  for (auto _ : state) {
    // One iteration handles all 4,000 points on the calling thread, the same set that one GPU
    // iteration projects, so the times can be set side by side.
    for (const zorvane::assets::Vec3i& point : shape.points) {
      const Vec3 turned = rotate(point, pose, 0);
      // The results are not used, so without this the compiler could drop the projection being
      // measured.
      benchmark::DoNotOptimize(
          project_point(turned, 256, !continuous, pose.vanish[0], pose.vanish[1], continuous));
    }
  }
}

BENCHMARK(BM_GpuNativeProjection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuContinuousProjection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuProjectedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuDustWithSpans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwarePointOperations)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
