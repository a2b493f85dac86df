/*
 * Answers the questions of the frame loop and the layout editors and carries out their commands on
 * a real run. Most calls go straight through to the simulation, window, bindings or files held by
 * ProcessState and RunState; the host keeps no state of its own. Input is sampled from the open
 * gamepads together with the keyboard, where short taps are merged into the live keys. Commands
 * that change stored setup check the test-run settings first or rely on the saver to do so, so
 * that tests leave the user's files alone.
 */
#include "app/driver/run_loop_host.h"

#include <cstdio>
#include <optional>
#include <string>

#include <SDL3/SDL.h>

#include "app/driver/input_trace.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/setup_reset.h"
#include "app/input/gamepads.h"
#include "app/menus/hud_layout_editor.h"
#include "app/menus/layout_editor_trace.h"
#include "app/window/window.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
// Only references are kept, so both objects must outlive the host; GameRun::play() creates it on
// the stack for the length of the main loop.
RunLoopHost::RunLoopHost(ProcessState& process, RunState& run) : process_(process), run_(run) {}

// The simulation's enum is passed on as a plain number, as in menu_page(), so its numeric values
// matter to the callers.
uint32_t RunLoopHost::flow_state() const {
  return static_cast<uint32_t>(run_.game->flow_state);
}
bool RunLoopHost::options_open() const {
  return run_.game->runtime_options_toggled;
}
bool RunLoopHost::options_visible() const {
  return run_.game->runtime_options_running;
}
uint32_t RunLoopHost::menu_page() const {
  return static_cast<uint32_t>(run_.game->pregame_page);
}
// The edition the run was built with. A choice made for the next run does not show here.
uint32_t RunLoopHost::experience() const {
  return run_.experience;
}
bool RunLoopHost::toggle_options() {
  return run_.game->toggle_runtime_options();
}
bool RunLoopHost::god_mode() const {
  return run_.game->god_mode;
}
void RunLoopHost::set_god_mode(bool on) {
  run_.game->set_god_mode(on);
}
bool RunLoopHost::swap_face_buttons() const {
  return run_.game->swap_face_buttons;
}
bool RunLoopHost::on_screen_controls() const {
  return run_.game->on_screen_controls;
}
// True when either the mouse or the scope control is on; callers cannot tell the two apart.
bool RunLoopHost::ov_mouse_control() const {
  return run_.game->ov_mouse_control_enabled() || run_.game->ov_scope_control_enabled();
}

void RunLoopHost::show_status(std::string_view text) {
  process_.window->show_temporary_status(text);
}

void RunLoopHost::toggle_fullscreen() {
  process_.window->toggle_fullscreen();
  // Asks the window for its state after the toggle, so a switch that did not take effect is not
  // stored as if it had.
  process_.settings.fullscreen = process_.window->fullscreen();
  process_.save_settings();  // never in test runs
}

void RunLoopHost::set_window_scale(uint32_t scale) {
  Window& window = *process_.window;
  window.settings().window_scale = scale;
  window.set_saved_window_size(0, 0);
  // In fullscreen, or before the window has a logical size, only the setting changes. Otherwise
  // the window is resized at once from its current logical size.
  if (!window.fullscreen() && window.logical_width() != 0 && window.logical_height() != 0) {
    window.set_windowed_size(window.logical_width(), window.logical_height());
  }
}

bool RunLoopHost::set_relative_mouse(bool on) {
  // SDL reports success as true, so the caller can tell when the mouse mode was refused.
  return SDL_SetWindowRelativeMouseMode(process_.window->sdl_window(), on);
}

void RunLoopHost::set_audio_paused(bool paused) {
  run_.audio->set_paused(paused);
}

// The state slots arrive with the save-state files; until then the keys do nothing.
void RunLoopHost::save_slot(uint8_t slot) {
  // The slots return a failure text, and no value means success. The player sees a status line
  // either way; the log line is for test runs only.
  if (const std::optional<std::string> failure = run_.slots->save(slot)) {
    show_status("STATE FAILED: " + *failure);
    return;
  }
  show_status("SAVED SLOT " + std::to_string(slot));
  if (process_.test.test_run) diagnostics::write_line("state saved slot=" + std::to_string(slot));
}

bool RunLoopHost::load_slot(uint8_t slot) {
  // A failed load returns before the temporal and rewind histories are touched, so the running
  // game carries on with both intact.
  if (const std::optional<std::string> failure = run_.slots->load(slot)) {
    show_status("STATE FAILED: " + *failure);
    return false;
  }
  // The presented frames before the load belong to another moment: no temporal effect blends
  // them into the loaded game.
  process_.window->reset_temporal_history(true);
  // The rewind history belongs to the timeline that was left.
  process_.rewind.restart();
  show_status("LOADED SLOT " + std::to_string(slot));
  if (process_.test.test_run) diagnostics::write_line("state loaded slot=" + std::to_string(slot));
  return true;
}

bool RunLoopHost::toggle_rewind() {
  return process_.rewind.toggle();
}

bool RunLoopHost::key_held(SDL_Scancode key) const {
  // Counts a key as held if it is down now or was tapped since the last sample, so a quick press
  // between two frames is not lost.
  return run_.loop.key_taps.held(live_key_states(), key);
}

std::span<const bool> RunLoopHost::keys() const {
  // The span owns nothing; use it for the current sample and do not store it.
  return run_.loop.key_taps.merged(live_key_states());
}

InputBindings& RunLoopHost::bindings() {
  return *run_.bindings;
}
// Like the settings, the bindings are never written by a test run.
void RunLoopHost::save_bindings() {
  if (process_.test.persist_settings()) run_.bindings->save({});
}

