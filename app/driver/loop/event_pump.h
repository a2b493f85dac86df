// The SDL event pump of the frame loop: quit, the hotkeys, the modal states that change what keys
// do (slot picker, exit confirmation, options overlay, remap screen), gamepad hot-plug, window
// focus, touch fingers and the mouse. Each event passes the stages in a fixed order; a stage that
// takes the event ends its way through the pump.
#pragma once

#include <cstdint>

#include <SDL3/SDL_events.h>

#include "app/driver/loop/frame_loop_host.h"
#include "app/driver/loop/frame_loop_state.h"
#include "app/driver/loop/layout_editors.h"
#include "app/driver/process_state.h"

namespace zorvane::app {

class EventPump {
 public:
  static constexpr uint64_t kBrowseRepeatDelayNs = 450'000'000;

  // `test_run`: the options overlay's open and close are traced on standard error.
  EventPump(FrameLoopState& state, RestartState& loop, FrameLoopHost& host, bool test_run);

  // Polls SDL until its queue is empty, or until the reset shortcut ends the run.
  void pump(uint64_t now_ns);
  // One event through the stages; false when the pump must stop at once.
  bool handle(const SDL_Event& event, uint64_t now_ns);
  // Once per frame after the pump: relative mouse mode for the enhanced edition's mouse control
  // or for mouse look, set again only when it changes (a refusal is tried again next frame).
  void apply_relative_mouse();
  // The layout editors take the pointer, finger, focus and Escape events while one is open.
  void set_layout_editors(LayoutEditors* editors) { editors_ = editors; }

 private:
  bool reset_key_capture(const SDL_KeyboardEvent& key);
  bool options_overlay(const SDL_KeyboardEvent& key);
  bool save_state_keys(const SDL_KeyboardEvent& key);
  bool slot_picker(const SDL_KeyboardEvent& key);
  bool god_mode(const SDL_KeyboardEvent& key);
  bool window_keys(const SDL_KeyboardEvent& key);
  void frame_debug_keys(const SDL_KeyboardEvent& key, uint64_t now_ns);
  bool rewind_toggle(const SDL_KeyboardEvent& key);
  bool exit_confirmation(const SDL_KeyboardEvent& key);
  void device_event(const SDL_Event& event);
  void mouse_event(const SDL_Event& event);
  void remap_capture(const SDL_Event& event);

  void close_slot_picker();
  void replug_gamepads();
  void resample_menu_navigation();
  bool menu_visible() const;

  FrameLoopState& state_;
  RestartState& loop_;
  FrameLoopHost& host_;
  bool test_run_;
  LayoutEditors* editors_ = nullptr;
};

}  // namespace zorvane::app
