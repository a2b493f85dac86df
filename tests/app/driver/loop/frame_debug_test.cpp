// Frame-debug mode driven by pushed key events on a fake clock: F5 in and out, F7 held stepping
// back at the press, after 450 ms and then every 125 ms until the oldest frame, F6 at the live
// frame letting one normal frame through, and the title's position with and without rewind.
#include "app/driver/loop/frame_debug.h"

#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/driver/loop/event_pump.h"
#include "app/driver/loop/frame_loop_state.h"
#include "app/driver/loop/logic_clock.h"
#include "app/driver/loop/rewind_recorder.h"
#include "app/window/window_title.h"
#include "fake_loop_host.h"
#include "tests/app/driver/loop/loop_window.h"
#include "timing/frame_clock.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;

constexpr uint64_t kMillisecond = 1'000'000;

SDL_Event browse_key(SDL_Scancode code, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  event.key.scancode = code;
  event.key.down = down;
  return event;
}

// A frame of 4 x 2 pixels all of one shade.
std::vector<uint8_t> shaded_frame(uint8_t shade) {
  return std::vector<uint8_t>(4 * 2 * 4, shade);
}

TEST(BrowseRepeat, MissedRepeatsAreDropped) {
  struct Case {
    uint64_t due;
    uint64_t now;
    uint64_t next;
  };
  const Case cases[] = {
      {450 * kMillisecond, 450 * kMillisecond, 575 * kMillisecond},  // on time
      {450 * kMillisecond, 456 * kMillisecond, 575 * kMillisecond},  // a little late
      {450 * kMillisecond, 700 * kMillisecond,
       825 * kMillisecond},  // two periods late: one repeat, not three
      {450 * kMillisecond, 100 * kMillisecond, 450 * kMillisecond},  // not due yet
  };
  for (const Case& c : cases) EXPECT_EQ(next_browse_repeat(c.due, c.now), c.next) << c.now;
}

class FrameDebugTest : public LoopWindowTest {
 protected:
  FrameDebugTest() {
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    loop_.running = true;
    frame_rate_.reset(timing::LiveFpsCounter::Clock::now(), 60);
  }

  // One frame's events and its frame-debug stage, as the loop runs them.
  FrameDebugStep frame(const std::vector<SDL_Event>& events = {}) {
    for (SDL_Event event : events) EXPECT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    EventPump(state_, loop_, host_, false).pump(now_);
    return run_frame_debug(state_, {.window = *window_,
                                    .host = host_,
                                    .history = rewind_.history(),
                                    .clock = clock_,
                                    .frame_rate = frame_rate_,
                                    .time = time_,
                                    .presentation_rate = 60});
  }

  void record(uint8_t shade) {
    const std::vector<uint8_t> pixels = shaded_frame(shade);
    rewind_.record(4, 2, [&] { return std::span<const uint8_t>(pixels); });
  }

  std::string title() const { return SDL_GetWindowTitle(window_->sdl_window()); }
  uint8_t shown_shade() const { return window_->rgba().empty() ? 0 : window_->rgba()[0]; }

  uint64_t now_ = 1000 * kMillisecond;
  PacerClock time_{.now_ns = [this] { return now_; },
                   .sleep_ns = [this](uint64_t ns) { now_ += ns; }};
  testing::FakeLoopHost host_;
  FrameLoopState state_;
  RestartState loop_;
  LogicClock clock_{false, now_};
  timing::LiveFpsCounter frame_rate_{std::chrono::milliseconds(250)};
  RewindRecorder rewind_;
};

TEST_F(FrameDebugTest, WithoutRewindTheTitleShowsNothingToBrowse) {
  EXPECT_EQ(frame(), FrameDebugStep::kFrameGoesOn);
  EXPECT_EQ(frame({browse_key(SDL_SCANCODE_F5, true)}), FrameDebugStep::kFrameEnds);
  EXPECT_TRUE(state_.frame_debug);
  EXPECT_EQ(title(), frame_debug_title(true, 0, 0));
  EXPECT_THAT(host_.audio_paused, ElementsAre(true));
  // F7 has nothing to step to; F6 lets one normal frame run.
  EXPECT_EQ(frame({browse_key(SDL_SCANCODE_F7, true)}), FrameDebugStep::kFrameEnds);
  EXPECT_EQ(title(), frame_debug_title(true, 0, 0));
  EXPECT_EQ(frame({browse_key(SDL_SCANCODE_F7, false), browse_key(SDL_SCANCODE_F6, true)}),
            FrameDebugStep::kFrameGoesOn);
  // An idle frame of the mode sleeps 8 ms and ends.
  const uint64_t before = now_;
  EXPECT_EQ(frame({browse_key(SDL_SCANCODE_F6, false)}), FrameDebugStep::kFrameEnds);
  EXPECT_EQ(now_, before + 8 * kMillisecond);

  EXPECT_EQ(frame({browse_key(SDL_SCANCODE_F5, true)}), FrameDebugStep::kFrameGoesOn);
  EXPECT_FALSE(state_.frame_debug);
  EXPECT_EQ(title(), frame_debug_title(false, 0, 0));
  EXPECT_THAT(host_.audio_paused, ElementsAre(true, false));
}

