/*
 * Runs the HUD and touch layout editors on top of the frame loop. Pointer, finger, focus and
 * Escape events come in through handle(), menu buttons through menu_step(), and both pass to
 * whichever editor is open, the HUD editor first. Edits go straight into the host's live layouts,
 * so the HUD editor keeps a copy of the profile from its opening for cancelling. Both editors
 * close through after_close(), which either goes back to the options menu or asks for a new run
 * through the restart state.
 */
#include "app/driver/loop/layout_editors.h"

#include <algorithm>

#include "app/driver/frame/frame_geometry.h"
#include "app/menus/hud_layout_editor.h"
#include "simulation/game/joypad_buttons.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {
namespace {

// A repeat does not count, so an Escape key still held from before the editor opened cannot close
// it.
bool escape_press(const SDL_Event& event) {
  return event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat &&
         event.key.scancode == SDL_SCANCODE_ESCAPE;
}

// Mice that SDL makes up from touches are not the user's mouse: the fingers come on their own.
bool real_mouse(SDL_MouseID which) {
  return which != SDL_TOUCH_MOUSEID;
}

}  // namespace

// Searches the page's own row order, so a row that the page does not list cannot become the
// cursor's target.
uint8_t touch_editor_return_row(uint8_t row) {
  const auto order = simulation::options_menu_order;
  return std::find(order.begin(), order.end(), row) != order.end() ? row : kTouchControlsRow;
}

LayoutEditors::LayoutEditors(FrameLoopState& state, RestartState& loop, FrameLoopHost& frame_host,
                             LayoutEditorHost& host)
    : state_(state), loop_(loop), frame_host_(frame_host), host_(host) {}

// Looked up anew on each call, because the host decides which profile is current. The reference
// leads into the live layouts, so assigning to it changes them at once.
render::HudLayout& LayoutEditors::hud_profile() {
  return host_.hud_layouts()[host_.hud_profile()];
}

void LayoutEditors::open_hud_from_options() {
  render::HudLayout& profile = hud_profile();
  // Clamping comes before the branch, so the editor starts from a profile inside the canvas on
  // both paths.
  profile = clamp_hud_layout(
      profile, static_cast<uint32_t>(host_.canvas_width()),
      host_.ov_experience() ? simulation::Experience::kOv : simulation::Experience::kOriginal);
  // Without the options overlay there is no running game to edit over. Nothing opens here: the
  // restart state carries the request, and clearing `running` ends the present run, which
  // run_logic_tick notices right after the menu action.
  if (!frame_host_.options_open()) {
    loop_.start_map = "LEVEL1_1";
    loop_.hud_editor_run = true;
    loop_.restart_requested = true;
    loop_.running = false;
    return;
  }
  open_hud();
  host_.trace_editor("HUD", "open");
}

void LayoutEditors::open_hud() {
  HudEditorSession& hud = state_.hud_editor;
  hud = {};
  hud.view.active = true;
  // Taken after any clamping by open_hud_from_options, so cancelling returns to the clamped
  // profile.
  hud.saved_profile = hud_profile();
  forget_menu_presses();
}

// The press that opened the editor, still held when a run made for the editor starts, is not one
// of the editor's buttons.
void LayoutEditors::forget_menu_presses() {
  // The buttons held now become the known state, so holding them on is no new press; clearing the
  // presses drops those already counted.
  state_.menu_navigation = frame_host_.sample_menu_navigation();
  state_.menu_presses = 0;
}

void LayoutEditors::open_touch(uint8_t return_row) {
  TouchEditorSession& touch = state_.touch_editor;
  // emplace replaces any editor left from before, and open() must follow it, since it gives the
  // new editor the live configuration.
  touch.editor.emplace(host_.make_touch_editor());
  touch.editor->open(host_.touch_config());
  touch.return_row = touch_editor_return_row(return_row);
  forget_menu_presses();
}

bool LayoutEditors::handle(const SDL_Event& event) {
  if (state_.hud_editor.active()) return hud_event(event);
  if (state_.touch_editor.active()) return touch_event(event);
  return false;
}

