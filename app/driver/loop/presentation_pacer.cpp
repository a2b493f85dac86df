/*
 * Turns a target rate into sleeps: each call works out one frame's deadline from state kept
 * between calls and waits out what remains.
 */
#include "app/driver/loop/presentation_pacer.h"

#include <SDL3/SDL_timer.h>

namespace zorvane::app {

PacerClock sdl_pacer_clock() {
  return {.now_ns = [] { return static_cast<uint64_t>(SDL_GetTicksNS()); },
          .sleep_ns = [](uint64_t ns) { SDL_DelayPrecise(ns); }};
}

PresentationPacer::PresentationPacer(PacerClock clock)
    : clock_(std::move(clock)), frame_zero_(clock_.now_ns()) {}

void PresentationPacer::wait_for_next_frame(uint32_t fps) {
  if (fps == 0) fps = kDefaultFps;
  const uint64_t first = clock_.now_ns();
  if (fps == fps_) {
    ++frames_;
  } else {
    frame_zero_ = first;
    fps_ = fps;
    frames_ = 1;
  }
  // Multiplying before dividing keeps the fraction: at 60 fps frame 1 is due after 16,666,666 ns
  // and frame 3 after exactly 50,000,000.
  const uint64_t deadline = frame_zero_ + frames_ * 1'000'000'000ull / fps;
  const uint64_t now = clock_.now_ns();
  if (now < deadline) {
    clock_.sleep_ns(deadline - now);
  } else if (now - deadline > kMostLatenessNs) {
    frame_zero_ = now;
    frames_ = 0;
  }
}

}  // namespace zorvane::app
