// The frame loop's own state for one run: the modal states that change what keys do, the
// sampled pad words with their edges, the mouse, and the logic-step bookkeeping. Created with
// each run, zeroed unless stated.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "app/driver/loop/face_count_cache.h"
#include "app/driver/loop/key_taps.h"
#include "app/driver/loop/layout_editor_state.h"
#include "app/driver/loop/pad_edges.h"
#include "app/driver/loop/pad_gate.h"
#include "app/driver/loop/setup_reset_hold.h"

namespace zorvane::app {

inline constexpr uint8_t kStateSlotCount = 10;
inline constexpr int kSecondaryPlayers = 4;  // players two to five
inline constexpr uint8_t kScopeHomeX = 138;
inline constexpr uint8_t kScopeHomeY = 98;

struct FrameLoopState {
  uint64_t frame_number = 0;
  // The frame's number over the whole process: a test script's presses and its frame limit
  // count across runs, so a press that starts a new run is not played again there.
  uint64_t script_frame = 0;

  // Save-state slots, the picker and the exit confirmation.
  uint8_t slot = 0;
  bool exit_confirm_open = false;
  bool exit_confirm_yes = false;

  // Frame-debug mode and its browse keys (F5, F6, F7).
  bool frame_debug = false;
  bool frame_debug_toggle = false;
  bool step_forward_pressed = false;
  bool step_back_pressed = false;
  uint16_t browse_keys = 0;  // low byte: 0 forward, 1 back; bit 8: a browse key is held
  uint64_t browse_repeat_at_ns = 0;

  // The latch, the suppressions and whether the picker is open (it keeps the pad at 0).
  PadGate gate;

  // The layout editors and the remap screen.
  HudEditorSession hud_editor;
  TouchEditorSession touch_editor;
  // This run was started to host an editor: closing it starts the next run.
  bool hud_editor_run = false;
  bool touch_editor_run = false;
  bool remap_active = false;
  bool remap_waiting = false;
  bool remap_gamepad = false;
  uint64_t remap_step = 0;

  std::map<uint64_t, uint16_t> touch_fingers;  // SDL finger id to the pad bits it holds
  bool touch_seen = false;                     // a finger touched the window during this run
  bool has_focus = true;

  // The enhanced edition's mouse and scope, and mouse look.
  uint8_t mouse_buttons = 0;
  int16_t mouse_dx = 0;
  int16_t mouse_dy = 0;
  uint8_t scope_x = kScopeHomeX;
  uint8_t scope_y = kScopeHomeY;
  bool mouse_captured = false;
  double mouse_pitch = 0.0;
  double mouse_yaw = 0.0;
  double mouse_zoom = 0.0;
  bool relative_mouse_set = false;  // the mode last set successfully

  // Input sampled once per frame.
  KeyTaps key_taps;        // keys that went down since the last sample
  uint16_t pad_now = 0;    // player one, after the gate
  uint32_t pad_edges = 0;  // low half pressed, high half released, since the last tick
  std::array<PadEdges, kSecondaryPlayers> players{};
  uint16_t menu_navigation = 0;
  uint16_t menu_presses = 0;
  uint16_t gamepad_navigation = 0;
  bool menu_peek = false;
  bool download_armed = false;
  SetupResetHold setup_reset;
  // The pads were opened again: the next sample of player one sets its word without edges, so
  // a button held across the plug is not a new press.
  bool pads_replugged = false;
  bool rumble_active = false;

  // Logic steps.
  uint32_t speed = 1;
  bool logic_clock_reset = false;  // a state was loaded: the clock starts again from now
  // The deterministic clock's raster phase after the last frame's steps; a slot carries it, so
  // a loaded run meets its ticks on the same frames as the run it was saved from.
  uint32_t raster_phase = 0;
  FaceCountCache face_counts;
  double fraction = 0.0;
  uint8_t audio_phase = 0;

  bool slot_picker_open() const { return gate.slot_picker_open; }
  bool editor_active() const { return hud_editor.active() || touch_editor.active(); }
  // Player one's and the menu's edges; the next tick sees only what happens after this.
  void clear_pad_edges() {
    pad_edges = 0;
    menu_presses = 0;
    for (PadEdges& player : players) player.clear_edges();
  }
  // Player one's word and edges keep their own packed form; the rule is every player's.
  void record_player_one(uint16_t word) {
    PadEdges edges;
    edges.current = pad_now;
    edges.sample(word);
    pad_edges |= edges.packed_edges();
    pad_now = word;
  }
};

}  // namespace zorvane::app
