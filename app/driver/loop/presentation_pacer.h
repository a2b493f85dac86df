// Paces presented frames to the presentation rate. Deadlines are counted from the start of the
// schedule (frame n at start + n / fps), so rounding never accumulates; a change of rate starts
// a new schedule, and a frame missed by more than 250 ms starts one from the late reading
// instead of rushing through the missed frames.
#pragma once

#include <cstdint>
#include <functional>

namespace zorvane::app {

// Where the pacer reads the time and how it sleeps; tests hand it a fake.
struct PacerClock {
  std::function<uint64_t()> now_ns;        // a steady clock, in nanoseconds
  std::function<void(uint64_t)> sleep_ns;  // sleeps at least this long
};

// SDL's tick counter and SDL_DelayPrecise.
PacerClock sdl_pacer_clock();

class PresentationPacer {
 public:
  static constexpr uint32_t kDefaultFps = 60;
  static constexpr uint64_t kMostLatenessNs = 250'000'000;

  explicit PresentationPacer(PacerClock clock);

  // Waits until the next frame's deadline at `fps`. A rate of 0 (which no settings file can
  // hold, but a damaged state could) paces at 60 rather than dividing by zero.
  void wait_for_next_frame(uint32_t fps);

  uint64_t frame_zero() const { return frame_zero_; }
  uint64_t frames() const { return frames_; }
  uint32_t fps() const { return fps_; }

 private:
  PacerClock clock_;
  uint64_t frame_zero_;
  uint64_t frames_ = 0;
  uint32_t fps_ = kDefaultFps;
};

}  // namespace zorvane::app
