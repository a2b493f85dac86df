/*
 * Pins the arithmetic of the two step clocks and the frame-rate counter, feeding them times and
 * rates by hand so that no expectation depends on how fast the test runs. The tables for advance
 * run their rows in order on one clock, so each row starts from the remainder the row before left,
 * and moving a row changes the later results. Error cases also look at the clock after the throw,
 * because a rejected call must leave its state alone.
 */
#include "timing/frame_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace zorvane::timing {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr nanoseconds kQuarterSecond = milliseconds(250);

// Checks both the exception type and its exact text. An exception of another type is not caught
// here and reaches GoogleTest, which fails the test.
template <typename Exception, typename Function>
void expect_error(Function&& function, const std::string& message) {
  try {
    function();
    FAIL() << "expected: " << message;
  } catch (const Exception& error) {
    EXPECT_EQ(error.what(), message);
  }
}

TEST(FixedStepClock, CarriesTheRemainderAcrossFrames) {
  struct Case {
    std::int64_t elapsed;
    std::uint32_t steps;
    bool clamped;
  };
  // At 60 Hz a step costs 1,000,000,000 units of ns x hz. The first three rows leave 20, 40 and 60
  // units over; the half frames then reach 500,000,100 (no step) and 1,000,000,140 (one step, 140
  // left). The full second is cut to 250 ms, which is exactly 15 steps.
  const Case cases[] = {
      {16'666'667, 1, false}, {16'666'667, 1, false}, {16'666'667, 1, false},
      {8'333'334, 0, false},  {8'333'334, 1, false},  {1'000'000'000, 15, true},
      {-5, 0, false},
  };
  FixedStepClock clock(60, kQuarterSecond);
  double previous_fraction = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    const auto result = clock.advance(nanoseconds(c.elapsed));
    EXPECT_EQ(result.steps, c.steps);
    EXPECT_EQ(result.clamped, c.clamped);
    EXPECT_GE(result.fraction, 0.0);
    EXPECT_LT(result.fraction, 1.0);
    // Negative time counts as zero, so the carried remainder and with it the fraction must stay as
    // they were.
    if (c.elapsed < 0) {
      EXPECT_EQ(result.fraction, previous_fraction);
    }
    previous_fraction = result.fraction;
  }
}

TEST(FixedStepClock, ExactRemainderAfterThreeFrames) {
  FixedStepClock clock(60, kQuarterSecond);
  for (int i = 0; i < 3; ++i) {
    clock.advance(nanoseconds(16'666'667));
  }
  // 3 x 16,666,667 ns x 60 = 3,000,000,060: 60 units left over.
  EXPECT_DOUBLE_EQ(clock.advance(nanoseconds(0)).fraction, 60.0 / 1e9);
  clock.reset();
  EXPECT_EQ(clock.advance(nanoseconds(0)).fraction, 0.0);
}

