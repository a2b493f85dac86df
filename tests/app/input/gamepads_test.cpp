/*
 * Checks which pads are opened and in what order, how they are scored and labelled, how handhelds
 * are recognised and how pads are closed. Most tests attach virtual pads with chosen vendor,
 * product and name, call the code and compare SDL ids in the order returned. Pads opened by the
 * code belong to the caller, so those tests pass them to adopt() for closing at the end. The
 * rumble test sets SDL up by itself because it needs a pad with its own callback, and the identity
 * and environment tests need no pad at all.
 */
#include "app/input/gamepads.h"

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/input/virtual_gamepads.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zorvane::testing::kDualShock4;
using zorvane::testing::kMicrosoft;
using zorvane::testing::kSony;
using zorvane::testing::kSteamDeck;
using zorvane::testing::kSteamVirtualGamepad;
using zorvane::testing::kValve;
using zorvane::testing::kXbox360Pad;

class Gamepads : public zorvane::testing::VirtualGamepads {};

TEST_F(Gamepads, NoPadsGiveNothing) {
  // The argument is an upper limit, so fewer pads, or none, is a normal result.
  EXPECT_THAT(open_player_gamepads(5), IsEmpty());
  EXPECT_EQ(open_preferred_gamepad(), nullptr);
  EXPECT_EQ(gamepad_device_label(nullptr), "NO GAMEPAD");
  EXPECT_FALSE(handheld_menu_layout_default());
}

TEST_F(Gamepads, SteamInputHidesTheDecksOwnPad) {
  // A Steam Deck running Steam: the physical pad and Steam's virtual pad for it.
  const SDL_JoystickID deck = attach(kValve, kSteamDeck, "Steam Deck");
  const SDL_JoystickID steam = attach(kValve, kSteamVirtualGamepad, "Steam Virtual Gamepad");
  const std::vector<SDL_Gamepad*> pads = open_player_gamepads(5);
  adopt(pads);
  // One device would otherwise fill two seats, so only Steam's pad is opened. The handheld check
  // looks at the connected pads instead, where the deck's own is still present.
  EXPECT_THAT(ids_of(pads), ElementsAre(steam));
  EXPECT_TRUE(handheld_menu_layout_default()) << "the deck pad is still connected";
  (void)deck;
}

TEST_F(Gamepads, SteamInputIsRecognisedByNameAlone) {
  // The ids match no known pad, so the names are the only clue, and Steam's is in lower case.
  const SDL_JoystickID deck = attach(0x1234, 0x0001, "Steam Deck Controller");
  const SDL_JoystickID steam = attach(0x1234, 0x0002, "steam virtual pad 1");
  const std::vector<SDL_Gamepad*> pads = open_player_gamepads(5);
  adopt(pads);
  EXPECT_THAT(ids_of(pads), ElementsAre(steam));
  (void)deck;
}

TEST_F(Gamepads, WithoutSteamInputTheDeckPadComesFirstWhenOneIsAskedFor) {
  const SDL_JoystickID xbox = attach(kMicrosoft, kXbox360Pad, "Xbox 360 Controller");
  const SDL_JoystickID deck = attach(kValve, kSteamDeck, "Steam Deck");
  // The external pad has player index 0, which would otherwise put it first.
  set_player_index(deck, -1);
  set_player_index(xbox, 0);
  // A single choice goes by score, not by player index: PreferenceScore puts a Steam Deck pad
  // above an Xbox pad even when the latter has an index.
  SDL_Gamepad* preferred = open_preferred_gamepad();
  adopt({preferred});
  ASSERT_NE(preferred, nullptr);
  EXPECT_EQ(SDL_GetGamepadID(preferred), deck);

  // This opens the deck's pad a second time. SDL counts the opens of a pad, so adopting it twice
  // and closing it twice is balanced.
  const std::vector<SDL_Gamepad*> both = open_player_gamepads(2);
  adopt(both);
  EXPECT_THAT(ids_of(both), ElementsAre(xbox, deck)) << "two pads follow the player indices";
}

TEST_F(Gamepads, ThePadWithAPlayerIndexComesFirst) {
  const SDL_JoystickID first = attach(kMicrosoft, kXbox360Pad, "Pad without index");
  const SDL_JoystickID second = attach(kSony, kDualShock4, "Pad with index 0");
  clear_player_indices({first, second});
  // The Sony pad has the lowest score of the kinds tested here and arrives last, so only its index
  // can bring it to the front.
  set_player_index(second, 0);
  const std::vector<SDL_Gamepad*> pads = open_player_gamepads(5);
  adopt(pads);
  EXPECT_THAT(ids_of(pads), ElementsAre(second, first));
}

