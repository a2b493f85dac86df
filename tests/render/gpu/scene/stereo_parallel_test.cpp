// The stereo encoder worker: jobs run on its own thread one at a time, a job's exception comes
// back from wait() and the worker runs the next job, a second job is refused while one is out,
// and the waiting thread keeps the window's event hook running (uninstalled during the call).
#include "render/gpu/scene/stereo_parallel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(StereoParallel, RunsJobsOnItsThreadAndRethrowsTheirFailures) {
  GpuStereoScene::Parallel worker;
  std::thread::id ran_on;
  worker.start([&] { ran_on = std::this_thread::get_id(); });
  worker.wait();
  EXPECT_NE(ran_on, std::thread::id{});
  EXPECT_NE(ran_on, std::this_thread::get_id());

  worker.start([] { throw std::runtime_error("right eye failed"); });
  EXPECT_THAT([&] { worker.wait(); }, ThrowsMessage<std::runtime_error>(StrEq("right eye failed")));
  EXPECT_NO_THROW(worker.wait()) << "the failure is taken out once";

  int runs = 0;
  worker.start([&] { ++runs; });
  worker.wait();
  EXPECT_EQ(runs, 1) << "the worker survives a failed job";
}

TEST(StereoParallel, RefusesASecondJobUntilTheFirstIsWaitedFor) {
  GpuStereoScene::Parallel worker;
  std::atomic<bool> release{false};
  worker.start([&] {
    while (!release.load()) std::this_thread::yield();
  });
  EXPECT_THAT(
      [&] { worker.start([] {}); },
      ThrowsMessage<std::runtime_error>(StrEq("Stereo encoder already has a borrowed frame")));
  release.store(true);
  worker.wait();
  bool second = false;
  worker.start([&] { second = true; });
  worker.wait();
  EXPECT_TRUE(second);
}

// The job ends only once the hook has run three times: a wait without pumping would never end.
struct StereoPumpCount {
  std::atomic<int> calls{0};
  bool hook_installed_during_call = false;
};

void stereo_count_pump(void* context) {
  auto* count = static_cast<StereoPumpCount*>(context);
  if (preparation_events != nullptr) count->hook_installed_during_call = true;
  ++count->calls;
}

TEST(StereoParallel, WaitingPumpsTheEventHook) {
  StereoPumpCount count;
  PreparationEventPump pump{.callback = stereo_count_pump, .context = &count};
  PreparationEventPump* const saved = preparation_events;
  preparation_events = &pump;
  {
    GpuStereoScene::Parallel worker;
    worker.start([&] {
      while (count.calls.load() < 3) std::this_thread::yield();
    });
    worker.wait();
  }
  preparation_events = saved;
  EXPECT_GE(count.calls.load(), 3);
  EXPECT_EQ(pump.pumps, static_cast<uint32_t>(count.calls.load()));
  EXPECT_FALSE(count.hook_installed_during_call);
}

TEST(StereoParallel, StopsWhileIdleAndAfterAJob) {
  { GpuStereoScene::Parallel idle; }
  bool ran = false;
  {
    GpuStereoScene::Parallel worker;
    worker.start([&] { ran = true; });
    worker.wait();
  }
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace zorvane::render
