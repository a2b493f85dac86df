// The on-screen touch controls as input: the buttons under a finger, and the pump holding them
// while the finger stays down.
#include "app/driver/loop/touch_controls.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "app/driver/loop/event_pump.h"
#include "app/driver/loop/pad_gate.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/app/driver/loop/fake_loop_host.h"

namespace zorvane::app {
namespace {

// The midpoint keeps a probe clear of the edges, so no case depends on whether an edge counts as
// inside.
TouchPoint centre_of(const TouchRect& r) {
  return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f};
}

TEST(TouchControls, EachButtonUnderTheFinger) {
  const TouchOverlayLayout layout =
      TouchOverlayLayout::make(800.0f, 600.0f, {0.0f, 0.0f, 800.0f, 600.0f}, {});
  const TouchPoint pad = layout.dpad_centre;
  // Each arm is probed 1.5 sizes from the pad's centre. y grows downwards, so the up arm lies at
  // pad.y - 1.5 * k. The exact centre belongs to no arm and must give no bits.
  const float k = layout.dpad_size;
  const struct {
    const char* name;
    TouchPoint at;
    uint16_t bits;
  } cases[] = {
      {"up arm", {pad.x, pad.y - 1.5f * k}, input::kButtonUp},
      {"down arm", {pad.x, pad.y + 1.5f * k}, input::kButtonDown},
      {"left arm", {pad.x - 1.5f * k, pad.y}, input::kButtonLeft},
      {"right arm", {pad.x + 1.5f * k, pad.y}, input::kButtonRight},
      {"the pad's centre", pad, 0},
      {"A", layout.button_a, input::kButtonA},
      {"B", layout.button_b, input::kButtonB},
      {"X", layout.button_x, input::kButtonX},
      {"Y", layout.button_y, input::kButtonY},
      {"L", centre_of(layout.l_rect), input::kButtonL},
      {"R", centre_of(layout.r_rect), input::kButtonR},
      {"SELECT", centre_of(layout.select_rect), input::kButtonSelect},
      {"START", centre_of(layout.start_rect), input::kButtonStart},
      {"open screen", {400.0f, 300.0f}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole mask is compared, so a neighbouring button reported along with the right one fails
    // too.
    EXPECT_EQ(touch_pad_bits_at(layout, c.at), c.bits);
  }
}

class TouchControlsPump : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    // Events left in the queue would be handled by the first pump along with the test's own
    // finger.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    loop.running = true;
  }
  void TearDown() override { SDL_Quit(); }
  // SDL finger events carry positions as fractions of the window, so pixels are divided by 800 x
  // 600: the point (400, 300) is sent as (0.5, 0.5). The points must therefore come from a layout
  // of that size.
  void finger(SDL_EventType type, SDL_FingerID id, TouchPoint at) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerID = id;
    event.tfinger.x = at.x / 800.0f;
    event.tfinger.y = at.y / 600.0f;
    ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    // Each event gets a new pump, so a held finger lasts from one call to the next only through
    // the state passed in.
    EventPump(state, loop, host, false).pump(0);
  }
  FrameLoopState state;
  RestartState loop;
  testing::FakeLoopHost host;
};

TEST_F(TouchControlsPump, AFingerHoldsItsButtonUntilItLifts) {
  const TouchPoint start = centre_of(host.touch_layout().start_rect);
  finger(SDL_EVENT_FINGER_DOWN, 5, start);
  // The count comes first because looking up a missing finger with [] would insert an empty entry.
  ASSERT_EQ(state.touch_fingers.count(5), 1u);
  EXPECT_EQ(state.touch_fingers[5], input::kButtonStart);
  finger(SDL_EVENT_FINGER_UP, 5, start);
  EXPECT_TRUE(state.touch_fingers.empty());
}

TEST_F(TouchControlsPump, NoButtonsWithAPadOrWithTheControlsOff) {
  const TouchPoint start = centre_of(host.touch_layout().start_rect);
  host.pad_id = 3;
  finger(SDL_EVENT_FINGER_DOWN, 5, start);
  EXPECT_TRUE(state.touch_fingers.empty());
  // With the pad gone again, only the switched-off setting can refuse the second touch. It uses a
  // new finger id because finger 5 was never lifted.
  host.pad_id = 0;
  host.touch_controls = false;
  finger(SDL_EVENT_FINGER_DOWN, 6, start);
  EXPECT_TRUE(state.touch_fingers.empty());
  EXPECT_TRUE(state.touch_seen) << "a touch is still seen";
}

}  // namespace
}  // namespace zorvane::app
