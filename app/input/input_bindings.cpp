/*
 * Turns keyboard and gamepad state into a 16-bit word of console buttons, and keeps the bindings
 * that decide which key or control sets which bit. The samplers come in two kinds: those that
 * follow the user's bindings, for play, and the fixed ones, which ignore them so that menus stay
 * usable whatever has been rebound. The bind functions check their input before storing it, and
 * the samplers check ranges again, so a value stored by other means cannot index out of bounds.
 * Key states are passed in as a span, which lets a caller supply its own instead of the live ones.
 */
#include "app/input/input_bindings.h"

namespace zorvane::app {

namespace {

constexpr int32_t kScancodeLimit = 512;
constexpr int kButtonLimit = SDL_GAMEPAD_BUTTON_COUNT;  // 26
constexpr int kAxisLimit = SDL_GAMEPAD_AXIS_COUNT;      // 6
constexpr int kFirstDirection = 4;                      // UP, DOWN, LEFT, RIGHT follow in order

// Reset and keyboard-player are separate pseudo actions outside this range, so they must be
// handled before an index is used on the binding arrays.
bool is_action(int action) {
  return action >= 0 && action < static_cast<int>(kBindingActionCount);
}
// Accepts 0, SDL's unknown scancode; bind_reset_key is stricter and starts at 1.
bool is_key(int32_t scancode) {
  return scancode >= 0 && scancode < kScancodeLimit;
}

bool key_down(std::span<const bool> keys, SDL_Scancode scancode) {
  // The span may be shorter than the scancode range, or empty, so a key beyond its end counts as
  // up.
  return scancode >= 0 && static_cast<size_t>(scancode) < keys.size() && keys[scancode];
}

bool axis_at_most(SDL_Gamepad* gamepad, SDL_GamepadAxis axis, int threshold) {
  return SDL_GetGamepadAxis(gamepad, axis) <= threshold;
}
bool axis_at_least(SDL_Gamepad* gamepad, SDL_GamepadAxis axis, int threshold) {
  return SDL_GetGamepadAxis(gamepad, axis) >= threshold;
}

// The left stick read as a d-pad: UP, DOWN, LEFT, RIGHT bits.
uint16_t left_stick_directions(SDL_Gamepad* gamepad) {
  // SDL's Y axis is negative upwards, which is why UP tests the negative side. The axes are tested
  // separately, so a diagonal push sets two bits.
  uint16_t word = 0;
  if (axis_at_most(gamepad, SDL_GAMEPAD_AXIS_LEFTY, -kAxisPressThreshold)) word |= input::kButtonUp;
  if (axis_at_least(gamepad, SDL_GAMEPAD_AXIS_LEFTY, kAxisPressThreshold))
    word |= input::kButtonDown;
  if (axis_at_most(gamepad, SDL_GAMEPAD_AXIS_LEFTX, -kAxisPressThreshold))
    word |= input::kButtonLeft;
  if (axis_at_least(gamepad, SDL_GAMEPAD_AXIS_LEFTX, kAxisPressThreshold))
    word |= input::kButtonRight;
  return word;
}

std::string scancode_name(int32_t scancode) {
  // An empty string stands for both an invalid scancode and a key SDL has no name for;
  // binding_name and bind_reset_key rely on that.
  if (!is_key(scancode)) return {};
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  return name == nullptr ? std::string() : std::string(name);
}

std::string gamepad_binding_name(const GamepadBinding& binding) {
  if (binding.kind == GamepadBindingKind::kButton) {
    const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(binding.index));
    return name != nullptr ? name : "UNKNOWN BUTTON";
  }
  const char* name = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(binding.index));
  // The sign tells the two halves of one axis apart, since each half can be bound to a different
  // action.
  return std::string(name != nullptr ? name : "UNKNOWN AXIS") +
         (binding.kind == GamepadBindingKind::kAxisPositive ? " +" : " -");
}

