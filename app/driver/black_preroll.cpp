/*
 * Runs the start-up black frames in one loop. Each pass drains the event queue, gives up if a quit
 * came in, then waits for the frame's slot and presents it. The wait and the restart after a stall
 * share one origin and one count.
 */
#include "app/driver/black_preroll.h"

#include <cstdint>

#include <SDL3/SDL.h>

#include "app/shell/startup_trace.h"
#include "app/window/presentation_effects.h"
#include "app/window/window.h"

namespace zorvane::app {
namespace {

constexpr int64_t kLateRestartNs = 250'000'001;

}  // namespace

void present_black_preroll(Window& window, const render::Framebuffer& frame,
                           std::span<const render::Rgba8> palette, bool paced, RestartState& loop) {
  const PresentationEffects effects;
  uint64_t origin = SDL_GetTicksNS();
  uint64_t count = 0;
  const auto paced_present = [&] {
    if (paced) {
      ++count;
      // Deadlines are counted from the origin, so rounding does not add up: frame 1 is due after
      // 16,666,666 ns and frame 3 after exactly 50,000,000.
      const uint64_t deadline = origin + count * 1'000'000'000ull / 60;
      const uint64_t now = SDL_GetTicksNS();
      // The first test keeps the unsigned subtraction from wrapping. After a stall of over 250 ms
      // the schedule restarts at now; otherwise the next frames would follow without delay to
      // catch up.
      if (now >= deadline && static_cast<int64_t>(now - deadline) >= kLateRestartNs) {
        origin = now;
        count = 0;
      } else if (now < deadline) {
        SDL_DelayPrecise(deadline - now);
      }
    }
    window.present(frame, palette, simulation::CircleEffectState{}, effects);
  };
  for (int shown = 0; shown < kBlackPrerollFrames && loop.running; ++shown) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_EVENT_QUIT) loop.running = false;
    }
    if (!loop.running) break;
    // The first frame the user sees ends start-up; its step line shows when that is.
    if (shown == 0) {
      trace_startup_work("black-preroll-first-frame", paced_present);
    } else {
      paced_present();
    }
  }
}

}  // namespace zorvane::app
