// Frame-debug mode (F5): the game stands still with its sound paused while the presented frames
// are browsed in the rewind history, F7 back and F6 forward, a held key repeating after 450 ms and
// then every 125 ms. F6 at the live frame lets one normal frame run on the frame-debug raster
// clock, which advances the game by one video step at 60 Hz. Every other frame of the mode ends
// early, idling 8 ms, so the event pump at the top of the next one keeps the window responsive.
// The clock, the sleep and the keys (the event pump's, from SDL's events) come from the caller.
#pragma once

#include <cstdint>

#include "app/driver/loop/presentation_pacer.h"

namespace zorvane::render {
class PresentationHistory;
}
namespace zorvane::timing {
class LiveFpsCounter;
}

namespace zorvane::app {

class FrameLoopHost;
class LogicClock;
class Window;
struct FrameLoopState;

inline constexpr uint64_t kBrowseRepeatNs = 125'000'000;
inline constexpr uint64_t kFrameDebugIdleNs = 8'000'000;

// The repeat after the one due at `repeat_at` (reached by `now_ns`): the first point after
// `now_ns` a whole number of periods on, so repeats missed meanwhile are dropped. A repeat not
// yet due stays where it is.
uint64_t next_browse_repeat(uint64_t repeat_at, uint64_t now_ns);

// What the mode acts on besides the loop's state.
struct FrameDebugContext {
  Window& window;
  FrameLoopHost& host;                   // audio, the mouse mode, the pads
  render::PresentationHistory* history;  // null while rewind is off
  LogicClock& clock;
  timing::LiveFpsCounter& frame_rate;
  const PacerClock& time;
  uint32_t presentation_rate = 60;  // PRESENTATION_FPS
};

enum class FrameDebugStep {
  kFrameGoesOn,  // a normal frame (the mode is off, or F6 at the live frame)
  kFrameEnds,    // the rest of the frame is skipped
};

// Once per frame, after the renderer changes: F5 enters or leaves the mode, then the mode's
// keys act.
FrameDebugStep run_frame_debug(FrameLoopState& state, const FrameDebugContext& context);

}  // namespace zorvane::app