TEST_F(Gamepads, LowerPlayerIndexComesFirst) {
  const SDL_JoystickID a = attach(kMicrosoft, kXbox360Pad, "Pad A");
  const SDL_JoystickID b = attach(kMicrosoft, kXbox360Pad, "Pad B");
  const SDL_JoystickID c = attach(kMicrosoft, kXbox360Pad, "Pad C");
  clear_player_indices({a, b, c});
  set_player_index(c, 1);
  set_player_index(a, 3);
  set_player_index(b, 2);
  // The pads arrive as a, b, c with indices 3, 2, 1. Getting c and b shows that the list is sorted
  // before it is cut to two; cutting first would leave b and a.
  const std::vector<SDL_Gamepad*> pads = open_player_gamepads(2);
  adopt(pads);
  EXPECT_THAT(ids_of(pads), ElementsAre(c, b)) << "at most the count asked for";
}

TEST_F(Gamepads, WithoutPlayerIndicesTheHigherScoreComesFirst) {
  const SDL_JoystickID playstation = attach(kSony, kDualShock4, "Wireless Controller");
  const SDL_JoystickID other = attach(0x1234, 0x5678, "Generic pad");
  const SDL_JoystickID xbox = attach(kMicrosoft, kXbox360Pad, "Xbox 360 Controller");
  const SDL_JoystickID twin = attach(0x1234, 0x5678, "Generic pad twin");
  // SDL numbers pads as they arrive, and those numbers would decide the order before the score
  // does.
  clear_player_indices({playstation, other, xbox, twin});
  const std::vector<SDL_Gamepad*> pads = open_player_gamepads(5);
  adopt(pads);
  // Ties keep SDL's enumeration order.
  EXPECT_THAT(ids_of(pads), ElementsAre(xbox, other, twin, playstation));
}

TEST_F(Gamepads, PreferenceScore) {
  const SDL_JoystickID deck = attach(kValve, kSteamDeck, "Steam Deck");
  const SDL_JoystickID steam = attach(kValve, kSteamVirtualGamepad, "Steam Virtual Gamepad");
  const SDL_JoystickID xbox = attach(kMicrosoft, kXbox360Pad, "Xbox 360 Controller");
  const SDL_JoystickID standard = attach(0x1234, 0x5678, "Generic pad");
  const SDL_JoystickID playstation = attach(kSony, kDualShock4, "Wireless Controller");
  clear_player_indices({deck, steam, xbox, standard, playstation});
  set_player_index(deck, 0);
  set_player_index(xbox, 1);
  // Scoring works on an id, so no pad has to be opened. Deck and xbox have a player index here;
  // steam, standard and playstation have none.
  EXPECT_EQ(gamepad_preference(deck), 1100);
  EXPECT_EQ(gamepad_preference(steam), 1000);
  EXPECT_EQ(gamepad_preference(xbox), 800);
  EXPECT_EQ(gamepad_preference(standard), 200);
  EXPECT_EQ(gamepad_preference(playstation), 0);
  // Going from 0 to 100 shows what having an index adds on its own.
  set_player_index(playstation, 0);
  EXPECT_EQ(gamepad_preference(playstation), 100);
}

TEST_F(Gamepads, Labels) {
  struct LabelCase {
    uint16_t vendor{};
    uint16_t product{};
    const char* name{};
    const char* label{};
  };
  // Known ids or an XInput name give a fixed label, so "Controller" from Microsoft still reads as
  // Xbox. Other names are upper-cased and cut to 20 characters: the last row ends with the space
  // that is its 20th.
  const LabelCase cases[] = {
      {kValve, kSteamDeck, "Steam Deck", "STEAM DECK"},
      {kValve, kSteamVirtualGamepad, "Steam Virtual Gamepad", "STEAM INPUT"},
      {kMicrosoft, kXbox360Pad, "Controller", "XINPUT / XBOX"},
      {0x1234, 0x5678, "My XInput Pad", "XINPUT / XBOX"},
      {kSony, kDualShock4, "Wireless Controller", "WIRELESS CONTROLLER"},
      {0x1234, 0x5678, "A pad with a rather long name", "A PAD WITH A RATHER "},
  };
  for (const LabelCase& row : cases) {
    SDL_Gamepad* pad = open(attach(row.vendor, row.product, row.name));
    EXPECT_EQ(gamepad_device_label(pad), row.label) << row.name;
  }
}