// When several buttons arrive together in the HUD editor, one wins: Y before B, and B before A or
// Start. Y and B in the same tick reset the profile and leave the editor open.
bool LayoutEditors::menu_step(uint16_t presses) {
  if (state_.hud_editor.active()) {
    if ((presses & input::kButtonY) != 0) {
      hud_profile() = {};
    } else if ((presses & input::kButtonB) != 0) {
      close_hud(false);
    } else if ((presses & (input::kButtonA | input::kButtonStart)) != 0) {
      close_hud(true);
    }
  } else if (state_.touch_editor.active()) {
    touch_outcome(state_.touch_editor.editor->navigation(presses, host_.touch_config()));
  } else {
    return false;
  }
  // A frame can run several logic steps. Without this the next step would act on the same press
  // again.
  state_.menu_presses = 0;
  return true;
}

// SDL gives finger positions as fractions of the window. At x = 0.5 in a window 1280 wide the
// finger is at 640, which the host then maps to the canvas.
CanvasPoint LayoutEditors::finger_on_canvas(const SDL_TouchFingerEvent& finger) const {
  const TouchOverlayLayout window = host_.touch_layout();
  return host_.window_to_canvas(finger.x * window.width, finger.y * window.height);
}

// Event types listed here count as taken even when nothing comes of them, such as a right click or
// a second finger. Other events, apart from a fresh Escape press, return false and go on to the
// rest of the pump.
bool LayoutEditors::hud_event(const SDL_Event& event) {
  HudEditorSession& hud = state_.hud_editor;
  switch (event.type) {
    case SDL_EVENT_MOUSE_MOTION:
      if (real_mouse(event.motion.which)) {
        hud_move(host_.window_to_canvas(event.motion.x, event.motion.y));
      }
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (real_mouse(event.button.which) && event.button.button == SDL_BUTTON_LEFT) {
        const CanvasPoint point = host_.window_to_canvas(event.button.x, event.button.y);
        if (event.button.down) {
          hud_press(point);
        } else {
          // The box first follows to the point of release, in case no motion event reported that
          // position.
          hud_move(point);
          hud_release();
        }
      }
      break;
    case SDL_EVENT_FINGER_DOWN:
      // One finger drags at a time. Others are ignored until the tracked one lifts or is
      // cancelled, or the drag is dropped in another way.
      if (!hud.finger_tracked) {
        hud.finger_tracked = true;
        hud.finger = event.tfinger.fingerID;
        hud_press(finger_on_canvas(event.tfinger));
      }
      break;
    case SDL_EVENT_FINGER_MOTION:
      if (hud.finger_tracked && hud.finger == event.tfinger.fingerID) {
        hud_move(finger_on_canvas(event.tfinger));
      }
      break;
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_CANCELED:
      if (hud.finger_tracked && hud.finger == event.tfinger.fingerID) hud_release();
      break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      // The button or finger may be let go while another window has the focus, and the drag would
      // then never end.
      hud_release();
      break;
    default:
      if (!escape_press(event)) return false;
      close_hud(false);
      break;
  }
  return true;
}

// The editor's buttons are tested before the HUD elements, so an element lying under a button
// cannot be grabbed there.
void LayoutEditors::hud_press(CanvasPoint point) {
  HudEditorSession& hud = state_.hud_editor;
  hud.view.pointer_x = point.x;
  hud.view.pointer_y = point.y;
  const int32_t width = host_.canvas_width();
  switch (hud_editor_button_at(point.x, point.y, width)) {
    case HudEditorButton::kReset:
      // `saved_profile` is left alone, so Cancel after a reset still brings the earlier layout
      // back.
      hud_profile() = {};
      return;
    case HudEditorButton::kCancel:
      close_hud(false);
      return;
    case HudEditorButton::kApply:
      close_hud(true);
      return;
    case HudEditorButton::kNone:
      break;
  }
  const bool ov = host_.ov_experience();
  const render::HudLayout& profile = hud_profile();
  const std::optional<uint8_t> element = hud_element_at(point.x, point.y, width, ov, profile);
  if (!element) return;
  const HudBox box = hud_element_box(*element, width, ov, profile);
  hud.view.dragged = element;
  // Keeps the box from jumping to the pointer. With its corner at (40, 20) and a press at (46, 23)
  // the grab is (6, 3); moving to (100, 50) then asks for a corner at (94, 47).
  hud.grab_x = point.x - static_cast<float>(box.x);
  hud.grab_y = point.y - static_cast<float>(box.y);
}

void LayoutEditors::hud_move(CanvasPoint point) {
  HudEditorSession& hud = state_.hud_editor;
  hud.view.pointer_x = point.x;
  hud.view.pointer_y = point.y;
  if (!hud.dragging()) return;
  const uint8_t element = *hud.view.dragged;
  hud_profile().elements[element] =
      hud_drag_offset(element, point.x - hud.grab_x, point.y - hud.grab_y, host_.canvas_width(),
                      host_.ov_experience());
}

