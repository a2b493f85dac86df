// Turns one presented frame into whole 60 Hz logic steps and the fraction between two ticks.
// Real play uses elapsed time (at most 250 ms of it per frame, after the speed multiplier);
// deterministic test runs and the frame-debug mode count raster phases instead, so the same
// script always meets the same ticks.
#pragma once

#include <chrono>
#include <cstdint>

#include "timing/frame_clock.h"

namespace zorvane::app {

struct LogicSteps {
  uint32_t steps = 0;
  double fraction = 0.0;
};

class LogicClock {
 public:
  static constexpr uint32_t kLogicHz = 60;
  static constexpr std::chrono::milliseconds kMostCatchUp{250};

  // `deterministic`: unpaced or fixed-raster test runs.
  LogicClock(bool deterministic, uint64_t now_ns);

  LogicSteps advance(uint64_t now_ns, uint32_t presentation_rate, uint32_t speed, bool frame_debug);
  // After a load: no time from before `now_ns` is caught up. The deterministic clock resumes at
  // `raster_phase` (0-23), the phase a loaded slot was saved at.
  void reset(uint64_t now_ns, uint32_t raster_phase = 0);
  uint32_t raster_phase() const { return raster_.phase(); }
  // Entering the frame-debug mode: its raster phases continue from the fraction shown.
  void enter_frame_debug(double fraction);
  // Leaving it: the elapsed-time clock starts from `now_ns`, so the pause is not caught up.
  void leave_frame_debug(uint64_t now_ns);

 private:
  bool deterministic_;
  uint64_t previous_ns_;
  timing::FixedStepClock fixed_{kLogicHz, kMostCatchUp};
  timing::RasterPhaseClock raster_;
  timing::RasterPhaseClock frame_debug_raster_;
};

}  // namespace zorvane::app
