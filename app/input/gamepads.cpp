/*
 * Finds the connected gamepads through SDL, puts them in player order and opens as many as are
 * wanted. Ranking works on joystick ids before anything is opened, and only the ids that win are
 * turned into SDL_Gamepad handles, which the caller then owns. Steam's virtual pad and the Steam
 * Deck's built-in pad are told apart throughout, because both can be listed for the same physical
 * controls. Names are compared without regard to case.
 */
#include "app/input/gamepads.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>

namespace zorvane::app {

namespace {

constexpr uint16_t kValveVendor = 0x28DE;
constexpr uint16_t kSteamVirtualGamepadProduct = 0x11FF;
constexpr uint16_t kSteamDeckProduct = 0x1205;
constexpr size_t kLabelLength = 20;

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  // The cast to unsigned char is needed: std::tolower is undefined for negative values, which
  // bytes above 127 become where char is signed.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// Needles are lower case; a null name counts as empty.
bool contains(const char* name, std::string_view needle) {
  return lower_ascii(name == nullptr ? "" : name).find(needle) != std::string::npos;
}

// SDL allocates the id array, so it has to go back through SDL_free rather than delete[].
struct SdlFree {
  void operator()(void* memory) const { SDL_free(memory); }
};

std::vector<SDL_JoystickID> connected_gamepads() {
  int count = 0;
  const std::unique_ptr<SDL_JoystickID[], SdlFree> ids(SDL_GetGamepads(&count));
  // A failed query and an empty list look the same to callers: no pads.
  if (ids == nullptr || count <= 0) return {};
  return std::vector<SDL_JoystickID>(ids.get(), ids.get() + count);
}

// Any one of three signs is enough: the reported vendor and product, the same pair held in the
// joystick GUID, or the name.
bool steam_input_device(SDL_JoystickID id) {
  if (SDL_GetGamepadVendorForID(id) == kValveVendor &&
      SDL_GetGamepadProductForID(id) == kSteamVirtualGamepadProduct) {
    return true;
  }
  Uint16 vendor = 0;
  Uint16 product = 0;
  SDL_GetJoystickGUIDInfo(SDL_GetJoystickGUIDForID(id), &vendor, &product, nullptr, nullptr);
  if (vendor == kValveVendor && product == kSteamVirtualGamepadProduct) return true;
  return contains(SDL_GetGamepadNameForID(id), "steam virtual");
}

bool steam_deck_pad(SDL_JoystickID id) {
  // Ruling out the virtual pad first keeps the two kinds apart, so removing Deck pads in
  // open_player_gamepads can never remove the virtual one.
  if (steam_input_device(id)) return false;
  return (SDL_GetGamepadVendorForID(id) == kValveVendor &&
          SDL_GetGamepadProductForID(id) == kSteamDeckProduct) ||
         contains(SDL_GetGamepadNameForID(id), "steam deck");
}

bool xbox_type(SDL_GamepadType type) {
  return type == SDL_GAMEPAD_TYPE_XBOX360 || type == SDL_GAMEPAD_TYPE_XBOXONE;
}

// Asked for a single pad, Steam's own devices come first: on a Steam Deck running Steam the
// virtual pad carries the user's Steam Input configuration.
int single_pad_rank(SDL_JoystickID id) {
  if (steam_input_device(id)) return 2;
  if (steam_deck_pad(id)) return 1;
  return 0;
}

// Compares by rank (for a single pad only), then player index, then preference. Two pads equal in
// all of these come out as neither before the other, which leaves them in SDL's order under the
// stable sort.
bool comes_before(SDL_JoystickID a, SDL_JoystickID b, bool single) {
  if (single) {
    const int rank_a = single_pad_rank(a);
    const int rank_b = single_pad_rank(b);
    if (rank_a != rank_b) return rank_a > rank_b;
  }
  // A player index SDL has assigned (or the platform reports) wins over none, lower over higher.
  const int player_a = SDL_GetGamepadPlayerIndexForID(a);
  const int player_b = SDL_GetGamepadPlayerIndexForID(b);
  if ((player_a >= 0) != (player_b >= 0)) return player_a >= 0;
  if (player_a >= 0 && player_a != player_b) return player_a < player_b;
  // Here both pads have the same index or none, so the player bonus in the score is equal on both
  // sides and the kind of pad decides.
  return gamepad_preference(a) > gamepad_preference(b);
}

}  // namespace

void configure_native_gamepad_support() {
  // The final 0 means an existing value is not overwritten, and the default priority on the hints
  // likewise yields to a setting made elsewhere.
  SDL_setenv_unsafe("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD", "1", 0);
  SDL_SetHintWithPriority("SDL_XINPUT_ENABLED", "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority("SDL_JOYSTICK_RAWINPUT_CORRELATE_XINPUT", "1", SDL_HINT_DEFAULT);
}

// The kind of pad outweighs the bonus of 100 for player index 0, since the steps between kinds are
// larger: an Xbox pad at index 0 scores 900, still below a Steam pad's 1000.
int gamepad_preference(SDL_JoystickID id) {
  int score = SDL_GetGamepadPlayerIndexForID(id) == 0 ? 100 : 0;
  const char* name = SDL_GetGamepadNameForID(id);
  if (contains(name, "steam deck") || contains(name, "steam virtual")) return score + 1000;
  const SDL_GamepadType type = SDL_GetGamepadTypeForID(id);
  if (xbox_type(type)) return score + 800;
  if (type == SDL_GAMEPAD_TYPE_STANDARD) return score + 200;
  return score;
}

std::vector<SDL_Gamepad*> open_player_gamepads(int count) {
  if (count <= 0) return {};
  std::vector<SDL_JoystickID> ids = connected_gamepads();
  if (ids.empty()) return {};
  // Steam's virtual pad already stands for the Deck's own controls; opening both would give one
  // person two players.
  if (std::any_of(ids.begin(), ids.end(), steam_input_device)) {
    std::erase_if(ids, steam_deck_pad);
  }
  const bool single = count == 1;
  std::stable_sort(ids.begin(), ids.end(), [single](SDL_JoystickID a, SDL_JoystickID b) {
    return comes_before(a, b, single);
  });
  std::vector<SDL_Gamepad*> opened;
  for (const SDL_JoystickID id : ids) {
    if (opened.size() == static_cast<size_t>(count)) break;
    // A pad that fails to open is skipped and the next takes its place: asked for two of three
    // pads with the first failing, this gives the second and third. The result may therefore be
    // shorter than count.
    if (SDL_Gamepad* gamepad = SDL_OpenGamepad(id)) opened.push_back(gamepad);
  }
  return opened;
}

void close_player_gamepads(std::vector<SDL_Gamepad*>& gamepads, bool rumbling) {
  // The rumble has to be stopped while the handle is still open, so this comes before the closing
  // loop.
  if (rumbling && !gamepads.empty() && gamepads.front() != nullptr) {
    SDL_RumbleGamepad(gamepads.front(), 0, 0, 0);
  }
  for (SDL_Gamepad* gamepad : gamepads) SDL_CloseGamepad(gamepad);
  gamepads.clear();
}

SDL_Gamepad* open_preferred_gamepad() {
  // Letting the vector go does not close the pad; the handle passes to the caller.
  const std::vector<SDL_Gamepad*> opened = open_player_gamepads(1);
  return opened.empty() ? nullptr : opened.front();
}

std::string gamepad_device_label(SDL_Gamepad* gamepad) {
  if (gamepad == nullptr) return "NO GAMEPAD";
  const char* name = SDL_GetGamepadName(gamepad);
  // The name checks for Steam come before the Xbox test, because a Steam pad may also report an
  // Xbox type and would lose its own label.
  if (contains(name, "steam deck")) return "STEAM DECK";
  if (contains(name, "steam virtual")) return "STEAM INPUT";
  if (xbox_type(SDL_GetGamepadType(gamepad)) || contains(name, "xinput")) return "XINPUT / XBOX";
  std::string label = name == nullptr || *name == '\0' ? "GAMEPAD" : name;
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The cut is at 20 bytes: "Generic Wireless Controller" becomes "GENERIC WIRELESS CON".
  if (label.size() > kLabelLength) label.resize(kLabelLength);
  return label;
}

bool handheld_menu_layout_default() {
  const std::vector<SDL_JoystickID> ids = connected_gamepads();
  return std::any_of(ids.begin(), ids.end(), [](SDL_JoystickID id) {
    // Steam's virtual pad does not count as built-in through steam_deck_pad, so on its own it does
    // not select the handheld layout.
    return steam_deck_pad(id) || contains(SDL_GetGamepadNameForID(id), "retroid");
  });
}

bool handheld_menu_layout_identity(std::string_view vendor, std::string_view product) {
  const std::string vendor_lower = lower_ascii(vendor);
  const std::string product_lower = lower_ascii(product);
  if (vendor_lower.find("retroid") != std::string::npos ||
      product_lower.find("retroid") != std::string::npos) {
    return true;
  }
  // Here the vendor may merely contain the word, but the product must match in full: "Valve" with
  // "Jupiter" is accepted, "Valve" with "Jupiter 2" is not.
  return vendor_lower.find("valve") != std::string::npos &&
         (product_lower == "jupiter" || product_lower == "galileo");
}

}  // namespace zorvane::app
