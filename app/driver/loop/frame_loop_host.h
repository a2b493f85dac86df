// What the frame loop's units act on beyond their own state: the game's host state, the window,
// the audio output, the input bindings and the opened gamepads. The run provides the real one;
// tests provide a recording fake, so the pump and the steps run without a window or a game.
#pragma once

#include <cstdint>
#include <string_view>

#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_scancode.h>

#include "app/shell/touch_layout.h"

namespace zorvane::app {

class InputBindings;

// FrameLoopHost::flow_state() of the pre-game menu.
inline constexpr uint32_t kFlowPregameMenu = 0;

class FrameLoopHost {
 public:
  virtual ~FrameLoopHost() = default;

  // The game's flow and menu state.
  virtual uint32_t flow_state() const = 0;
  virtual bool options_open() const = 0;     // the overlay over a running game
  virtual bool options_visible() const = 0;  // the overlay, shown
  virtual uint32_t menu_page() const = 0;
  virtual uint32_t experience() const = 0;
  // Opens the overlay over a running game, or closes it; false when it did neither.
  virtual bool toggle_options() = 0;
  virtual bool god_mode() const = 0;
  virtual void set_god_mode(bool on) = 0;
  virtual bool swap_face_buttons() const = 0;  // the A/B X/Y swap setting
  virtual bool on_screen_controls() const = 0;
  // The enhanced edition takes the mouse (or the light-gun scope) as game input.
  virtual bool ov_mouse_control() const = 0;

  // The window.
  virtual void show_status(std::string_view text) = 0;
  // Full screen on or off; the setting follows and is saved where settings may be saved.
  virtual void toggle_fullscreen() = 0;
  // 1-4, or 0 to fit the canvas; forgets the saved window size.
  virtual void set_window_scale(uint32_t scale) = 0;
  // False when SDL refused.
  virtual bool set_relative_mouse(bool on) = 0;

  virtual void set_audio_paused(bool paused) = 0;

  // Save-state slots and the rewind history.
  virtual void save_slot(uint8_t slot) = 0;
  // True when a state was loaded.
  virtual bool load_slot(uint8_t slot) = 0;
  // True when rewind is on afterwards.
  virtual bool toggle_rewind() = 0;

  // Input.
  virtual bool key_held(SDL_Scancode key) const = 0;
  virtual InputBindings& bindings() = 0;
  virtual void save_bindings() = 0;
  // Stops a running rumble, closes every opened pad and opens them again in player order.
  virtual void replug_gamepads(bool stop_rumble) = 0;
  // The active pad's instance id; 0 when there is none or it is disconnected.
  virtual SDL_JoystickID active_pad_id() const = 0;
  // The on-screen touch controls as the window places them now.
  virtual TouchOverlayLayout touch_layout() const = 0;
  // The keyboard and the active pad through the bindings.
  virtual uint16_t sample_pad() const = 0;
  // Player 0-4 as sample_player gives it.
  virtual uint16_t sample_player(int player) const = 0;
  virtual uint16_t sample_menu_navigation() const = 0;
  virtual uint16_t sample_gamepad_navigation() const = 0;

  // Everything the user can set back to its defaults: the settings (saved where settings may
  // be saved), the renderer back-end, the bindings, the HUD and touch layouts.
  virtual void reset_setup() = 0;
};

}  // namespace zorvane::app
