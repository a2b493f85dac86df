// The scene's submission bookkeeping: the retirement policy with fences that never signal (two
// in flight do not wait, a third waits for the oldest; shared submissions count too), finish and
// release waiting for everything, a failed wait keeping its fence, and real submissions on the
// software Vulkan device.
#include "render/gpu/scene/scene_submissions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <vector>

#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zorvane::testing::GpuDeviceTest;

// What the fake fence calls saw and how they answer; reset by each test.
struct FakeFenceLog {
  // Nothing in the fakes adds to this set, not even a wait. A fence counts as signalled only when
  // the test lists it here, which lets the policy be seen without timing.
  std::set<uintptr_t> signalled{};
  // A failing wait returns before it records, so this holds the successful waits alone.
  std::vector<std::vector<uintptr_t>> waits{};  // each wait's fences
  std::vector<std::vector<uintptr_t>> responsive_waits{};
  std::vector<uintptr_t> released{};
  bool wait_fails = false;
  bool responsive_fails = false;
};
// The fake calls below capture nothing, so they reach their answers and their record through this
// one global.
FakeFenceLog fake_fences;

// A fake fence is a small integer dressed as a pointer. Neither cast touches memory behind it, so
// it must go only to the fake calls and not to SDL.
uintptr_t fake_id(SDL_GPUFence* fence) {
  return reinterpret_cast<uintptr_t>(fence);
}

SDL_GPUFence* fake_fence(uintptr_t id) {
  return reinterpret_cast<SDL_GPUFence*>(id);
}

// Copies the ids out during the call, because the array belongs to the caller and may be gone when
// the test compares.
std::vector<uintptr_t> fake_ids(SDL_GPUFence* const* fences, uint32_t count) {
  std::vector<uintptr_t> ids;
  for (uint32_t i = 0; i < count; ++i) ids.push_back(fake_id(fences[i]));
  return ids;
}

const SceneFenceCalls kFakeFenceCalls{
    .query = [](SDL_GPUDevice*,
                SDL_GPUFence* fence) { return fake_fences.signalled.count(fake_id(fence)) != 0; },
    .wait =
        [](SDL_GPUDevice*, bool, SDL_GPUFence* const* fences, uint32_t count) {
          // Checked before recording. The error text set here is the one the policy is expected to
          // throw, word for word.
          if (fake_fences.wait_fails) {
            SDL_SetError("fake wait failed");
            return false;
          }
          fake_fences.waits.push_back(fake_ids(fences, count));
          return true;
        },
    .responsive_wait =
        [](SDL_GPUDevice*, bool, SDL_GPUFence* const* fences, uint32_t count) {
          // Sets no SDL error, as this failure is meant to lead on to the plain wait instead of
          // being reported.
          if (fake_fences.responsive_fails) return false;
          fake_fences.responsive_waits.push_back(fake_ids(fences, count));
          return true;
        },
    .release = [](SDL_GPUDevice*,
                  SDL_GPUFence* fence) { fake_fences.released.push_back(fake_id(fence)); }};

class SceneSubmissionPolicy : public ::testing::Test {
 protected:
  // The log outlives each test, so without this reset the waits and releases of one test would
  // show in the next.
  void SetUp() override { fake_fences = FakeFenceLog{}; }

  // One batch: retire what is due, then submit fence `id`.
  void batch(uintptr_t id) {
    // Retiring comes before submitting, so this retire sees only the earlier batches. In batch(3)
    // it finds 1 and 2, which is within the limit, and 3 goes in without a wait.
    submissions.retire(nullptr, record_retired);
    submissions.submitted(fake_fence(id));
  }

  std::vector<uintptr_t> retired;
  // Called once for each fence that is retired, so the order in `retired` is the order the policy
  // chose. It captures `this`, and the fixture stays in place for the whole test.
  SceneSubmissions::RetiredFence record_retired = [this](SDL_GPUFence* fence) {
    retired.push_back(fake_id(fence));
  };
  SceneSubmissions submissions{kFakeFenceCalls};
};