struct Modifiers {
  bool ctrl, shift, alt, gui;
};
Modifiers modifiers(const SDL_KeyboardEvent& event) {
  // Each SDL mask covers the left and the right key, so either one counts as held.
  return {.ctrl = (event.mod & SDL_KMOD_CTRL) != 0,
          .shift = (event.mod & SDL_KMOD_SHIFT) != 0,
          .alt = (event.mod & SDL_KMOD_ALT) != 0,
          .gui = (event.mod & SDL_KMOD_GUI) != 0};
}
// Auto-repeat events are left out, so holding a shortcut down triggers it once.
bool fresh_key_down(const SDL_KeyboardEvent& event) {
  return event.type == SDL_EVENT_KEY_DOWN && !event.repeat;
}

}  // namespace

// Starts from the defaults with the keyboard as player 1. The handheld flag describes the machine
// and not a binding, so reset leaves it unchanged.
InputBindings::InputBindings(bool handheld_pad)
    : handheld(handheld_pad),
      keyboard_player(0),
      keyboard(kDefaultKeyboard),
      reset_key(kDefaultResetKey),
      gamepad(kDefaultGamepad) {}

// Only the chosen device is restored: resetting the keyboard also brings back the reset key and
// player 1, while the gamepad bindings stay as they are, and the other way round.
void InputBindings::reset(BindingDevice device) {
  if (device == BindingDevice::kKeyboard) {
    keyboard = kDefaultKeyboard;
    reset_key = kDefaultResetKey;
    keyboard_player = 0;
  } else {
    gamepad = kDefaultGamepad;
  }
}

std::span<const bool> live_key_states() {
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  if (state == nullptr || count <= 0) return {};
  // This is a view of SDL's own array and not a copy, so its contents change as SDL processes
  // events. An empty span reads as no key held.
  return {state, static_cast<size_t>(count)};
}

uint16_t InputBindings::sample_keyboard_only(std::span<const bool> keys) const {
  uint16_t word = 0;
  for (size_t action = 0; action < kBindingActionCount; ++action) {
    const int32_t scancode = keyboard[action];
    // One key may be bound to several actions; each of them then sets its own bit.
    if (is_key(scancode) && key_down(keys, static_cast<SDL_Scancode>(scancode))) {
      word |= kActionButtons[action];
    }
  }
  return word;
}

uint16_t InputBindings::sample_gamepad_only(SDL_Gamepad* pad) const {
  if (pad == nullptr) return 0;
  uint16_t word = 0;
  for (size_t action = 0; action < kBindingActionCount; ++action) {
    const GamepadBinding& binding = gamepad[action];
    bool held = false;
    if (binding.kind != GamepadBindingKind::kButton) {
      // Skips an axis index SDL does not know, leaving this action unpressed while the others are
      // still read.
      if (binding.index >= kAxisLimit) continue;
      const auto axis = static_cast<SDL_GamepadAxis>(binding.index);
      held = binding.kind == GamepadBindingKind::kAxisPositive
                 ? axis_at_least(pad, axis, kAxisPressThreshold)
                 : axis_at_most(pad, axis, -kAxisPressThreshold);
    } else {
      held = binding.index < kButtonLimit &&
             SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(binding.index));
      // A direction left on its d-pad button also follows the left stick; rebinding it elsewhere
      // (a face button, say) takes the stick away with it.
      const bool direction = action >= kFirstDirection && action < kFirstDirection + 4;
      // The mask keeps only this action's own direction, so pushing the stick up cannot press
      // LEFT. Comparing the whole binding means that a direction moved to another button fails the
      // test.
      if (direction && binding == kDefaultGamepad[action]) {
        held = held || (left_stick_directions(pad) & kActionButtons[action]) != 0;
      }
    }
    if (held) word |= kActionButtons[action];
  }
  return word;
}

uint16_t InputBindings::sample(SDL_Gamepad* pad, std::span<const bool> keys) const {
  // Merged with OR, so a button counts as held when either device holds it.
  return sample_keyboard_only(keys) | sample_gamepad_only(pad);
}

