/*
 * Feeds frames to a tracker that counts new shots and to a response that turns health losses and
 * firing counts into a small camera pose. A response compares each frame with the one before it,
 * so `started` supplies a first frame and later updates cause or age an event. The pose then
 * depends on how much unpaused time has passed since that event. Calls have to go forward in time
 * with the same stream and mode, or the response starts again from the zero pose.
 */
#include "render/presentation/camera_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zorvane::render {
namespace {

// Bits 0 and 1 ask for the shake, bits 2 and 3 for the kick. Setting one pair at a time keeps the
// other motion out of the expected pose.
constexpr uint32_t kShake3 = 0x3;
constexpr uint32_t kKick3 = 0xC;

TEST(CameraShotTracker, CountsFramesWithANewShot) {
  CameraShotTracker tracker;
  const std::vector<uint64_t> first{1, 2};
  const std::vector<uint64_t> three_new{1, 2, 3, 4, 5};
  const std::vector<uint64_t> none{};
  EXPECT_EQ(tracker.observe(9, first), 0u) << "the first observation counts nothing";
  EXPECT_EQ(tracker.observe(9, first), 0u) << "the same ids count nothing";
  EXPECT_EQ(tracker.observe(9, three_new), 1u) << "three new ids count once";
  // The empty frame leaves the total at 1 but replaces the remembered ids, so ids 1 and 2 are new
  // again two lines further on.
  EXPECT_EQ(tracker.observe(9, none), 1u);
  EXPECT_TRUE(tracker.previous_shots().empty());
  EXPECT_EQ(tracker.observe(9, first), 2u) << "after an empty frame every id is new";
  EXPECT_EQ(tracker.observe(10, three_new), 0u) << "another stream starts again";
}

// One response after a restart at t = 1 with health 20, then a frame at `time`.
CameraResponse started(uint32_t mode) {
  CameraResponse response;
  // The arguments are time, stream, mode, health, firing count and pause flag.
  EXPECT_EQ(response.update(1.0, 4, mode, 20, 0, false), CameraResponsePose{});
  return response;
}

TEST(CameraResponse, ImpactStrengthFromTheHealthLoss) {
  struct Case {
    uint32_t health;
    double strength;
  };
  // The strength is sqrt(loss / 8), capped at 1: from 20 to 18 gives sqrt(0.25) = 0.5, and a loss
  // of 8 already reaches the cap.
  for (const Case c :
       {Case{18, 0.5}, Case{10, 1.0}, Case{12, 1.0}, Case{19, std::sqrt(0.125)}, Case{25, 0.0}}) {
    CameraResponse response = started(kShake3);
    response.update(1.05, 4, kShake3, c.health, 0, false);
    EXPECT_DOUBLE_EQ(response.impact_strength(), c.strength) << c.health;
  }
}

TEST(CameraResponse, HealthRiseStartsNothing) {
  CameraResponse response = started(kShake3);
  // Health is unsigned, so 20 - 30 would wrap to a huge loss if a rise were not told apart first.
  EXPECT_EQ(response.update(1.05, 4, kShake3, 30, 0, false), CameraResponsePose{});
}

TEST(CameraResponse, ShakeAtFullStrength) {
  CameraResponse response = started(kShake3);
  response.update(1.0, 4, kShake3, 10, 0, false);
  const CameraResponsePose pose = response.update(1.1, 4, kShake3, 10, 0, false);
  // The hit is 0.1 s old here: the decay is 6 per second, and the sines run at 42 and 31 radians
  // per second.
  EXPECT_NEAR(pose.x, 0.024 * std::exp(-0.6) * std::sin(4.2), 1e-15);
  EXPECT_NEAR(pose.y, 0.024 * std::exp(-0.6) * std::sin(3.1), 1e-15);
  EXPECT_EQ(pose.z, 0.0);
}

TEST(CameraResponse, KickOnANewFiringCount) {
  CameraResponse response = started(kKick3);
  response.update(1.0, 4, kKick3, 20, 1, false);
  const CameraResponsePose pose = response.update(1.2, 4, kKick3, 20, 1, false);
  // The shot is 0.2 s old and the kick decays at 9 per second from -0.02.
  EXPECT_NEAR(pose.x, -0.02 * std::exp(-9 * 0.2), 1e-15);
  EXPECT_EQ(pose.y, 0.0);
}

TEST(CameraResponse, PauseFreezesAndResumesFromTheSamePhase) {
  CameraResponse paused = started(kShake3);
  CameraResponse running = started(kShake3);
  paused.update(1.0, 4, kShake3, 10, 0, false);
  running.update(1.0, 4, kShake3, 10, 0, false);
  const CameraResponsePose before = paused.update(1.05, 4, kShake3, 10, 0, false);
  EXPECT_EQ(paused.update(1.5, 4, kShake3, 10, 0, true), before);
  EXPECT_EQ(paused.update(3.0, 4, kShake3, 10, 0, true), before) << "a long pause keeps going";
  // Paused time does not count, so the hit is 0.05 + 0.05 = 0.1 s old, as it is for the running
  // response at 1.1. The tolerance covers the different rounding of the two sums.
  const CameraResponsePose resumed = paused.update(3.05, 4, kShake3, 10, 0, false);
  const CameraResponsePose expected = running.update(1.1, 4, kShake3, 10, 0, false);
  EXPECT_NEAR(resumed.x, expected.x, 1e-12);
  EXPECT_NEAR(resumed.y, expected.y, 1e-12);
}

TEST(CameraResponse, RestartRules) {
  struct Case {
    const char* name;
    double time;
    uint64_t stream = 4;
    uint32_t mode = kShake3;
  };
  const Case cases[] = {
      {.name = "gap above a second", .time = 2.2},
      {.name = "time runs backwards", .time = 0.5},
      {.name = "another stream", .time = 1.1, .stream = 5},
      {.name = "another mode", .time = 1.1, .mode = 0x2},
      {.name = "mode off", .time = 1.1, .mode = 0},
      {.name = "time not finite", .time = NAN},
  };
  for (const Case& c : cases) {
    CameraResponse response = started(kShake3);
    // This hit sets the strength to 1, so the zeros checked below show that the restart dropped
    // it.
    response.update(1.05, 4, kShake3, 10, 0, false);
    EXPECT_EQ(response.update(c.time, c.stream, c.mode, 10, 0, false), CameraResponsePose{})
        << c.name;
    EXPECT_EQ(response.impact_strength(), 0.0) << c.name;
  }
}

TEST(CameraResponse, UpperModeBitsAreIgnored) {
  CameraResponse response = started(kShake3 | 0x30);
  response.update(1.0, 4, kShake3, 10, 0, false);
  // The mode goes from 0x33 to 0x3 to 0x13. Had a changed upper bit caused a restart, this pose
  // would be zero.
  EXPECT_NE(response.update(1.1, 4, kShake3 | 0x10, 10, 0, false), CameraResponsePose{});
}

}  // namespace
}  // namespace zorvane::render
