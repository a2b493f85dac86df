/*
 * Builds the hide rule from symbol map text and checks its answers. An object is hidden when the
 * player slot is active, the player itself is not being drawn, the player's strategy address is in
 * `player` and the object's is in `cruiser`. A name missing from the map leaves 0 in its fixed
 * place in those arrays, so the tests also hold that address 0 matches nothing.
 */
#include "render/terrain/exterior_ship_visibility.h"

#include <gtest/gtest.h>

namespace zorvane::render {
namespace {

constexpr uint32_t kTunnel = 0x018000;
constexpr uint32_t kCore = 0x018100;
constexpr uint32_t kCruiser = 0x028000;
constexpr uint32_t kCruiserFall = 0x028100;
constexpr uint32_t kOther = 0x038000;

ExteriorShipVisibility loaded(const char* text) {
  ExteriorShipVisibility visibility;
  visibility.load_symbols(assets::SymbolMap::parse(text));
  return visibility;
}

TEST(ExteriorShipVisibility, LoadsTheFirstAddressOfEachName) {
  const ExteriorShipVisibility v = loaded(
      "PLAYERINTUNNEL_STRAT $018000\nPLAYERINTUNNEL_STRAT $01F000\nPLAYERINCORE_ISTRAT $018100\n"
      "CRUISER1_STRAT $028000\nCRUISER1FALL_ISTRAT $028100\n");
  // Only the first and last of the seven names are in the map, so the five between them stay 0.
  EXPECT_EQ(v.player, (std::array<uint32_t, 7>{kTunnel, 0, 0, 0, 0, 0, kCore}));
  EXPECT_EQ(v.cruiser, (std::array<uint32_t, 5>{kCruiser, 0, 0, 0, kCruiserFall}));
}

TEST(ExteriorShipVisibility, HideRule) {
  const ExteriorShipVisibility v = loaded(
      "PLAYERINTUNNEL_STRAT $018000\nPLAYERINCORE_ISTRAT $018100\nCRUISER1_STRAT $028000\n"
      "CRUISER1FALL_ISTRAT $028100\n");
  struct Case {
    const char* name;
    bool active, drawing_player;
    uint32_t player, object;
    bool hidden;
  };
  const Case cases[] = {
      {"inside: cruiser hidden", true, false, kTunnel, kCruiser, true},
      {"core: falling cruiser hidden", true, false, kCore, kCruiserFall, true},
      {"player left the tunnel", true, false, kOther, kCruiser, false},
      {"other objects stay", true, false, kTunnel, kOther, false},
      {"the player itself", true, true, kTunnel, kCruiser, false},
      {"player slot inactive", false, false, kTunnel, kCruiser, false},
      {"strategy 0 never matches", true, false, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(v.hides(c.active, c.drawing_player, c.player, c.object), c.hidden) << c.name;

  // All five cruiser entries are 0 here, and an object with strategy 0 must still not match them.
  const ExteriorShipVisibility no_cruiser = loaded("PLAYERINTUNNEL_STRAT $018000\n");
  EXPECT_FALSE(no_cruiser.hides(true, false, kTunnel, 0));
  EXPECT_FALSE(no_cruiser.hides(true, false, kTunnel, kCruiser));
}

TEST(ExteriorShipVisibility, TraceLine) {
  // The address is printed in decimal: 163840 is 0x028000, the value of kCruiser.
  EXPECT_EQ(ExteriorShipVisibility::hidden_line(12, 163840),
            "exterior-ship: hidden slot=12 strategy=163840");
}

}  // namespace
}  // namespace zorvane::render
