// A frame-loop host without a window or a game: the state the units read is plain fields, and
// what they do is written down for the test to check.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/driver/loop/frame_loop_host.h"
#include "app/input/input_bindings.h"

namespace zorvane::testing {

// Answers the loop units' questions from public fields that a test sets beforehand, and records
// their commands in lists and counters that it checks afterwards. The lists keep the order and
// number of calls. Some commands feed back into later answers, as the overlay toggle and god mode
// do, so several events in one pump see each other's effect. Input sources are independent: keys,
// player words and navigation words must be set to agree where a test needs it.
class FakeLoopHost : public app::FrameLoopHost {
 public:
  // Read by the units.
  uint32_t flow = 9;
  bool overlay_open = false;
  bool overlay_visible = false;
  uint32_t page = 0;
  uint32_t edition = 0;
  bool god = false;
  bool ov_mouse = false;
  bool swap = false;
  bool touch_controls = true;
  SDL_JoystickID pad_id = 0;
  std::set<SDL_Scancode> keys;
  // Indexed by the player number given to sample_player, without a bounds check, so only 0 to 4
  // are valid.
  std::array<uint16_t, 5> player_words{};  // sample_player
  uint16_t navigation = 0;                 // sample_menu_navigation
  uint16_t gamepad_navigation_word = 0;
  uint16_t pad_word = 0;  // sample_pad
  bool load_succeeds = true;
  app::InputBindings input{false};

  // Written by the units.
  std::vector<std::string> statuses;
  std::vector<bool> audio_paused;
  std::vector<uint32_t> window_scales;
  std::vector<int> saved_slots;
  std::vector<int> loaded_slots;
  int fullscreen_toggles = 0;
  int binding_saves = 0;
  int replugs = 0;
  int setup_resets = 0;
  bool rewind = false;
  bool relative_mouse = false;

  uint32_t flow_state() const override { return flow; }
  bool options_open() const override { return overlay_open; }
  bool options_visible() const override { return overlay_visible; }
  uint32_t menu_page() const override { return page; }
  uint32_t experience() const override { return edition; }
  bool toggle_options() override {
    // Closing clears both flags at once, so this host never passes through a closed but still
    // visible overlay by itself.
    if (overlay_open) {
      overlay_open = overlay_visible = false;
      return true;
    }
    // A test can set visible without open; the toggle then refuses, as it does at flow 0, and
    // returning false tells the caller that nothing changed.
    if (overlay_visible || flow == 0) return false;
    overlay_open = overlay_visible = true;
    return true;
  }
  bool god_mode() const override { return god; }
  void set_god_mode(bool on) override { god = on; }
  bool swap_face_buttons() const override { return swap; }
  bool on_screen_controls() const override { return touch_controls; }
  bool ov_mouse_control() const override { return ov_mouse; }
  void show_status(std::string_view text) override { statuses.emplace_back(text); }
  void toggle_fullscreen() override { ++fullscreen_toggles; }
  void set_window_scale(uint32_t scale) override { window_scales.push_back(scale); }
  bool set_relative_mouse(bool on) override {
    relative_mouse = on;
    return true;
  }
  void set_audio_paused(bool paused) override { audio_paused.push_back(paused); }
  void save_slot(uint8_t slot) override { saved_slots.push_back(slot); }
  bool load_slot(uint8_t slot) override {
    // The attempt is recorded before the result is known, so a failed load also appears in the
    // list.
    loaded_slots.push_back(slot);
    return load_succeeds;
  }
  // Returns the new state and not success: true on the first call, false on the second.
  bool toggle_rewind() override { return rewind = !rewind; }
  bool key_held(SDL_Scancode key) const override { return keys.count(key) != 0; }
  app::InputBindings& bindings() override { return input; }
  void save_bindings() override { ++binding_saves; }
  void replug_gamepads(bool) override { ++replugs; }
  SDL_JoystickID active_pad_id() const override { return pad_id; }
  app::TouchOverlayLayout touch_layout() const override {
    // A fixed 800 by 600 window with a default touch configuration keeps the control positions the
    // same in each test.
    return app::TouchOverlayLayout::make(800.0f, 600.0f, {0.0f, 0.0f, 800.0f, 600.0f}, {});
  }
  uint16_t sample_pad() const override { return pad_word; }
  uint16_t sample_player(int player) const override {
    return player_words[static_cast<size_t>(player)];
  }
  uint16_t sample_menu_navigation() const override { return navigation; }
  uint16_t sample_gamepad_navigation() const override { return gamepad_navigation_word; }
  void reset_setup() override { ++setup_resets; }
};

}  // namespace zorvane::testing
