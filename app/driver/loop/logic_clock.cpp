#include "app/driver/loop/logic_clock.h"

#include <algorithm>

namespace zorvane::app {

LogicClock::LogicClock(bool deterministic, uint64_t now_ns)
    : deterministic_(deterministic), previous_ns_(now_ns) {}

LogicSteps LogicClock::advance(uint64_t now_ns, uint32_t presentation_rate, uint32_t speed,
                               bool frame_debug) {
  // A rate of 0 never reaches a clock: it would stall the raster phases.
  const uint32_t rate = presentation_rate == 0 ? kLogicHz : presentation_rate;
  if (frame_debug) {
    const auto result = frame_debug_raster_.advance(std::max(rate, kLogicHz), 1);
    return {result.steps, result.fraction};
  }
  if (deterministic_) {
    const auto result = raster_.advance(rate, speed);
    return {result.steps, result.fraction};
  }
  const uint64_t elapsed = now_ns > previous_ns_ ? now_ns - previous_ns_ : 0;
  previous_ns_ = now_ns;
  const auto result = fixed_.advance(std::chrono::nanoseconds(elapsed * speed));
  return {result.steps, result.fraction};
}

void LogicClock::enter_frame_debug(double fraction) {
  frame_debug_raster_.synchronize(fraction);
}

void LogicClock::leave_frame_debug(uint64_t now_ns) {
  fixed_.reset();
  previous_ns_ = now_ns;
}

void LogicClock::reset(uint64_t now_ns, uint32_t raster_phase) {
  fixed_.reset();
  raster_.reset();
  // The middle of the phase's span, so that rounding cannot land on the one before.
  if (raster_phase != 0) {
    raster_.synchronize((raster_phase + 0.5) / timing::RasterPhaseClock::kPhasesPerStep);
  }
  previous_ns_ = now_ns;
}

}  // namespace zorvane::app
