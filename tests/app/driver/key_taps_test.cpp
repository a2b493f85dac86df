// Keys sent to the window that go down and up again before the frame samples the keyboard (quick
// taps, or keys sent by another program) reach the game and the menus as one press each: the
// event pump remembers them and the run's host samples them as held.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/driver/loop/event_pump.h"
#include "app/driver/loop/input_sampler.h"
#include "app/driver/loop/pad_gate.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/run_loop_host.h"
#include "app/input/input_bindings.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

SDL_Event key_event(SDL_Scancode key, bool down, bool repeat = false) {
  SDL_Event event{};
  event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  event.key.scancode = key;
  event.key.down = down;
  event.key.repeat = repeat;
  return event;
}

// SDL's key state is an ordinary array behind SDL_GetKeyboardState; the test holds a key there.
void hold_live(SDL_Scancode key, bool down) {
  const_cast<bool*>(SDL_GetKeyboardState(nullptr))[key] = down;
}

// The pre-game menu of the demo, sampled the run's way.
class KeyTapsInTheMenu : public ::testing::Test {
 protected:
  KeyTapsInTheMenu() {
    run_.game = std::make_unique<simulation::GameSimulation>(edition_.rom, edition_.symbols, "BOOT",
                                                             std::span<const uint8_t>{}, true);
    run_.bindings = std::make_unique<InputBindings>(false);
  }

  // One frame: its events, then the sample. The menu's new presses, which a logic step takes.
  uint16_t frame(const std::vector<SDL_Event>& events) {
    pump_.pump(0);
    for (const SDL_Event& event : events) pump_.handle(event, 0);
    EXPECT_TRUE(sample_input(run_.loop, loop_, host_, {}, 0));
    const uint16_t presses = run_.loop.menu_presses;
    run_.loop.clear_pad_edges();
    return presses;
  }

  const testing::DemoEdition edition_ = testing::demo_edition(false);
  ProcessState process_;
  RestartState loop_;
  RunState run_;
  RunLoopHost host_{process_, run_};
  EventPump pump_{run_.loop, loop_, host_, false};
};

TEST_F(KeyTapsInTheMenu, TwelveQuickTapsAreTwelvePresses) {
  ASSERT_EQ(run_.game->flow_state, simulation::GameFlowState::kPregameMenu);
  int presses = 0;
  for (int tap = 0; tap < 12; ++tap) {
    const uint16_t pressed =
        frame({key_event(SDL_SCANCODE_DOWN, true), key_event(SDL_SCANCODE_DOWN, false)});
    presses += (pressed & input::kButtonDown) != 0 ? 1 : 0;
    EXPECT_EQ(frame({}) & input::kButtonDown, 0) << "the tap is over by the next frame";
  }
  EXPECT_EQ(presses, 12);
}

TEST_F(KeyTapsInTheMenu, AKeyStillHeldCountsOnceAndARepeatIsNoNewTap) {
  struct Frame {
    const char* name;
    std::vector<SDL_Event> events;
    bool live_down;
    bool pressed;
  };
  const Frame frames[] = {
      {"pressed and still held", {key_event(SDL_SCANCODE_DOWN, true)}, true, true},
      {"held on", {}, true, false},
      {"key repeat", {key_event(SDL_SCANCODE_DOWN, true, true)}, true, false},
      {"released", {key_event(SDL_SCANCODE_DOWN, false)}, false, false},
      {"tapped",
       {key_event(SDL_SCANCODE_DOWN, true), key_event(SDL_SCANCODE_DOWN, false)},
       false,
       true},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    hold_live(SDL_SCANCODE_DOWN, f.live_down);
    EXPECT_EQ((frame(f.events) & input::kButtonDown) != 0, f.pressed);
  }
  hold_live(SDL_SCANCODE_DOWN, false);
}

}  // namespace
}  // namespace zorvane::app