uint16_t InputBindings::sample_player(std::span<SDL_Gamepad* const> gamepads, int player,
                                      std::span<const bool> keys) const {
  // Players are numbered from 0, so the keyboard_player value 1 means player 2.
  if (player < 0 || player > 4) return 0;
  uint16_t word = 0;
  // With the keyboard as player 2, that player has no gamepad and the later players shift down.
  const bool keyboard_only = player == 1 && keyboard_player == 1;
  if (!keyboard_only) {
    // With the keyboard as player 2, player 0 reads pad 0, player 2 reads pad 1 and player 4 reads
    // pad 3. Otherwise player n reads pad n.
    const size_t index =
        static_cast<size_t>(player - (player >= 2 && keyboard_player == 1 ? 1 : 0));
    if (index < gamepads.size()) word |= sample_gamepad_only(gamepads[index]);
  }
  // The keyboard is added to its player's word. As player 1 it shares that player with the first
  // pad; as player 2 it is the only source.
  if (player == keyboard_player) word |= sample_keyboard_only(keys);
  return word;
}

uint16_t InputBindings::sample_fixed_menu_navigation(SDL_Gamepad* pad, bool swap,
                                                     std::span<const bool> keys) const {
  struct FixedKey {
    SDL_Scancode key;
    uint16_t bits;
  };
  // These keys are independent of the keyboard bindings, and the swap setting does not reach them;
  // it concerns the pad's face buttons alone.
  static constexpr FixedKey kFixedKeys[] = {
      {SDL_SCANCODE_UP, input::kButtonUp},     {SDL_SCANCODE_DOWN, input::kButtonDown},
      {SDL_SCANCODE_LEFT, input::kButtonLeft}, {SDL_SCANCODE_RIGHT, input::kButtonRight},
      {SDL_SCANCODE_X, input::kButtonA},       {SDL_SCANCODE_A, input::kButtonY},
      {SDL_SCANCODE_Z, input::kButtonB},       {SDL_SCANCODE_RETURN, input::kButtonStart},
  };
  uint16_t word = 0;
  for (const FixedKey& fixed : kFixedKeys) {
    if (key_down(keys, fixed.key)) word |= fixed.bits;
  }
  return word | sample_fixed_gamepad_navigation(pad, swap);
}

uint16_t InputBindings::sample_fixed_gamepad_navigation(SDL_Gamepad* pad, bool swap) const {
  if (pad == nullptr) return 0;
  const auto down = [pad](SDL_GamepadButton button) { return SDL_GetGamepadButton(pad, button); };
  // The stick works here even when the user has bound the directions elsewhere, unlike in
  // sample_gamepad_only.
  uint16_t word = left_stick_directions(pad);
  if (down(SDL_GAMEPAD_BUTTON_DPAD_UP)) word |= input::kButtonUp;
  if (down(SDL_GAMEPAD_BUTTON_DPAD_DOWN)) word |= input::kButtonDown;
  if (down(SDL_GAMEPAD_BUTTON_DPAD_LEFT)) word |= input::kButtonLeft;
  if (down(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)) word |= input::kButtonRight;
  if (down(SDL_GAMEPAD_BUTTON_WEST)) word |= input::kButtonY;
  if (down(SDL_GAMEPAD_BUTTON_START)) word |= input::kButtonStart;
  // A handheld's built-in pad keeps the console's own face layout whatever the swap setting.
  const bool swapped = swap && !handheld;
  // Unswapped, the south button gives B and the east button A; swapped, south gives A and east B.
  // The west button is Y in both cases.
  if (down(SDL_GAMEPAD_BUTTON_SOUTH)) word |= swapped ? input::kButtonA : input::kButtonB;
  if (down(SDL_GAMEPAD_BUTTON_EAST)) word |= swapped ? input::kButtonB : input::kButtonA;
  return word;
}