TEST(FixedStepClock, RateAndStepDuration) {
  const FixedStepClock clock(60, kQuarterSecond);
  EXPECT_EQ(clock.simulation_hz(), 60u);
  // 1,000,000,000 / 60 is 16,666,666.67, rounded down to whole nanoseconds.
  EXPECT_EQ(clock.step_duration(), nanoseconds(16'666'666));
  EXPECT_EQ(FixedStepClock(1'000'000'000, nanoseconds(1)).step_duration(), nanoseconds(1));
}

TEST(FixedStepClock, RejectsInvalidConstruction) {
  expect_error<std::invalid_argument>([] { FixedStepClock(0, kQuarterSecond); },
                                      "simulation_hz must be in [1, 1,000,000,000]");
  // One past the highest rate, at which a step lasts exactly 1 ns.
  expect_error<std::invalid_argument>([] { FixedStepClock(1'000'000'001, kQuarterSecond); },
                                      "simulation_hz must be in [1, 1,000,000,000]");
  expect_error<std::invalid_argument>([] { FixedStepClock(60, nanoseconds(0)); },
                                      "maximum_frame_time must be positive");
  expect_error<std::invalid_argument>([] { FixedStepClock(60, nanoseconds(-1)); },
                                      "maximum_frame_time must be positive");
}

TEST(FixedStepClock, OverflowLeavesTheClockUnchanged) {
  const nanoseconds forever(std::numeric_limits<std::int64_t>::max());
  FixedStepClock clock(1'000'000'000, forever);
  // At this rate 1 ns is one whole step, so nothing is carried and the next call fails on the
  // product alone.
  clock.advance(nanoseconds(1));
  expect_error<std::overflow_error>([&] { clock.advance(forever); }, "elapsed time is too large");
  EXPECT_EQ(clock.advance(nanoseconds(0)).fraction, 0.0);

  // Two units below the limit the product fits, but adding the carried remainder would wrap.
  FixedStepClock slow(2, forever);
  // Leaves 2 units. The longest time doubled is 2^64 - 2, which still fits, but adding those 2
  // gives 2^64.
  slow.advance(nanoseconds(1));
  expect_error<std::overflow_error>([&] { slow.advance(forever); }, "elapsed time is too large");
  EXPECT_DOUBLE_EQ(slow.advance(nanoseconds(0)).fraction, 2.0 / 1e9);
}

TEST(RasterPhaseClock, AdvancesWholePhasesPerFrame) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t speed;
    std::uint32_t steps;
    double fraction;
  };
  // A frame brings 1,440 / rate x speed phases and 24 make a step. The phase left after each row
  // is 12, 0, 0, 0, 3, 4 and 4; the last row adds 24 to the 4 carried and so keeps its fraction.
  const Case cases[] = {
      {120, 1, 0, 0.5},   {120, 1, 1, 0.0},       {60, 5, 5, 0.0},      {20, 1, 3, 0.0},
      {480, 1, 0, 0.125}, {1440, 1, 0, 4.0 / 24}, {60, 1, 1, 4.0 / 24},
  };
  RasterPhaseClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " x" << c.speed);
    const auto result = clock.advance(c.rate, c.speed);
    EXPECT_EQ(result.steps, c.steps);
    EXPECT_DOUBLE_EQ(result.fraction, c.fraction);
  }
}

TEST(RasterPhaseClock, RejectsRatesAndSpeedsWithoutChangingPhase) {
  RasterPhaseClock clock;
  // 1,440 / 480 puts the phase at 3, a nonzero value that shows whether the rejected calls below
  // disturb it.
  clock.advance(480, 1);
  EXPECT_THROW(clock.advance(7, 1), std::invalid_argument);
  EXPECT_THROW(clock.advance(0, 1), std::invalid_argument);
  expect_error<std::invalid_argument>([&] { clock.advance(60, 0); },
                                      "speed_multiplier cannot be zero");
  EXPECT_EQ(clock.phase(), 3u);
  clock.reset();
  EXPECT_EQ(clock.phase(), 0u);
}

TEST(RasterPhaseClock, SynchronizeClampsTheFraction) {
  struct Case {
    double fraction;
    std::uint32_t phase;
  };
  // The phase is 24 x fraction rounded down and held to 0 to 23: 0.99 gives 23.76 and so 23, 0.04
  // gives 0.96 and so 0, 0.0417 gives 1.0008 and so 1. A fraction of 1.0 would give 24, which is
  // no valid phase.
  const Case cases[] = {{1.0, 23}, {-3.0, 0},   {0.5, 12},         {0.99, 23},
                        {0.04, 0}, {0.0417, 1}, {std::nan(""), 0}, {7.0, 23}};
  RasterPhaseClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    clock.synchronize(c.fraction);
    EXPECT_EQ(clock.phase(), c.phase);
  }
}

TEST(LiveFpsCounter, PublishesOncePerPeriod) {
  LiveFpsCounter counter(kQuarterSecond);
  const auto start = LiveFpsCounter::Clock::time_point(std::chrono::seconds(100));
  // Replaces the window start that the constructor read from the real clock.
  counter.reset(start, 42);
  for (int frame = 1; frame <= 14; ++frame) {
    // The last of the 14 frames lands at 249 ms, just short of the period, so the initial 42 still
    // stands.
    counter.record_frame(start + milliseconds(249) * frame / 14);
  }
  EXPECT_EQ(counter.fps(), 42u);
  EXPECT_EQ(counter.frames(), 14u);
  // The frame that closes the window is counted too: 15 frames / 0.25 s = 60.
  counter.record_frame(start + kQuarterSecond);
  EXPECT_EQ(counter.fps(), 60u);
  EXPECT_EQ(counter.frames(), 0u);
  EXPECT_EQ(counter.window_start(), start + kQuarterSecond);
}

TEST(LiveFpsCounter, ClockGoingBackwardsRestartsTheWindow) {
  LiveFpsCounter counter(kQuarterSecond);
  const auto start = LiveFpsCounter::Clock::time_point(std::chrono::seconds(100));
  counter.reset(start, 30);
  counter.record_frame(start + milliseconds(10));
  // Earlier than the window start: the window restarts here, this frame is not counted, and the
  // published 30 stays.
  counter.record_frame(start - milliseconds(5));
  EXPECT_EQ(counter.frames(), 0u);
  EXPECT_EQ(counter.fps(), 30u);
  EXPECT_EQ(counter.window_start(), start - milliseconds(5));
}

TEST(LiveFpsCounter, RejectsNonPositivePeriods) {
  for (const auto period : {nanoseconds(0), nanoseconds(-1)}) {
    expect_error<std::invalid_argument>([&] { LiveFpsCounter counter(period); },
                                        "FPS sample period must be positive");
  }
}

}  // namespace
}  // namespace zorvane::timing