TEST_F(Gamepads, RetroidHandheldsAreFoundByName) {
  // An ordinary pad must not be enough to choose the handheld layout.
  attach(0x1234, 0x5678, "Generic pad");
  EXPECT_FALSE(handheld_menu_layout_default());
  attach(0x2020, 0x0001, "ReTrOiD Pocket Controller");
  EXPECT_TRUE(handheld_menu_layout_default());
}

TEST(HandheldIdentity, VendorAndProductNames) {
  struct IdentityCase {
    const char* vendor{};
    const char* product{};
    bool handheld{};
  };
  // For Valve the vendor may have further words, but the product must match whole, so "Jupiter 2"
  // fails. Retroid counts in either field. Letter case does not matter.
  const IdentityCase cases[] = {
      {"Valve", "Jupiter", true},
      {"Valve Corporation", "GALILEO", true},
      {"Valve", "Jupiter 2", false},
      {"Someone", "Jupiter", false},
      {"Retroid", "Pocket 4", true},
      {"Moorechip", "RETROID POCKET", true},
      {"", "", false},
  };
  for (const IdentityCase& row : cases) {
    EXPECT_EQ(handheld_menu_layout_identity(row.vendor, row.product), row.handheld)
        << row.vendor << " / " << row.product;
  }
}

// The motor strengths a virtual pad was last told to run at, in order.
struct RumbleLog {
  std::vector<std::pair<uint16_t, uint16_t>> calls;
  // Static because SDL calls it through a plain function pointer; the log comes back through
  // userdata. Returning true reports success, which SDL_RumbleGamepad needs below.
  static bool record(void* userdata, Uint16 low, Uint16 high) {
    static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
    return true;
  }
};

// A run that ends while the first pad rumbles stops the motors before it closes the pads.
TEST(GamepadClosing, AStillRunningRumbleIsStoppedFirst) {
  for (const bool rumbling : {true, false}) {
    SCOPED_TRACE(rumbling);
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    // SDL keeps this address in the virtual pad, so the log has to live until the pad is detached
    // at the end of the pass.
    RumbleLog log;
    SDL_VirtualJoystickDesc desc;
    // Clears the description and fills in the size that SDL checks when the pad is attached.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "Rumbling Pad";
    desc.userdata = &log;
    desc.Rumble = &RumbleLog::record;
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    std::vector<SDL_Gamepad*> pads = open_player_gamepads(5);
    ASSERT_EQ(pads.size(), 1u);
    // Without a duration SDL leaves the motors running until told otherwise.
    ASSERT_TRUE(SDL_RumbleGamepad(pads.front(), 1000, 2000, 0)) << SDL_GetError();
    // The list is emptied too, so the caller is left with no pointers to closed pads.
    close_player_gamepads(pads, rumbling);
    EXPECT_THAT(pads, IsEmpty());
    ASSERT_FALSE(log.calls.empty());
    // With the flag set, the last order must be a stop. Without it, closing sends nothing and the
    // starting strengths stay last in the log.
    const std::pair<uint16_t, uint16_t> last =
        rumbling ? std::pair<uint16_t, uint16_t>{0, 0} : std::pair<uint16_t, uint16_t>{1000, 2000};
    EXPECT_EQ(log.calls.back(), last);
    SDL_DetachVirtualJoystick(id);
    SDL_Quit();
  }
}

TEST(GamepadSupport, SetsTheSteamVariableWithoutReplacingAUsersValue) {
  constexpr const char* kVariable = "SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD";
  // Starts with the variable absent, so the "1" below can only come from the call.
  SDL_unsetenv_unsafe(kVariable);
  configure_native_gamepad_support();
  EXPECT_STREQ(SDL_getenv(kVariable), "1");
  EXPECT_STREQ(SDL_GetHint("SDL_XINPUT_ENABLED"), "1");
  EXPECT_STREQ(SDL_GetHint("SDL_JOYSTICK_RAWINPUT_CORRELATE_XINPUT"), "1");
  // The last argument overwrites the "1", standing in for a value the user chose; the second call
  // must leave it alone.
  SDL_setenv_unsafe(kVariable, "0", 1);
  configure_native_gamepad_support();
  EXPECT_STREQ(SDL_getenv(kVariable), "0");
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  SDL_unsetenv_unsafe(kVariable);
}

}  // namespace
}  // namespace zorvane::app
