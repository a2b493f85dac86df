/*
 * Turns frame time or a presentation rate into whole logic steps and a fraction, and measures the
 * rate of presented frames. Both step clocks add what a frame brings to an integer remainder,
 * divide by the size of a step, return the quotient and carry the rest, so rounding never builds
 * up. Their advance methods check arguments before writing state, so a throw leaves the clock as
 * it was. Nothing here locks, so calls on one object must not overlap.
 */
#include "timing/frame_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zorvane::timing {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

FixedStepClock::FixedStepClock(std::uint32_t simulation_hz,
                               std::chrono::nanoseconds maximum_frame_time)
    : simulation_hz_(simulation_hz), maximum_frame_time_(maximum_frame_time) {
  // Zero would break the divisions by the rate below, and a rate above 1,000,000,000 would make
  // step_duration zero.
  if (simulation_hz == 0 || simulation_hz > kNanosecondsPerSecond) {
    throw std::invalid_argument("simulation_hz must be in [1, 1,000,000,000]");
  }
  if (maximum_frame_time.count() <= 0) {
    throw std::invalid_argument("maximum_frame_time must be positive");
  }
}

FixedStepClock::Result FixedStepClock::advance(std::chrono::nanoseconds elapsed) {
  const std::int64_t non_negative = std::max<std::int64_t>(elapsed.count(), 0);
  // Time beyond the maximum is dropped, not carried into later frames, so a long stall cannot
  // cause a burst of catch-up steps.
  const std::int64_t limited = std::min(non_negative, maximum_frame_time_.count());
  const auto scaled_time = static_cast<std::uint64_t>(limited);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The sum with the carried remainder is checked too, so a huge maximum frame time cannot wrap.
  if (scaled_time > kMax / simulation_hz_ || scaled_time * simulation_hz_ > kMax - accumulator_) {
    throw std::overflow_error("elapsed time is too large");
  }
  // In ns x hz one step is always 1,000,000,000 units: at 60 Hz, 16,666,667 ns gives
  // 1,000,000,020, one step with 20 carried.
  const std::uint64_t total = scaled_time * simulation_hz_ + accumulator_;
  accumulator_ = total % kNanosecondsPerSecond;
  Result result;
  result.steps = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      total / kNanosecondsPerSecond, std::numeric_limits<std::uint32_t>::max()));
  result.fraction = static_cast<double>(accumulator_) / static_cast<double>(kNanosecondsPerSecond);
  result.clamped = non_negative > maximum_frame_time_.count();
  return result;
}

std::chrono::nanoseconds FixedStepClock::step_duration() const {
  return std::chrono::nanoseconds(
      static_cast<std::int64_t>(kNanosecondsPerSecond / simulation_hz_));
}

RasterPhaseClock::Result RasterPhaseClock::advance(std::uint32_t presentation_rate,
                                                   std::uint32_t speed_multiplier) {
  // Zero is tested first because the remainder by zero is undefined.
  if (presentation_rate == 0 || kPhasesPerSecond % presentation_rate != 0) {
    throw std::invalid_argument("presentation_rate must divide 1,440");
  }
  if (speed_multiplier == 0) {
    throw std::invalid_argument("speed_multiplier cannot be zero");
  }
  // Widened to 64 bits before multiplying, since a large multiplier times the phases per frame can
  // exceed 32 bits.
  const std::uint64_t phases =
      std::uint64_t{speed_multiplier} * (kPhasesPerSecond / presentation_rate) + phase_;
  phase_ = static_cast<std::uint32_t>(phases % kPhasesPerStep);
  Result result;
  result.steps = static_cast<std::uint32_t>(phases / kPhasesPerStep);
  result.fraction = static_cast<double>(phase_) / kPhasesPerStep;
  return result;
}

void RasterPhaseClock::synchronize(double fraction) {
  // NaN passes through clamp unchanged, and converting it to an integer is undefined.
  if (std::isnan(fraction)) {
    phase_ = 0;
    return;
  }
  const double scaled = std::floor(kPhasesPerStep * std::clamp(fraction, 0.0, 1.0));
  // A fraction of 1.0 scales to 24, but the phase must stay below 24.
  phase_ = std::min<std::uint32_t>(kPhasesPerStep - 1, static_cast<std::uint32_t>(scaled));
}

LiveFpsCounter::LiveFpsCounter(std::chrono::nanoseconds period)
    : period_(period), window_start_(Clock::now()) {
  // With a zero period, a frame at the window start would divide by zero seconds in record_frame.
  if (period.count() <= 0) {
    throw std::invalid_argument("FPS sample period must be positive");
  }
}

void LiveFpsCounter::reset(Clock::time_point start, std::uint32_t initial_fps) {
  window_start_ = start;
  frames_ = 0;
  fps_ = initial_fps;
}

void LiveFpsCounter::record_frame(Clock::time_point presented) {
  if (presented < window_start_) {
    // The clock went backwards: start a new window and keep the published value.
    window_start_ = presented;
    frames_ = 0;
    return;
  }
  // Counted before the period check so that the frame closing the window is included.
  ++frames_;
  const auto elapsed = presented - window_start_;
  if (elapsed >= period_) {
    // Divides by the time really elapsed, which may exceed the period when a frame comes late; the
    // 0.5 rounds to the nearest whole rate.
    const double seconds = std::chrono::duration<double>(elapsed).count();
    fps_ = static_cast<std::uint32_t>(frames_ / seconds + 0.5);
    window_start_ = presented;
    frames_ = 0;
  }
}

}  // namespace zorvane::timing