TEST_F(FrameDebugTest, HeldF7StepsBackAtThePressThenRepeatsUntilTheOldestFrame) {
  rewind_.toggle();
  for (uint8_t shade = 1; shade <= 6; ++shade) record(shade);
  frame({browse_key(SDL_SCANCODE_F5, true)});
  const uint64_t pressed = now_;
  std::vector<uint64_t> steps;  // ms after the press
  std::vector<uint8_t> shades;  // the frame shown after each step
  std::vector<std::string> titles;
  size_t cursor = rewind_.history()->cursor();
  frame({browse_key(SDL_SCANCODE_F7, true)});
  while (now_ - pressed < 1500 * kMillisecond) {
    if (rewind_.history()->cursor() != cursor) {
      cursor = rewind_.history()->cursor();
      steps.push_back((now_ - pressed) / kMillisecond);
      shades.push_back(shown_shade());
      titles.push_back(title());
    }
    frame();
  }
  // The press, then 450 ms, then every 125 ms (within one idle frame of 8 ms) until frame 1.
  ASSERT_EQ(steps.size(), 5u);
  const uint64_t due[] = {0, 450, 575, 700, 825};
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_GE(steps[i], due[i]);
    EXPECT_LT(steps[i], due[i] + 8) << "step " << i;
  }
  EXPECT_THAT(shades, ElementsAre(5, 4, 3, 2, 1));
  EXPECT_EQ(titles.back(), frame_debug_title(true, 0, 6));
  // At the oldest frame the repeats go on finding nothing; the title keeps the cursor.
  EXPECT_EQ(rewind_.history()->cursor(), 0u);
  EXPECT_EQ(title(), frame_debug_title(true, 0, 6));

  // Leaving goes back to the live frame and shows it.
  frame({browse_key(SDL_SCANCODE_F7, false), browse_key(SDL_SCANCODE_F5, true)});
  EXPECT_TRUE(rewind_.history()->at_live());
  EXPECT_EQ(shown_shade(), 6);
  EXPECT_EQ(title(), frame_debug_title(false, 0, 0));
}

TEST_F(FrameDebugTest, F6StepsForwardThroughTheHistoryThenRunsAFrameAtTheLiveOne) {
  rewind_.toggle();
  for (uint8_t shade = 1; shade <= 3; ++shade) record(shade);
  frame({browse_key(SDL_SCANCODE_F5, true)});
  frame({browse_key(SDL_SCANCODE_F7, true), browse_key(SDL_SCANCODE_F7, false)});
  frame({browse_key(SDL_SCANCODE_F7, true), browse_key(SDL_SCANCODE_F7, false)});
  EXPECT_EQ(shown_shade(), 1);
  EXPECT_EQ(frame({browse_key(SDL_SCANCODE_F6, true), browse_key(SDL_SCANCODE_F6, false)}),
            FrameDebugStep::kFrameEnds);
  EXPECT_EQ(shown_shade(), 2);
  EXPECT_EQ(title(), frame_debug_title(true, 1, 3));
  EXPECT_EQ(frame({browse_key(SDL_SCANCODE_F6, true), browse_key(SDL_SCANCODE_F6, false)}),
            FrameDebugStep::kFrameEnds);
  EXPECT_TRUE(rewind_.history()->at_live());
  // At the live frame F6 is a normal frame, one video step on the frame-debug raster clock.
  EXPECT_EQ(frame({browse_key(SDL_SCANCODE_F6, true), browse_key(SDL_SCANCODE_F6, false)}),
            FrameDebugStep::kFrameGoesOn);
  const LogicSteps step = clock_.advance(now_, 60, 1, true);
  EXPECT_EQ(step.steps, 1u);
}

}  // namespace
}  // namespace zorvane::app
