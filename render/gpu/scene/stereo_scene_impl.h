// The private state of GpuStereoScene and the pieces its submission ways share: one frame's
// inputs, a command buffer that cancels itself unless submitted, the eyes' reset before and
// clean-up after a joined or parallel frame, and the three ways (stereo_submission_ways.cpp,
// stereo_parallel_way.cpp). The ways reach into the eyes' scene internals (managed-submission
// flag, cost, resident output, submissions) through GpuScene::impl().
#pragma once

#include <SDL3/SDL_gpu.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/gpu/scene/gpu_stereo_scene.h"
#include "render/gpu/scene/scene_impl.h"
#include "render/scene/draw_records.h"
#include "render/software/raster_commands.h"

namespace zorvane::render {

struct GpuStereoScene::Impl {
  Impl();
  // Releases first (defined where Parallel is complete); the right eye goes before the left.
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Stops the worker, releases the left eye, then the right, then drops the shared pool.
  void release();

  GpuScene left_eye;
  GpuScene right_eye;
  bool frame_valid = false;
  std::unique_ptr<Parallel> parallel;  // made on the first parallel frame
  std::unique_ptr<GpuModelSourcePool> source_pool;
};

// One stereo frame as the ways draw it: both eye lists (writable, so the parallel way can mark
// the batches it binned) and the shared source pool of this frame (null when nothing was
// prepared).
struct StereoEyeFrame {
  SDL_GPUDevice* device = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<GpuDrawRecord> left;
  std::span<GpuDrawRecord> right;
  const GpuScene::MsaaSettings* msaa = nullptr;
  GpuModelSourcePool* pool = nullptr;
  std::deque<RasterCommands>* batches = nullptr;  // the caller's writable raster batches
};

// A command buffer acquired by the stereo scene: cancelled when it goes unsubmitted.
class StereoCommandBuffer {
 public:
  // None yet (see acquire).
  StereoCommandBuffer() = default;
  // Acquires at once (see acquire).
  explicit StereoCommandBuffer(SDL_GPUDevice* device) { acquire(device); }
  ~StereoCommandBuffer();
  StereoCommandBuffer(const StereoCommandBuffer&) = delete;
  StereoCommandBuffer& operator=(const StereoCommandBuffer&) = delete;

  // Throws std::runtime_error with SDL's error text when none can be acquired.
  void acquire(SDL_GPUDevice* device);
  // Cancels the command buffer when one is held and unsubmitted.
  void cancel();
  SDL_GPUCommandBuffer* get() const { return commands_; }
  // Uploads the pool's pending sources first, when there is a pool; throws its status on failure.
  void upload(GpuModelSourcePool* pool) const;
  // Submits with a fence; from here on it is never cancelled. A null fence throws SDL's error.
  SDL_GPUFence* submit();

 private:
  SDL_GPUCommandBuffer* commands_ = nullptr;
};

// The clock of the joined and parallel ways: on with ZORVANE_TRACE_SCENE_COST or
// ZORVANE_TRACE_SLOW_FRAME_US; every reading is the epoch when off.
class StereoTiming {
 public:
  using Clock = std::chrono::steady_clock;
  StereoTiming();
  bool on() const { return on_; }
  bool cost_trace() const { return cost_trace_; }
  Clock::time_point now() const { return on_ ? Clock::now() : Clock::time_point{}; }
  // Whole microseconds from `from` to `to`.
  static uint64_t us(Clock::time_point from, Clock::time_point to);

 private:
  bool on_;
  bool cost_trace_;
};

// Both eyes of a joined or parallel frame, and when it started (the epoch without timing).
struct StereoEyes {
  GpuScene::Impl& left;
  GpuScene::Impl& right;
  StereoTiming::Clock::time_point start;
};
// Takes the start, then zeroes each eye's cost, resident and ray outputs and retires its finished
// submissions, left first (waits for all of them with ZORVANE_TEST_SERIAL_SCENE).
StereoEyes stereo_reset_eyes(GpuStereoScene::Impl& scene, const StereoTiming& timing);
// A joined or parallel frame failed: both eyes lose their pending timestamps, managed flag,
// outputs and MSAA colour, and take `message` as status.
void stereo_fail_eyes(GpuStereoScene::Impl& scene, const std::string& message) noexcept;
// The eye's batch output, or its status text thrown when the batch failed.
GpuRasterOutput stereo_encode_eye(GpuScene& eye, SDL_GPUCommandBuffer* commands,
                                  const StereoEyeFrame& frame, std::span<GpuDrawRecord> draws);

// The ways. Split answers false with the eyes' own failure handling; joined and parallel throw,
// and the caller ends the frame with stereo_fail_eyes.
bool stereo_split_way(GpuStereoScene::Impl& scene, const StereoEyeFrame& frame);
void stereo_joined_way(GpuStereoScene::Impl& scene, const StereoEyeFrame& frame);
void stereo_parallel_way(GpuStereoScene::Impl& scene, const StereoEyeFrame& frame);

}  // namespace zorvane::render
