#pragma once

#include <chrono>
#include <cstdint>

namespace zorvane::timing {

// Turns presented-frame time into whole logic steps plus the fraction between two ticks. The
// remainder is kept in nanoseconds x hz, so no time is lost to rounding from frame to frame.
class FixedStepClock {
 public:
  struct Result {
    std::uint32_t steps = 0;
    double fraction = 0.0;
    bool clamped = false;
  };

  FixedStepClock(std::uint32_t simulation_hz, std::chrono::nanoseconds maximum_frame_time);

  Result advance(std::chrono::nanoseconds elapsed);
  void reset() { accumulator_ = 0; }

  std::uint32_t simulation_hz() const { return simulation_hz_; }
  std::chrono::nanoseconds step_duration() const;

 private:
  std::uint32_t simulation_hz_;
  std::chrono::nanoseconds maximum_frame_time_;
  std::uint64_t accumulator_ = 0;
};

// The deterministic clock: one logic step is 24 raster phases, so every presentation rate that
// divides 1,440 frames per second advances a whole number of phases per frame.
class RasterPhaseClock {
 public:
  static constexpr std::uint32_t kPhasesPerStep = 24;
  static constexpr std::uint32_t kPhasesPerSecond = 1440;

  struct Result {
    std::uint32_t steps = 0;
    double fraction = 0.0;
  };

  Result advance(std::uint32_t presentation_rate, std::uint32_t speed_multiplier);
  void reset() { phase_ = 0; }
  // Lines the phase up with a fraction of the fixed-step clock when the driver switches over.
  void synchronize(double fraction);

  std::uint32_t phase() const { return phase_; }

 private:
  std::uint32_t phase_ = 0;
};

// Counts presented frames and publishes the rate once per sample period.
class LiveFpsCounter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LiveFpsCounter(std::chrono::nanoseconds period);

  void reset(Clock::time_point start, std::uint32_t initial_fps);
  void record_frame(Clock::time_point presented);

  std::uint32_t fps() const { return fps_; }
  std::uint32_t frames() const { return frames_; }
  Clock::time_point window_start() const { return window_start_; }

 private:
  std::chrono::nanoseconds period_;
  Clock::time_point window_start_;
  std::uint32_t frames_ = 0;
  std::uint32_t fps_ = 0;
};

}  // namespace zorvane::timing
