#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

namespace zorvane::testing {

// SDL's gamepad subsystem with virtual gamepads that carry the vendor, product and name a test
// gives them; everything is detached and SDL shut down afterwards, so each test starts clean
// (player indices included).
class VirtualGamepads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError(); }
  void TearDown() override {
    for (SDL_Gamepad* pad : opened_) SDL_CloseGamepad(pad);
    for (const SDL_JoystickID id : attached_) SDL_DetachVirtualJoystick(id);
    SDL_Quit();
  }

  SDL_JoystickID attach(uint16_t vendor, uint16_t product, const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = name;
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    EXPECT_NE(id, 0u) << SDL_GetError();
    attached_.push_back(id);
    return id;
  }

  // SDL hands out player indices as pads arrive; tests set them explicitly (-1 for none).
  static void set_player_index(SDL_JoystickID id, int index) {
    SDL_Joystick* joystick = SDL_OpenJoystick(id);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    SDL_SetJoystickPlayerIndex(joystick, index);
    SDL_CloseJoystick(joystick);
  }
  static void clear_player_indices(const std::vector<SDL_JoystickID>& ids) {
    for (const SDL_JoystickID id : ids) set_player_index(id, -1);
  }

  // An open pad whose controls the test moves; closed at the end of the test.
  SDL_Gamepad* open(SDL_JoystickID id) {
    SDL_Gamepad* pad = SDL_OpenGamepad(id);
    EXPECT_NE(pad, nullptr) << SDL_GetError();
    opened_.push_back(pad);
    return pad;
  }
  // Takes ownership of pads opened by the code under test.
  void adopt(const std::vector<SDL_Gamepad*>& pads) {
    opened_.insert(opened_.end(), pads.begin(), pads.end());
  }

  static void set_axis(SDL_Gamepad* pad, SDL_GamepadAxis axis, int16_t value) {
    SDL_SetJoystickVirtualAxis(SDL_GetGamepadJoystick(pad), axis, value);
    SDL_UpdateGamepads();
  }
  static void set_button(SDL_Gamepad* pad, SDL_GamepadButton button, bool down) {
    SDL_SetJoystickVirtualButton(SDL_GetGamepadJoystick(pad), button, down);
    SDL_UpdateGamepads();
  }

  static std::vector<SDL_JoystickID> ids_of(const std::vector<SDL_Gamepad*>& pads) {
    std::vector<SDL_JoystickID> ids;
    for (SDL_Gamepad* pad : pads) ids.push_back(SDL_GetGamepadID(pad));
    return ids;
  }

 private:
  std::vector<SDL_JoystickID> attached_;
  std::vector<SDL_Gamepad*> opened_;
};

// Virtual pads of the kinds the ordering tells apart.
inline constexpr uint16_t kValve = 0x28DE;
inline constexpr uint16_t kSteamVirtualGamepad = 0x11FF;
inline constexpr uint16_t kSteamDeck = 0x1205;
inline constexpr uint16_t kMicrosoft = 0x045E;
inline constexpr uint16_t kXbox360Pad = 0x028E;
inline constexpr uint16_t kSony = 0x054C;
inline constexpr uint16_t kDualShock4 = 0x09CC;

}  // namespace zorvane::testing
