// The presentation pacer and the logic clock on a fake clock: deadlines from the schedule's
// start, restarts on a rate change or a frame more than 250 ms late, and the catch-up limit.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/driver/loop/logic_clock.h"
#include "app/driver/loop/presentation_pacer.h"

namespace zorvane::app {
namespace {

constexpr uint64_t kMs = 1'000'000;

// Time stands still unless the pacer sleeps or the test moves it on.
struct FakeClock {
  uint64_t now = 1'000 * kMs;
  std::vector<uint64_t> sleeps;

  PacerClock clock() {
    return {.now_ns = [this] { return now; },
            .sleep_ns =
                [this](uint64_t ns) {
                  sleeps.push_back(ns);
                  now += ns;
                }};
  }
};

TEST(PresentationPacer, WaitsForEachDeadlineFromTheScheduleStart) {
  FakeClock fake;
  PresentationPacer pacer(fake.clock());
  const uint64_t start = fake.now;
  for (int frame = 1; frame <= 3; ++frame) {
    fake.now += 5 * kMs;  // the frame's own work
    pacer.wait_for_next_frame(60);
    EXPECT_EQ(fake.now, start + frame * 1'000'000'000ull / 60) << "frame " << frame;
  }
  EXPECT_EQ(pacer.frames(), 3u);
}

TEST(PresentationPacer, RestartsOnARateChangeOrAFrameMoreThan250MsLate) {
  constexpr uint64_t kFrame2 = 2 * 1'000'000'000ull / 60;  // the second deadline
  struct Case {
    const char* name;
    uint64_t second_wait_at;  // since the schedule's start
    uint32_t second_rate = 60;
    uint64_t frames_after = 2;
    bool restarted = false;  // the schedule starts again from the second wait's reading
  };
  const Case cases[] = {
      {.name = "early", .second_wait_at = 20 * kMs},
      {.name = "200 ms late is caught up", .second_wait_at = kFrame2 + 200 * kMs},
      {.name = "250 ms late is caught up", .second_wait_at = kFrame2 + 250 * kMs},
      {.name = "250 ms and 1 ns late restarts",
       .second_wait_at = kFrame2 + 250 * kMs + 1,
       .frames_after = 0,
       .restarted = true},
      {.name = "a new rate restarts",
       .second_wait_at = 20 * kMs,
       .second_rate = 120,
       .frames_after = 1,
       .restarted = true},
      {.name = "rate 0 paces at 60", .second_wait_at = 20 * kMs, .second_rate = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock fake;
    PresentationPacer pacer(fake.clock());
    const uint64_t start = pacer.frame_zero();
    pacer.wait_for_next_frame(60);
    fake.now = start + c.second_wait_at;
    pacer.wait_for_next_frame(c.second_rate);
    EXPECT_EQ(pacer.frames(), c.frames_after);
    EXPECT_EQ(pacer.frame_zero(), c.restarted ? start + c.second_wait_at : start);
  }
}

TEST(PresentationPacer, ALateFrameDoesNotBurstAfterARestart) {
  FakeClock fake;
  PresentationPacer pacer(fake.clock());
  pacer.wait_for_next_frame(60);
  fake.now += 2'000 * kMs;  // a two-second stall
  pacer.wait_for_next_frame(60);
  fake.sleeps.clear();
  pacer.wait_for_next_frame(60);
  // The next frame waits a whole frame again instead of rushing through 120 missed ones.
  ASSERT_EQ(fake.sleeps.size(), 1u);
  EXPECT_EQ(fake.sleeps[0], 1'000'000'000ull / 60);
}

TEST(LogicClock, TheCatchUpLimitCapsStepsPerFrame) {
  struct Case {
    const char* name;
    uint64_t elapsed_ms;
    uint32_t speed;
    uint32_t steps;
  };
  // One 60 fps frame is 16.67 ms; 250 ms is 15 steps.
  const Case cases[] = {
      {"one frame at speed 1", 17, 1, 1},
      {"speed 5", 17, 5, 5},
      {"speed 20 is capped at 250 ms", 17, 20, 15},
      {"a stall is capped at 250 ms", 2'000, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogicClock clock(false, 0);
    EXPECT_EQ(clock.advance(c.elapsed_ms * kMs, 60, c.speed, false).steps, c.steps);
  }
}

TEST(LogicClock, DeterministicRunsCountRasterPhases) {
  LogicClock clock(true, 0);
  // Time plays no part: a 60 Hz frame is one step, a 120 Hz frame half of one.
  EXPECT_EQ(clock.advance(5'000 * kMs, 60, 1, false).steps, 1u);
  EXPECT_EQ(clock.advance(5'000 * kMs, 60, 2, false).steps, 2u);
  const LogicSteps half = clock.advance(0, 120, 1, false);
  EXPECT_EQ(half.steps, 0u);
  EXPECT_DOUBLE_EQ(half.fraction, 0.5);
  // Frame-debug mode has its own phases and never speeds up.
  EXPECT_EQ(clock.advance(0, 60, 20, true).steps, 1u);
}

TEST(LogicClock, ResetDropsTheTimeBeforeIt) {
  LogicClock clock(false, 0);
  clock.reset(10'000 * kMs);
  EXPECT_EQ(clock.advance(10'000 * kMs + 17 * kMs, 60, 1, false).steps, 1u);
}

TEST(LogicClock, ADeterministicResetResumesAtTheGivenRasterPhase) {
  for (uint32_t phase = 0; phase < 24; ++phase) {
    SCOPED_TRACE(phase);
    LogicClock clock(true, 0);
    clock.advance(0, 120, 1, false);
    clock.reset(0, phase);
    EXPECT_EQ(clock.raster_phase(), phase);
    const LogicSteps next = clock.advance(0, 120, 1, false);
    EXPECT_EQ(next.steps, phase >= 12 ? 1u : 0u);
    EXPECT_EQ(clock.raster_phase(), (phase + 12) % 24);
  }
}

}  // namespace
}  // namespace zorvane::app