void InputBindings::bind_keyboard(int action, int32_t scancode) {
  if (action == kResetKeyAction) {
    // A refused reset key is dropped silently on this path and the old one stays; calling
    // bind_reset_key directly tells the caller.
    bind_reset_key(scancode);
  } else if (is_action(action) && is_key(scancode)) {
    keyboard[static_cast<size_t>(action)] = scancode;
  }
}

bool InputBindings::bind_reset_key(int32_t scancode) {
  // Escape backs out of the capture and a modifier alone cannot be told apart from Ctrl+Shift.
  const bool modifier = scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI;
  // A key without a name is refused too, since the menu would show nothing after "CTRL+SHIFT+". On
  // failure the current reset key is kept.
  if (scancode < 1 || scancode >= kScancodeLimit || modifier || scancode == SDL_SCANCODE_ESCAPE ||
      scancode_name(scancode).empty()) {
    return false;
  }
  reset_key = scancode;
  return true;
}

void InputBindings::bind_gamepad_button(int action, int button) {
  // Anything out of range leaves the binding as it was. Nothing is done about duplicates: a button
  // already used by another action then serves both.
  if (!is_action(action) || button < 0 || button >= kButtonLimit) return;
  gamepad[static_cast<size_t>(action)] = {.kind = GamepadBindingKind::kButton,
                                          .index = static_cast<uint16_t>(button)};
}

// Binds one half of an axis, so the opposite half stays free for another action. A trigger or
// stick direction replaces the button the action had.
void InputBindings::bind_gamepad_axis(int action, int axis, bool positive) {
  if (!is_action(action) || axis < 0 || axis >= kAxisLimit) return;
  gamepad[static_cast<size_t>(action)] = {
      .kind = positive ? GamepadBindingKind::kAxisPositive : GamepadBindingKind::kAxisNegative,
      .index = static_cast<uint16_t>(axis)};
}

std::string InputBindings::binding_name(BindingDevice device, int index) const {
  if (device == BindingDevice::kKeyboard) {
    // Any value other than 1 is shown as player 1, matching the default of 0.
    if (index == kKeyboardPlayerAction) return keyboard_player == 1 ? "PLAYER 2" : "PLAYER 1";
    if (index == kResetKeyAction) return "CTRL+SHIFT+" + scancode_name(reset_key);
    if (is_action(index)) {
      const std::string name = scancode_name(keyboard[static_cast<size_t>(index)]);
      return name.empty() ? "UNKNOWN KEY" : name;
    }
    return "?";
  }
  // The reset key and the keyboard player exist only on the keyboard, so for a gamepad those
  // indices give "?".
  if (is_action(index)) return gamepad_binding_name(gamepad[static_cast<size_t>(index)]);
  return "?";
}

std::string InputBindings::action_name(int index) {
  if (is_action(index)) return kActionNames[static_cast<size_t>(index)];
  if (index == kResetKeyAction) return "RESET";
  if (index == kKeyboardPlayerAction) return "KEYBOARD PLAYER";
  return "?";
}

bool InputBindings::matches_god_mode_shortcut(const SDL_KeyboardEvent& event) {
  const Modifiers held = modifiers(event);
  // Requires Ctrl and Alt without Shift, while the reset shortcut requires Shift without Alt. No
  // single event can therefore match both, even with F12 chosen as the reset key.
  return fresh_key_down(event) && event.scancode == SDL_SCANCODE_F12 && held.ctrl && held.alt &&
         !held.shift && !held.gui;
}

bool InputBindings::matches_reset_shortcut(const SDL_KeyboardEvent& event) const {
  const Modifiers held = modifiers(event);
  // The modifiers must match exactly, so adding Alt or the GUI key to the combination stops it
  // from resetting.
  return fresh_key_down(event) && static_cast<int32_t>(event.scancode) == reset_key && held.shift &&
         held.ctrl && !held.alt && !held.gui;
}

}  // namespace zorvane::app