TEST_F(SceneSubmissionPolicy, TwoInFlightDoNotWaitAThirdWaitsForTheOldest) {
  batch(1);
  batch(2);
  submissions.retire(nullptr, record_retired);  // 1 and 2 in flight, neither signalled
  EXPECT_THAT(fake_fences.waits, IsEmpty());
  EXPECT_EQ(submissions.in_flight(), 2u);

  // Now 1, 2 and 3 are in flight. The next retire waits for 1 alone, which brings the count back
  // to two.
  submissions.submitted(fake_fence(3));
  submissions.retire(nullptr, record_retired);
  EXPECT_THAT(fake_fences.waits, ElementsAre(ElementsAre(1u)));
  EXPECT_THAT(retired, ElementsAre(1u));
  EXPECT_THAT(fake_fences.released, ElementsAre(1u));
  EXPECT_EQ(submissions.in_flight(), 2u);
}

TEST_F(SceneSubmissionPolicy, SignalledFencesRetireWithoutALimit) {
  // Batch 2 already retires fence 1 on its way in, and the last retire takes fence 2. Both go
  // although the count is below the limit, because their query answers true.
  fake_fences.signalled = {1, 2};
  batch(1);
  batch(2);
  submissions.retire(nullptr, record_retired);
  EXPECT_THAT(retired, ElementsAre(1u, 2u));
  EXPECT_FALSE(submissions.outstanding());
}

TEST_F(SceneSubmissionPolicy, SharedSubmissionsCountTowardsTheLimit) {
  // The test keeps its own references to these two, standing in for another scene that uses the
  // same submissions.
  auto shared_a = std::make_shared<SharedSubmission>(nullptr, fake_fence(10), kFakeFenceCalls);
  auto shared_b = std::make_shared<SharedSubmission>(nullptr, fake_fence(11), kFakeFenceCalls);
  submissions.share(shared_a);
  submissions.share(shared_b);
  batch(1);
  // One own and two shared make three, one over the limit. The own fence goes first, which leaves
  // exactly the two shared ones.
  submissions.retire(nullptr, record_retired);  // one own and two shared: the own one waits
  EXPECT_THAT(retired, ElementsAre(1u));
  EXPECT_EQ(submissions.shared(), 2u);

  // Own 2 and shared 10, 11 and 12 make four, so two have to go: the own fence first, then the
  // oldest shared one. 11 and 12 remain.
  submissions.submitted(fake_fence(2));
  submissions.share(std::make_shared<SharedSubmission>(nullptr, fake_fence(12), kFakeFenceCalls));
  submissions.retire(nullptr, record_retired);  // own 2 waits, then shared 10
  EXPECT_THAT(retired, ElementsAre(1u, 2u, 10u));
  // The other scene still holds shared 10: its fence stays until that reference goes.
  EXPECT_THAT(fake_fences.released, ElementsAre(1u, 2u));
  // Dropping the last reference is what releases the fence. Retiring a shared submission gives up
  // only this scene's reference to it.
  shared_a.reset();
  EXPECT_THAT(fake_fences.released, ElementsAre(1u, 2u, 10u));
}

TEST_F(SceneSubmissionPolicy, FinishWaitsForTheLastThenAllInFlightTogetherThenEachShared) {
  // Three batches cause no wait of their own, so every wait in the log below comes from finish.
  batch(1);
  batch(2);
  batch(3);
  // No reference is kept here, so fence 10 is released as soon as finish drops it, unlike in the
  // test above.
  submissions.share(std::make_shared<SharedSubmission>(nullptr, fake_fence(10), kFakeFenceCalls));
  submissions.finish(nullptr, record_retired);
  // The newest fence is waited for alone, the older ones in a single call, and the shared one in a
  // call of its own.
  EXPECT_THAT(fake_fences.waits,
              ElementsAre(ElementsAre(3u), ElementsAre(1u, 2u), ElementsAre(10u)));
  EXPECT_THAT(retired, ElementsAre(3u, 1u, 2u, 10u));
  EXPECT_FALSE(submissions.outstanding());
  EXPECT_THAT(fake_fences.released, ElementsAre(3u, 1u, 2u, 10u));
}

