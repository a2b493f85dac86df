// The HUD and touch layout editors as the frame loop runs them: opening (from the options menu
// or at the start of an editor run), the pointer, finger, focus and Escape events of the event
// pump, the menu buttons of a logic tick, and closing, which either brings the options menu back
// to the editor's row or, in a run made for the editor, starts the next run.
#pragma once

#include <cstdint>
#include <string_view>

#include <SDL3/SDL_events.h>

#include "app/driver/loop/frame_loop_host.h"
#include "app/driver/loop/frame_loop_state.h"
#include "app/driver/loop/layout_editor_host.h"
#include "app/driver/process_state.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {

// OPTIONS rows: CUSTOMIZE SCREEN (the HUD editor's) and ON-SCREEN BUTTONS (the touch controls').
inline constexpr uint8_t kHudEditorRow =
    simulation::row_id(simulation::OptionsRow::kCustomizeScreen);
inline constexpr uint8_t kTouchControlsRow =
    simulation::row_id(simulation::OptionsRow::kOnScreenButtons);

// The OPTIONS row the touch editor returns to: `row` when the page shows it, else the
// touch controls' own row.
uint8_t touch_editor_return_row(uint8_t row);

class LayoutEditors {
 public:
  LayoutEditors(FrameLoopState& state, RestartState& loop, FrameLoopHost& frame_host,
                LayoutEditorHost& host);

  // The CUSTOMIZE SCREEN row: the profile is first pulled inside the canvas; over a running game
  // the editor opens in place, from the pre-game menu a new run hosts it over a level.
  void open_hud_from_options();
  void open_hud();
  void open_touch(uint8_t return_row);

  // The event pump's editor stage; true when an open editor took the event.
  bool handle(const SDL_Event& event);
  // One logic tick's menu presses: Y resets, B cancels, A or Start applies. True when an editor
  // is open (the tick is then the editor's, not the game's).
  bool menu_step(uint16_t presses);

 private:
  bool hud_event(const SDL_Event& event);
  void hud_press(CanvasPoint point);
  void hud_move(CanvasPoint point);
  void hud_release();
  void close_hud(bool apply);
  bool touch_event(const SDL_Event& event);
  void touch_outcome(TouchEditorOutcome outcome);
  void after_close(std::string_view editor, bool apply, uint8_t row, bool editor_run);
  render::HudLayout& hud_profile();
  void forget_menu_presses();
  CanvasPoint finger_on_canvas(const SDL_TouchFingerEvent& finger) const;

  FrameLoopState& state_;
  RestartState& loop_;
  FrameLoopHost& frame_host_;
  LayoutEditorHost& host_;
};

// Once the options menu shows after an editor run, its cursor goes to the requested row.
void return_to_requested_options_row(RestartState& loop, LayoutEditorHost& host, bool menu_shown);

}  // namespace zorvane::app
