// The parallel way: the right eye is encoded on the worker in a command buffer of its own while
// this thread encodes the left; the left is submitted first (it carries the shared upload), then
// the worker is told to submit or cancel the right.
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "diagnostics/environment.h"
#include "render/gpu/scene/stereo_parallel.h"
#include "render/gpu/scene/stereo_scene_impl.h"

namespace zorvane::render {

namespace {

enum class StereoDecision : uint32_t { kPending = 0, kCancel = 1, kSubmit = 2 };

// What the two threads of one parallel frame hand each other.
struct StereoHandOff {
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;  // the right eye has finished encoding, well or not
  StereoDecision decision = StereoDecision::kPending;
  GpuRasterOutput right_output{};  // all zero when the right eye failed

  void set_ready() {
    {
      const std::lock_guard lock(mutex);
      ready = true;
    }
    changed.notify_all();
  }
  void decide(StereoDecision value) {
    {
      const std::lock_guard lock(mutex);
      decision = value;
    }
    changed.notify_all();
  }
};

// Sets `ready` on every way out of the right eye's encoding.
class StereoReady {
 public:
  explicit StereoReady(StereoHandOff& hand) : hand_(hand) {}
  ~StereoReady() { hand_.set_ready(); }
  StereoReady(const StereoReady&) = delete;
  StereoReady& operator=(const StereoReady&) = delete;

 private:
  StereoHandOff& hand_;
};

// Until disarmed: cancels the right eye's job and waits for it, so that no way out of the frame
// leaves the worker reading this frame's lists or hand-off record.
class StereoJoinRight {
 public:
  StereoJoinRight(GpuStereoScene::Parallel& parallel, StereoHandOff& hand)
      : parallel_(parallel), hand_(hand) {}
  ~StereoJoinRight() {
    if (!armed_) return;
    hand_.decide(StereoDecision::kCancel);
    try {
      parallel_.wait();
    } catch (...) {  // the frame fails anyway; the worker lives on
    }
  }
  StereoJoinRight(const StereoJoinRight&) = delete;
  StereoJoinRight& operator=(const StereoJoinRight&) = delete;
  void disarm() { armed_ = false; }