TEST_F(SceneSubmissionPolicy, AFailedWaitThrowsTheSdlErrorAndKeepsTheFence) {
  batch(1);
  batch(2);
  submissions.submitted(fake_fence(3));
  // Set only now, with three fences in flight, so that the next retire has to wait and meets the
  // failure.
  fake_fences.wait_fails = true;
  EXPECT_THAT([&] { submissions.retire(nullptr, record_retired); },
              ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("fake wait failed")));
  EXPECT_THAT(fake_fences.released, IsEmpty());
  // The failed wait removed nothing: the fence is still counted and unreleased, so a later call
  // can try it again. The finish below fails in the same way and also leaves work outstanding.
  EXPECT_EQ(submissions.in_flight(), 3u);
  EXPECT_THAT([&] { submissions.finish(nullptr, record_retired); },
              ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("fake wait failed")));
  EXPECT_TRUE(submissions.outstanding());
}

TEST_F(SceneSubmissionPolicy, ReleaseWaitsResponsivelyFallsBackAndAlwaysEmpties) {
  batch(1);
  batch(2);
  submissions.release(nullptr, record_retired);
  // Release goes from newest to oldest, one fence per call, where finish waits for the older ones
  // together.
  EXPECT_THAT(fake_fences.responsive_waits, ElementsAre(ElementsAre(2u), ElementsAre(1u)));
  EXPECT_THAT(fake_fences.waits, IsEmpty());
  EXPECT_FALSE(submissions.outstanding());

  // A fresh log also drops the records of the first part. The same submissions object is used on,
  // which shows that it can take new work after a release.
  fake_fences = FakeFenceLog{.responsive_fails = true};
  batch(3);
  submissions.release(nullptr, record_retired);
  EXPECT_THAT(fake_fences.waits, ElementsAre(ElementsAre(3u)));

  // With both kinds of wait failing, release still must not throw. It gives up the fences
  // regardless, own ones from newest to oldest and then the shared one.
  fake_fences = FakeFenceLog{.wait_fails = true, .responsive_fails = true};
  batch(4);
  batch(5);
  submissions.share(std::make_shared<SharedSubmission>(nullptr, fake_fence(10), kFakeFenceCalls));
  submissions.release(nullptr, record_retired);
  EXPECT_FALSE(submissions.outstanding());
  EXPECT_THAT(fake_fences.released, ElementsAre(5u, 4u, 10u));
}

using SceneSubmissionsDevice = GpuDeviceTest;

TEST_F(SceneSubmissionsDevice, RealSubmissionsRetireAndFinish) {
  // Built without a call table, so this one runs on its default fence calls.
  SceneSubmissions submissions;
  std::vector<SDL_GPUFence*> retired;
  // The pointers are kept for comparison only. The submissions own the fences once submitted, so
  // the test must not release them or use them further.
  const SceneSubmissions::RetiredFence record = [&](SDL_GPUFence* fence) {
    retired.push_back(fence);
  };
  std::vector<SDL_GPUFence*> fences;
  for (int i = 0; i < 4; ++i) {
    submissions.retire(device(), record);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    ASSERT_NE(commands, nullptr) << SDL_GetError();
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    ASSERT_NE(fence, nullptr) << SDL_GetError();
    fences.push_back(fence);
    submissions.submitted(fence);
    // Retire leaves at most two in flight and the submit adds one, hence three at most.
    EXPECT_LE(submissions.in_flight(), 3u);
  }
  submissions.finish(device(), record);
  EXPECT_FALSE(submissions.outstanding());
  // A real device may signal a fence before any retire asks, so the order is left open here and
  // only the set is compared.
  EXPECT_THAT(retired, ::testing::UnorderedElementsAreArray(fences));  // each exactly once

  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  SDL_GPUFence* shared_fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  ASSERT_NE(shared_fence, nullptr) << SDL_GetError();
  submissions.share(std::make_shared<SharedSubmission>(device(), shared_fence));
  submissions.release(device(), record);
  EXPECT_FALSE(submissions.outstanding());
  // The four earlier fences are already in `retired`, so a shared fence at the back shows that
  // release reported it through the callback too.
  EXPECT_EQ(retired.back(), shared_fence);
}

}  // namespace
}  // namespace zorvane::render
