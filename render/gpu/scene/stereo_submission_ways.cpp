/*
 * Holds the command buffer wrapper, the clock and the eye helpers of the stereo scene, with two of
 * its ways to submit a frame. The split way renders the eyes with one call each and stops if the
 * left fails. The joined way resets both eyes, records the upload, the left eye and the right eye
 * into one command buffer, submits it once and gives both eyes the same fence holder. When a
 * joined step throws before the submission, the wrapper's destructor cancels the buffer, and the
 * eyes' flags and outputs are left for stereo_fail_eyes.
 */
#include <SDL3/SDL_error.h>

#include <iostream>
#include <memory>
#include <stdexcept>

#include "diagnostics/environment.h"
#include "render/gpu/scene/stereo_scene_impl.h"

namespace zorvane::render {

StereoCommandBuffer::~StereoCommandBuffer() {
  cancel();
}

void StereoCommandBuffer::acquire(SDL_GPUDevice* device) {
  // A buffer still held is cancelled first; overwriting the pointer would leave it neither
  // submitted nor cancelled.
  cancel();
  commands_ = SDL_AcquireGPUCommandBuffer(device);
  if (commands_ == nullptr) throw std::runtime_error(SDL_GetError());
}

void StereoCommandBuffer::cancel() {
  if (commands_ != nullptr) SDL_CancelGPUCommandBuffer(commands_);
  // Nulled so that a second cancel, such as the destructor's, does nothing.
  commands_ = nullptr;
}

void StereoCommandBuffer::upload(GpuModelSourcePool* pool) const {
  if (pool != nullptr && !pool->enqueue(commands_)) throw std::runtime_error(pool->status());
}

SDL_GPUFence* StereoCommandBuffer::submit() {
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands_);
  commands_ = nullptr;  // submitted or lost: never cancelled after this
  if (fence == nullptr) throw std::runtime_error(SDL_GetError());
  return fence;
}

// The slow-frame variable only has to be present to start the clock; its value is not examined
// here. The cost line needs the other switch.
StereoTiming::StereoTiming()
    : on_(diagnostics::environment_switch("ZORVANE_TRACE_SCENE_COST") ||
          diagnostics::environment_value("ZORVANE_TRACE_SLOW_FRAME_US") != nullptr),
      cost_trace_(diagnostics::environment_switch("ZORVANE_TRACE_SCENE_COST")) {}

uint64_t StereoTiming::us(Clock::time_point from, Clock::time_point to) {
  // Fractions are cut off, so 1999 ns gives 1. The order of the arguments matters: an interval of
  // -1000 ns would turn into 2^64 - 1. With the clock off both readings are equal and the result
  // is 0.
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count() / 1000);
}

StereoEyes stereo_reset_eyes(GpuStereoScene::Impl& scene, const StereoTiming& timing) {
  // Braced initialisers are evaluated in order and before the loop, so the start precedes the
  // retiring and the caller can measure it.
  StereoEyes eyes{scene.left_eye.impl(), scene.right_eye.impl(), timing.now()};
  const bool serial = diagnostics::environment_switch("ZORVANE_TEST_SERIAL_SCENE");
  for (GpuScene::Impl* eye : {&eyes.left, &eyes.right}) {
    eye->cost = {};
    eye->resident = {};
    eye->ray_output = {};
    if (serial) {
      eye->finish();
    } else {
      eye->retire_submission();
    }
  }
  return eyes;
}

void stereo_fail_eyes(GpuStereoScene::Impl& scene, const std::string& message) noexcept {
  for (GpuScene* eye : {&scene.left_eye, &scene.right_eye}) {
    GpuScene::Impl& impl = eye->impl();
    impl.timestamp_cancel();
    // The joined way raises this flag around the encoding, and a throw in between leaves it set
    // until here.
    impl.managed_submission = false;
    impl.resident = {};
    impl.ray_output = {};
    impl.msaa_output = nullptr;
    impl.status.run([&] {
      impl.status.set(message);
      return true;
    });
  }
}