 private:
  GpuStereoScene::Parallel& parallel_;
  StereoHandOff& hand_;
  bool armed_ = true;
};

// Drops the right eye's outputs after a cancelled or failed submission.
void stereo_clear_right(GpuScene::Impl& eye, StereoHandOff& hand) {
  eye.timestamp_cancel();
  hand.right_output = {};
  eye.msaa_output = nullptr;
  eye.resident = {};
  eye.ray_output = {};
}

// The right eye's job, on the worker. Encoding failures become the eye's status and an empty
// output; the calling thread decides then whether this command buffer is submitted.
void stereo_right_eye_job(GpuScene& eye, const StereoEyeFrame& frame, StereoHandOff& hand) {
  GpuScene::Impl& impl = eye.impl();
  StereoCommandBuffer commands;  // cancelled on every way out unless submitted
  {
    // An acquire failure counts as an encoding failure: the calling thread waits for `ready`.
    const StereoReady ready(hand);
    const auto failed = [&](const char* message) {
      hand.right_output = {};
      impl.managed_submission = false;
      impl.status.set(message);
    };
    try {
      commands.acquire(frame.device);
      impl.managed_submission = true;
      hand.right_output = stereo_encode_eye(eye, commands.get(), frame, frame.right);
      impl.managed_submission = false;
      if (diagnostics::environment_switch("ZORVANE_TEST_FAIL_STEREO_ENCODING_RIGHT")) {
        throw std::runtime_error("Injected right eye encoding failure");
      }
    } catch (const std::exception& error) {
      failed(error.what());
    } catch (...) {
      failed("Unexpected right eye encoding failure");
    }
  }
  StereoDecision decision;
  {
    std::unique_lock lock(hand.mutex);
    hand.changed.wait(lock, [&] { return hand.decision != StereoDecision::kPending; });
    decision = hand.decision;
  }
  if (decision != StereoDecision::kSubmit || hand.right_output.pixels == nullptr) {
    commands.cancel();
    stereo_clear_right(impl, hand);
    return;
  }
  try {
    impl.submissions.submitted(commands.submit());
    impl.resident = hand.right_output;
    impl.status.set("Parallel right GPU scene submitted resident");
  } catch (const std::exception& error) {
    commands.cancel();
    stereo_clear_right(impl, hand);
    impl.status.set(error.what());
  }
}

// Bins every shared raster batch of both lists once, before the worker starts, so that both
// eyes' rasterisers take the bins ready. Only batches of the caller's writable `batches` are
// binned; a record pointing elsewhere keeps unprepared bins and its eye bins its own copy.
void stereo_bin_shared_batches(const StereoEyeFrame& frame) {
  std::unordered_map<const RasterCommands*, RasterCommands*> writable;
  if (frame.batches != nullptr) {
    writable.reserve(frame.batches->size());
    for (RasterCommands& batch : *frame.batches) writable.emplace(&batch, &batch);
  }
  std::unordered_set<const RasterCommands*> binned;
  for (std::span<GpuDrawRecord> list : {frame.left, frame.right}) {
    for (GpuDrawRecord& record : list) {
      auto* draw = std::get_if<GpuRasterDraw>(&record);
      if (draw == nullptr || draw->gpu_bins) continue;
      if (draw->commands == nullptr) throw std::runtime_error("Missing shared raster commands");
      if (draw->prepared_bins) continue;
      const auto found = writable.find(draw->commands);
      if (found == writable.end()) continue;
      if (binned.insert(draw->commands).second) found->second->bin_rows();
      draw->prepared_bins = true;
    }
  }
}

}  // namespace

void stereo_parallel_way(GpuStereoScene::Impl& scene, const StereoEyeFrame& frame) {
  const StereoTiming timing;
  const StereoEyes eyes = stereo_reset_eyes(scene, timing);
  GpuScene::Impl& left = eyes.left;
  GpuScene::Impl& right = eyes.right;
  const auto t0 = eyes.start;
  if (scene.parallel == nullptr) scene.parallel = std::make_unique<GpuStereoScene::Parallel>();
  if (!diagnostics::environment_switch("ZORVANE_TEST_GPU_BINS")) stereo_bin_shared_batches(frame);

  const auto t1 = timing.now();
  StereoCommandBuffer commands(frame.device);
  commands.upload(frame.pool);
  StereoHandOff hand;
  GpuScene& right_eye = scene.right_eye;
  scene.parallel->start(
      [&right_eye, &frame, &hand] { stereo_right_eye_job(right_eye, frame, hand); });
  StereoJoinRight join(*scene.parallel, hand);

  left.managed_submission = true;
  const GpuRasterOutput left_output =
      stereo_encode_eye(scene.left_eye, commands.get(), frame, frame.left);
  left.managed_submission = false;
  if (diagnostics::environment_switch("ZORVANE_TEST_FAIL_STEREO_ENCODING_AFTER_LEFT")) {
    throw std::runtime_error("Injected failure after left eye encoding");
  }
  {
    std::unique_lock lock(hand.mutex);
    stereo_wait_pumping(lock, hand.changed, [&] { return hand.ready; });
  }
  if (hand.right_output.pixels == nullptr) throw std::runtime_error(right.status.text());

  const auto t2 = timing.now();
  left.submissions.submitted(commands.submit());
  left.resident = left_output;
  left.status.set("Parallel left GPU scene submitted resident");
  hand.decide(StereoDecision::kSubmit);
  scene.parallel->wait();
  join.disarm();
  if (hand.right_output.pixels == nullptr) throw std::runtime_error(right.status.text());

  if (!timing.on()) return;
  const auto t3 = timing.now();
  left.cost = {.retire_us = StereoTiming::us(t0, t1),
               .encode_us = StereoTiming::us(t1, t2),
               .submit_us = StereoTiming::us(t2, t3),
               .draws = frame.left.size()};
  right.cost = {.draws = frame.right.size()};
  if (timing.cost_trace()) {
    std::cerr << "stereo-scene-cost-us retire=" << left.cost.retire_us
              << " encode=" << left.cost.encode_us << " submit=" << left.cost.submit_us
              << " draws=" << frame.left.size() + frame.right.size()
              << " submissions=2 parallel=1\n";
  }
}

}  // namespace zorvane::render
