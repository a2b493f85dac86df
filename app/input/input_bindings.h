// Maps the keyboard and gamepads onto the console's 16-bit joypad word, for up to five players,
// and keeps the mapping in "input-bindings.cfg".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include <SDL3/SDL.h>

#include "app/shell/atomic_file.h"

#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {

// 0 is the keyboard; any other value is the gamepad.
enum class BindingDevice : uint8_t { kKeyboard = 0, kGamepad = 1 };

enum class GamepadBindingKind : uint8_t { kButton = 0, kAxisNegative = 1, kAxisPositive = 2 };

struct GamepadBinding {
  GamepadBindingKind kind = GamepadBindingKind::kButton;
  uint16_t index = 0;  // an SDL gamepad button (0..25) or axis (0..5)

  friend bool operator==(const GamepadBinding&, const GamepadBinding&) = default;
};

inline constexpr size_t kBindingActionCount = 12;
// Binding indices past the twelve console buttons.
inline constexpr int kResetKeyAction = 12;
inline constexpr int kKeyboardPlayerAction = 13;
// Stick deflection that counts as a press, either way.
inline constexpr int16_t kAxisPressThreshold = 16000;

// Action i sets bit kActionButtons[i] of the console's joypad word while held.
inline constexpr std::array<const char*, kBindingActionCount> kActionNames = {
    "B", "Y", "SELECT", "START", "UP", "DOWN", "LEFT", "RIGHT", "A", "X", "L", "R"};
inline constexpr std::array<uint16_t, kBindingActionCount> kActionButtons = {
    input::kButtonB,  input::kButtonY,    input::kButtonSelect, input::kButtonStart,
    input::kButtonUp, input::kButtonDown, input::kButtonLeft,   input::kButtonRight,
    input::kButtonA,  input::kButtonX,    input::kButtonL,      input::kButtonR};
inline constexpr std::array<int32_t, kBindingActionCount> kDefaultKeyboard = {
    SDL_SCANCODE_Z,  SDL_SCANCODE_A,    SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_RETURN,
    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,       SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_X,  SDL_SCANCODE_S,    SDL_SCANCODE_Q,          SDL_SCANCODE_W};
inline constexpr int32_t kDefaultResetKey = SDL_SCANCODE_R;
inline constexpr std::array<GamepadBinding, kBindingActionCount> kDefaultGamepad = {{
    {.index = SDL_GAMEPAD_BUTTON_SOUTH},
    {.index = SDL_GAMEPAD_BUTTON_WEST},
    {.index = SDL_GAMEPAD_BUTTON_BACK},
    {.index = SDL_GAMEPAD_BUTTON_START},
    {.index = SDL_GAMEPAD_BUTTON_DPAD_UP},
    {.index = SDL_GAMEPAD_BUTTON_DPAD_DOWN},
    {.index = SDL_GAMEPAD_BUTTON_DPAD_LEFT},
    {.index = SDL_GAMEPAD_BUTTON_DPAD_RIGHT},
    {.index = SDL_GAMEPAD_BUTTON_EAST},
    {.index = SDL_GAMEPAD_BUTTON_NORTH},
    {.index = SDL_GAMEPAD_BUTTON_LEFT_SHOULDER},
    {.index = SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER},
}};

// The keyboard as SDL last saw it, one entry per scancode (empty before SDL's video is up).
std::span<const bool> live_key_states();

class InputBindings {
 public:
  explicit InputBindings(bool handheld);

  // Back to the defaults of one device (the keyboard's include the reset key and player).
  void reset(BindingDevice device);

  // The samples read the keyboard from `keys`, one entry per scancode.
  uint16_t sample_keyboard_only(std::span<const bool> keys = live_key_states()) const;
  uint16_t sample_gamepad_only(SDL_Gamepad* gamepad) const;
  uint16_t sample(SDL_Gamepad* gamepad, std::span<const bool> keys = live_key_states()) const;
  // Player 0 is the one the menu calls "PLAYER 1"; see keyboard_player for who gets what.
  uint16_t sample_player(std::span<SDL_Gamepad* const> gamepads, int player,
                         std::span<const bool> keys = live_key_states()) const;
  // Menu navigation that no binding changes, so a broken mapping can always be repaired.
  uint16_t sample_fixed_menu_navigation(SDL_Gamepad* gamepad, bool swap,
                                        std::span<const bool> keys = live_key_states()) const;
  uint16_t sample_fixed_gamepad_navigation(SDL_Gamepad* gamepad, bool swap) const;

  void bind_keyboard(int action, int32_t scancode);
  bool bind_reset_key(int32_t scancode);
  void bind_gamepad_button(int action, int button);
  void bind_gamepad_axis(int action, int axis, bool positive);

  std::string binding_name(BindingDevice device, int index) const;
  static std::string action_name(int index);

  static bool matches_god_mode_shortcut(const SDL_KeyboardEvent& event);
  bool matches_reset_shortcut(const SDL_KeyboardEvent& event) const;

  // An empty path means the data directory's "input-bindings.cfg". Lines the reader does not
  // understand are skipped; a missing file leaves the bindings as they are.
  void load(const std::filesystem::path& path);
  // Replaces the file whole or not at all; a failed save leaves the previous file in place.
  void save(const std::filesystem::path& path) const;
  void save(const std::filesystem::path& path, const AtomicFileIo& io) const;

  bool handheld;            // only the fixed navigation reads it
  int32_t keyboard_player;  // 0: the keyboard joins player 1; 1: the keyboard is player 2
  std::array<int32_t, kBindingActionCount> keyboard;
  int32_t reset_key;
  std::array<GamepadBinding, kBindingActionCount> gamepad;
};

}  // namespace zorvane::app