void RunLoopHost::replug_gamepads(bool stop_rumble) {
  // The old handles are closed before the list is replaced. The first entry may be another pad
  // afterwards, and with it active_pad().
  close_player_gamepads(run_.gamepads, stop_rumble);
  run_.gamepads = open_player_gamepads(5);
  trace_input_devices(run_.gamepads);
}

SDL_Gamepad* RunLoopHost::active_pad() const {
  // The first open gamepad serves single-player input and the menus; null means that none is open.
  return run_.gamepads.empty() ? nullptr : run_.gamepads.front();
}

SDL_JoystickID RunLoopHost::active_pad_id() const {
  SDL_Gamepad* pad = active_pad();
  // 0 is SDL's invalid joystick ID. It is also returned for a pad that was unplugged but is still
  // in the list until the next replug.
  return pad != nullptr && SDL_GamepadConnected(pad) ? SDL_GetGamepadID(pad) : 0;
}

// The keyboard as sampled: held keys and the keys tapped since the last sample.
uint16_t RunLoopHost::sample_pad() const {
  return run_.bindings->sample(active_pad(), keys());
}
uint16_t RunLoopHost::sample_player(int player) const {
  // Gets the whole gamepad list, unlike sample_pad(), because the bindings have to find the pad
  // that belongs to this player.
  return run_.bindings->sample_player(run_.gamepads, player, keys());
}
uint16_t RunLoopHost::sample_menu_navigation() const {
  return run_.bindings->sample_fixed_menu_navigation(active_pad(), true, keys());
}
uint16_t RunLoopHost::sample_gamepad_navigation() const {
  // Leaves the keyboard out, so callers can tell gamepad navigation from that of
  // sample_menu_navigation().
  return run_.bindings->sample_fixed_gamepad_navigation(active_pad(), true);
}

void RunLoopHost::reset_setup() {
  Window& window = *process_.window;
  window.set_sr_unavailable(0);
  window.set_renderer_backend(render::RendererBackend::kAuto);
  // The settings writer reports failure when the process has no settings store, instead of
  // dereferencing a null one.
  const SetupWriters writers = data_directory_setup_writers([this](const PregameSettings& s) {
    return process_.settings_store != nullptr && process_.settings_store->save(s);
  });
  // Resets settings, bindings, HUD layouts and touch layout in one call; the flag tells it whether
  // this run may write them to disk.
  restore_default_setup(
      {process_.settings, *run_.bindings, run_.frame_resources->hud_layouts, process_.touch_layout},
      process_.test.persist_settings(), writers);
}

HudLayouts& RunLoopHost::hud_layouts() {
  return run_.frame_resources->hud_layouts;
}
size_t RunLoopHost::hud_profile() const {
  return hud_layout_profile_index(*run_.game);
}
int32_t RunLoopHost::canvas_width() const {
  // Uses the simulation's display mode, which can differ from the stored setting when a test run
  // overrides it.
  return static_cast<int32_t>(process_.window->canvas_width(run_.game->display_mode));
}
bool RunLoopHost::ov_experience() const {
  return run_.game->experience == simulation::Experience::kOv;
}

CanvasPoint RunLoopHost::window_to_canvas(float x, float y) const {
  const Window& window = *process_.window;
  CanvasPoint point{x, y};
  SDL_Renderer* renderer = window.sdl_renderer();
  if (renderer != nullptr) SDL_RenderCoordinatesFromWindow(renderer, x, y, &point.x, &point.y);
  // A canvas of exactly 256:224 is shown at 4:3: its x is stretched back to canvas pixels.
  const uint32_t width = window.logical_width();
  const uint32_t height = window.logical_height();
  // The width at which 4:3 shows this height, rounded to the nearest pixel. For a 256 by 224
  // canvas it is (896 + 1) / 3 = 299, so a point at x = 299 is brought back to 256 and y is left
  // alone. A zero height gives 0, which the test below keeps out of the division.
  const uint32_t shown_width = (4 * height + 1) / 3;
  if (width * 224 == height * 256 && shown_width != 0) {
    point.x *= static_cast<float>(width) / static_cast<float>(shown_width);
  }
  return point;
}

bool RunLoopHost::apply_hud_layouts(HudEditorState& view) {
  // Like the settings, the layouts are never written by a test run.
  if (!process_.test.persist_settings()) return true;
  // Outside test runs the result comes from the editor's own apply step. In a test run the early
  // return above reports success without applying anything.
  return apply_hud_layout_editor(view, run_.frame_resources->hud_layouts,
                                 *process_.hud_layout_file);
}

TouchOverlayLayout RunLoopHost::touch_layout() const {
  // Taken from the window, which knows the layout as shown; touch_config() gives the process's
  // editable configuration instead.
  return process_.window->touch_layout();
}
TouchLayoutConfig& RunLoopHost::touch_config() {
  return process_.touch_layout;
}
TouchLayoutEditor RunLoopHost::make_touch_editor() {
  // Like the settings and the HUD layouts, the touch layout is never written by a test run.
  return TouchLayoutEditor(process_.test.persist_settings() ? &*process_.touch_layout_file
                                                            : nullptr);
}

void RunLoopHost::trace_editor(std::string_view editor, std::string_view action) {
  trace_layout_editor_action(*run_.game, editor, action);
}
void RunLoopHost::return_to_options(uint8_t row) {
  run_.game->return_to_pregame_options(row);
}

}  // namespace zorvane::app
