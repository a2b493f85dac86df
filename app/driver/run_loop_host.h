// The frame loop's host for a real run: the run's simulation, gamepads and bindings, the
// process's window, settings and files.
#pragma once

#include <memory>
#include <span>

#include "app/driver/loop/frame_loop_host.h"
#include "app/driver/loop/layout_editor_host.h"
#include "app/driver/process_state.h"
#include "app/shell/hud_layout_file.h"

namespace zorvane::app {

// A forward declaration is enough because the class holds only a reference; the .cpp includes the
// full type.
struct RunState;

// One object serves both interfaces, so the frame loop and the layout editors act on the same run.
// It owns nothing it refers to.
class RunLoopHost final : public FrameLoopHost, public LayoutEditorHost {
 public:
  RunLoopHost(ProcessState& process, RunState& run);

  uint32_t flow_state() const override;
  bool options_open() const override;
  bool options_visible() const override;
  uint32_t menu_page() const override;
  uint32_t experience() const override;
  bool toggle_options() override;
  bool god_mode() const override;
  void set_god_mode(bool on) override;
  bool swap_face_buttons() const override;
  bool on_screen_controls() const override;
  bool ov_mouse_control() const override;

  void show_status(std::string_view text) override;
  void toggle_fullscreen() override;
  void set_window_scale(uint32_t scale) override;
  // False means SDL refused the mode.
  bool set_relative_mouse(bool on) override;
  void set_audio_paused(bool paused) override;

  void save_slot(uint8_t slot) override;
  // False leaves the game and its histories as they were before the call, with the reason shown as
  // a status line.
  bool load_slot(uint8_t slot) override;
  bool toggle_rewind() override;

  bool key_held(SDL_Scancode key) const override;
  InputBindings& bindings() override;
  void save_bindings() override;
  void replug_gamepads(bool stop_rumble) override;
  // 0 when no connected gamepad is open.
  SDL_JoystickID active_pad_id() const override;
  uint16_t sample_pad() const override;
  uint16_t sample_player(int player) const override;
  uint16_t sample_menu_navigation() const override;
  uint16_t sample_gamepad_navigation() const override;
  void reset_setup() override;

  HudLayouts& hud_layouts() override;
  size_t hud_profile() const override;
  int32_t canvas_width() const override;
  bool ov_experience() const override;
  CanvasPoint window_to_canvas(float x, float y) const override;
  // In test runs this returns true without touching the layouts or their file.
  bool apply_hud_layouts(HudEditorState& view) override;
  TouchOverlayLayout touch_layout() const override;
  TouchLayoutConfig& touch_config() override;
  TouchLayoutEditor make_touch_editor() override;
  void trace_editor(std::string_view editor, std::string_view action) override;
  void return_to_options(uint8_t row) override;

 private:
  // Null when no gamepad is open; the samplers pass that on to the bindings.
  SDL_Gamepad* active_pad() const;
  // Live keys merged with recent taps; the keyboard source for the samplers that use one.
  std::span<const bool> keys() const;

  // Set once in the constructor and never reseated, so a host cannot be carried over to another
  // run.
  ProcessState& process_;
  RunState& run_;
};

}  // namespace zorvane::app