void LayoutEditors::hud_release() {
  state_.hud_editor.view.dragged.reset();
  state_.hud_editor.finger_tracked = false;
}

void LayoutEditors::close_hud(bool apply) {
  HudEditorSession& hud = state_.hud_editor;
  // The drag ends first, so an editor that stays open after a failed write has nothing attached to
  // the pointer.
  hud_release();
  // A layout that could not be written stays on screen, open, with the editor saying so.
  if (apply && !host_.apply_hud_layouts(hud.view)) return;
  if (!apply) hud_profile() = hud.saved_profile;
  hud.view.active = false;
  hud.view.notice.clear();
  after_close("HUD", apply, kHudEditorRow, state_.hud_editor_run);
}

bool LayoutEditors::touch_event(const SDL_Event& event) {
  // touch_outcome can destroy the editor this refers to, so `editor` must not be used after that
  // call.
  TouchLayoutEditor& editor = *state_.touch_editor.editor;
  TouchLayoutConfig& live = host_.touch_config();
  const TouchOverlayLayout layout = host_.touch_layout();
  const auto finger_point = [&](const SDL_TouchFingerEvent& finger) {
    return TouchPoint{finger.x * layout.width, finger.y * layout.height};
  };
  const auto finger_id = [](const SDL_TouchFingerEvent& finger) {
    return static_cast<int64_t>(finger.fingerID);
  };
  switch (event.type) {
    case SDL_EVENT_FINGER_DOWN:
      touch_outcome(
          editor.finger_down(finger_id(event.tfinger), finger_point(event.tfinger), layout, live));
      break;
    case SDL_EVENT_FINGER_MOTION:
      editor.finger_motion(finger_id(event.tfinger), finger_point(event.tfinger), layout, live);
      break;
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_CANCELED:
      editor.finger_up(finger_id(event.tfinger), live);
      break;
    case SDL_EVENT_MOUSE_MOTION:
      if (real_mouse(event.motion.which)) {
        // The mouse takes part as one more finger under a reserved id, so both share the editor's
        // gesture code.
        editor.finger_motion(kMouseFingerId, {event.motion.x, event.motion.y}, layout, live);
      }
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (real_mouse(event.button.which) && event.button.button == SDL_BUTTON_LEFT) {
        if (event.button.down) {
          touch_outcome(
              editor.finger_down(kMouseFingerId, {event.button.x, event.button.y}, layout, live));
        } else {
          editor.finger_up(kMouseFingerId, live);
        }
      }
      break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      editor.gesture.clear();
      break;
    default:
      if (!escape_press(event)) return false;
      touch_outcome(editor.close_touch_editor(false, live));
      break;
  }
  return true;
}

// Outcomes other than applied and cancelled leave the editor open. `return_row` lies beside the
// optional rather than inside it, so it can still be read after the reset.
void LayoutEditors::touch_outcome(TouchEditorOutcome outcome) {
  if (outcome != TouchEditorOutcome::kApplied && outcome != TouchEditorOutcome::kCancelled) return;
  state_.touch_editor.editor.reset();
  after_close("TOUCH", outcome == TouchEditorOutcome::kApplied, state_.touch_editor.return_row,
              state_.touch_editor_run);
}

void LayoutEditors::after_close(std::string_view editor, bool apply, uint8_t row, bool editor_run) {
  // The press that closed the editor is not the game's.
  state_.clear_pad_edges();
  state_.gate.suppress_after_editor = true;
  // A run made for the editor has no menu to go back to. The row travels in the restart state to
  // the next run, where return_to_requested_options_row uses it.
  if (editor_run) {
    loop_.start_map = "BOOT";
    loop_.return_to_options = true;
    loop_.return_to_options_row = row;
    loop_.restart_requested = true;
    loop_.running = false;
  } else if (frame_host_.options_open()) {
    host_.trace_editor(editor, apply ? "apply" : "cancel");
    host_.return_to_options(row);
  }
}

// Can be called repeatedly: the request waits until the menu shows, and clearing the flag
// afterwards makes it act once.
void return_to_requested_options_row(RestartState& loop, LayoutEditorHost& host, bool menu_shown) {
  if (!loop.return_to_options || !menu_shown) return;
  host.return_to_options(loop.return_to_options_row);
  loop.return_to_options = false;
}

}  // namespace zorvane::app