GpuRasterOutput stereo_encode_eye(GpuScene& eye, SDL_GPUCommandBuffer* commands,
                                  const StereoEyeFrame& frame, std::span<GpuDrawRecord> draws) {
  const GpuRasterOutput output = eye.enqueue_batch(frame.device, commands, frame.width,
                                                   frame.height, draws, {0, 0}, frame.msaa);
  // Null pixels are how a failed batch shows. Throwing unwinds the joined way, whose buffer is
  // then cancelled with the commands of both eyes.
  if (output.pixels == nullptr) throw std::runtime_error(eye.status());
  return output;
}

bool stereo_split_way(GpuStereoScene::Impl& scene, const StereoEyeFrame& frame) {
  // The left eye's command buffer carries the shared upload; the right eye reads it there.
  if (!scene.left_eye.render_resident(frame.device, frame.width, frame.height, frame.left, {0, 0},
                                      frame.msaa, frame.pool)) {
    return false;
  }
  return scene.right_eye.render_resident(frame.device, frame.width, frame.height, frame.right,
                                         {0, 0}, frame.msaa, nullptr);
}

void stereo_joined_way(GpuStereoScene::Impl& scene, const StereoEyeFrame& frame) {
  const StereoTiming timing;
  const StereoEyes eyes = stereo_reset_eyes(scene, timing);
  GpuScene::Impl& left = eyes.left;
  GpuScene::Impl& right = eyes.right;
  const auto t0 = eyes.start;
  const auto t1 = timing.now();

  StereoCommandBuffer commands(frame.device);
  // Recorded ahead of both eyes, because their commands in this buffer read the uploaded sources.
  commands.upload(frame.pool);
  left.managed_submission = true;
  right.managed_submission = true;
  const GpuRasterOutput left_output =
      stereo_encode_eye(scene.left_eye, commands.get(), frame, frame.left);
  const auto t2 = timing.now();
  // Test switch that fails the frame while the shared buffer holds only the left eye's commands.
  if (diagnostics::environment_switch("ZORVANE_TEST_FAIL_STEREO_ENCODING_AFTER_LEFT")) {
    throw std::runtime_error("Injected failure after left eye encoding");
  }
  const GpuRasterOutput right_output =
      stereo_encode_eye(scene.right_eye, commands.get(), frame, frame.right);
  const auto t3 = timing.now();
  left.managed_submission = false;
  right.managed_submission = false;

  // Made before the submission, so nothing can fail between the fence and its owners.
  auto shared = std::make_shared<SharedSubmission>(frame.device, nullptr);
  // If this throws, neither eye has taken a share yet.
  shared->fence = commands.submit();
  left.submissions.share(shared);
  // Both eyes now hold the same object, which lives until the last holder drops it.
  right.submissions.share(std::move(shared));
  // Published only after the submission succeeded, so an eye never offers pixels whose commands
  // were cancelled.
  left.resident = left_output;
  right.resident = right_output;
  left.status.set("Stereo GPU scene submitted jointly resident");
  right.status.set("Stereo GPU scene submitted jointly resident");

  // Without timing the costs stay at the zeros set by stereo_reset_eyes.
  if (!timing.on()) return;
  const auto t4 = timing.now();
  // Retiring and submitting happen once for both eyes and are booked to the left, so adding the
  // two costs counts them once. The left encoding time also includes acquiring the buffer and the
  // shared upload, which fall between t1 and t2.
  left.cost = {.retire_us = StereoTiming::us(t0, t1),
               .encode_us = StereoTiming::us(t1, t2),
               .submit_us = StereoTiming::us(t3, t4),
               .draws = frame.left.size()};
  right.cost = {.encode_us = StereoTiming::us(t2, t3), .draws = frame.right.size()};
  if (timing.cost_trace()) {
    std::cerr << "stereo-scene-cost-us retire=" << StereoTiming::us(t0, t1)
              << " encode=" << StereoTiming::us(t1, t3) << " submit=" << StereoTiming::us(t3, t4)
              << " draws=" << frame.left.size() + frame.right.size() << " submissions=1\n";
  }
}

}  // namespace zorvane::render
