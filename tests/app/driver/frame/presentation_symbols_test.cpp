/*
 * Checks how names in a symbol map are bound to the addresses the presentation uses, for the
 * retail and the OV edition. symbol_map builds a complete table, lets an edit from with or without
 * change it, and parses the resulting text. bind_presentation_symbols then either returns the
 * bound symbols or throws a runtime error whose message the tests compare. Further tests cover
 * fallbacks, backgrounds in another bank, laser strategies and the demo cartridge.
 */
#include "app/driver/frame/presentation_symbols.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/background_list.h"
#include "assets/symbol_map.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The order fixes the addresses: the first name lands at 0x0100, which the retail test expects for
// viewposx, so new names belong further down.
constexpr const char* kRamNames[] = {"VIEWPOSX",   "VIEWPOSY",   "VIEWFLOATY",  "VIEWPOSZ",
                                     "VIEWROTXW",  "VIEWROTYW",  "VIEWROTZW",   "GAMEFRAME",
                                     "CIRCLEANIM", "BG2XSCROLL", "BG2SCROLL",   "PLAYERFLYMODE",
                                     "PSHIPFLAGS", "HUDROT",     "SHADOWHEIGHT"};
// Both editions need these names, and they must lie in the coprocessor's space; the same name at a
// RAM address counts as missing.
constexpr const char* kVoxtelNames[] = {"M_VANISHX",    "M_VANISHY",   "M_DEPTHSTAB",
                                        "M_DEPTHTABLE", "M_HUDCOLOUR", "M_HUDFLAGS"};
// Only the OV edition needs these; a retail binding succeeds without them and leaves the fields at
// 0.
constexpr const char* kOvVoxtelNames[] = {"M_BIGZ",       "M_WIREMODE",  "M_WOBBLEMODE",
                                          "M_WABBLEMODE", "M_CELMODE",   "M_SINEOFFSET",
                                          "M_GRIDLINES",  "M_COLORWARP", "M_PROJPNTS"};
// These must be found in ROM. A name that exists only at a RAM address is reported as missing, as
// the RED_C and PAUSETXT cases show.
constexpr const char* kRomNames[] = {"WHITEFILLSCREEN_CIRCLE",
                                     "LASTSTAGE_CIRCLE",
                                     "DEPTHTABLES",
                                     "ID_1_C",
                                     "RED_C",
                                     "WHITE_C",
                                     "TRAIL_ISTRAT",
                                     "ELASER2A",
                                     "PAUSETXT",
                                     "SCORETXT",
                                     "BONUSTXT",
                                     "TOTALSCORETXT",
                                     "TEAMTXT",
                                     "NAMEGFXPOS",
                                     "DEADTXT",
                                     "DORVOTXT",
                                     "RILLANTXT",
                                     "TUBBETTXT"};

// Every required name at an address of its class; `edit` changes the table before it is written.
assets::SymbolMap symbol_map(
    const std::function<void(std::map<std::string, std::string>&)>& edit = {}) {
  std::map<std::string, std::string> table;
  char address[16];
  // The counter runs on through all four groups, so no two names get the same low address. After
  // 15 RAM, 6 coprocessor and 9 OV names, the first ROM name gets 0x018000 + 60, which is $01803C.
  int i = 0;
  for (const char* name : kRamNames) {
    std::snprintf(address, sizeof address, "$%06X", 0x0100 + 2 * i++);
    table[name] = address;
  }
  for (const char* name : kVoxtelNames) {
    std::snprintf(address, sizeof address, "$%06X", 0x700000 + 2 * i++);
    table[name] = address;
  }
  for (const char* name : kOvVoxtelNames) {
    std::snprintf(address, sizeof address, "$%06X", 0x700000 + 2 * i++);
    table[name] = address;
  }
  for (const char* name : kRomNames) {
    std::snprintf(address, sizeof address, "$%06X", 0x018000 + 2 * i++);
    table[name] = address;
  }
  // Background offsets are measured from this entry: BG_2_2 at $028010 has offset 0x10 and
  // BG_TITLEI has 0x100.
  table["BGLISTS"] = "$028000";
  table["BG_2_2"] = "$028010";
  table["BG_1_5"] = "$028020";
  table["BG_TITLEI"] = "$028100";
  // Two laser shapes in different banks. Only the one in bank 0 is expected among the bound laser
  // shapes.
  table["LASER_0"] = "$00A000";
  table["RINGLASER"] = "$01A000";
  // The edit comes last so that it can replace or remove anything set above, and before the text
  // is written so that its result goes through the parser as well.
  if (edit) edit(table);
  std::string text;
  for (const auto& [name, value] : table) text += name + " " + value + "\n";
  return assets::SymbolMap::parse(text);
}

// The names are copied into strings because the list's array ends with the calling expression,
// while the returned edit is stored in a case table and runs later.
auto without(std::initializer_list<const char*> list) {
  return [names = std::vector<std::string>(list.begin(), list.end())](
             std::map<std::string, std::string>& table) {
    for (const std::string& name : names) table.erase(name);
  };
}

// Adds a name or moves an existing one to another address. Only the pointers are kept, so both
// arguments must outlive the edit, as string literals do.
auto with(const char* name, const char* address) {
  return [name, address](std::map<std::string, std::string>& table) { table[name] = address; };
}

// The edit is a std::function because with and without return different closure types. The message
// is the whole expected text, not a part of it.
struct FailureCase {
  const char* name;
  std::function<void(std::map<std::string, std::string>&)> edit;
  bool ov = false;
  const char* message;
};

TEST(PresentationSymbols, RequiredNamesMissingOrInTheWrongSpaceEndTheStartWithTheirName) {
  // Some rows erase a name and others move it to the wrong space, since finding the name alone is
  // not enough. Each row touches a single name of an otherwise complete table, so the error can
  // come only from that name.
  const FailureCase cases[] = {
      {.name = "missing RAM name",
       .edit = without({"VIEWPOSY"}),
       .message = "missing runtime RAM symbol: VIEWPOSY"},
      {.name = "RAM name only in ROM",
       .edit = with("HUDROT", "$018000"),
       .message = "missing runtime RAM symbol: HUDROT"},
      {.name = "coprocessor name only in RAM",
       .edit = with("M_VANISHX", "$000200"),
       .message = "missing runtime Voxtel symbol: M_VANISHX"},
      {.name = "OV edition needs M_BIGZ",
       .edit = without({"M_BIGZ"}),
       .ov = true,
       .message = "missing runtime Voxtel symbol: M_BIGZ"},
      {.name = "circle effect",
       .edit = without({"WHITEFILLSCREEN_CIRCLE"}),
       .message = "missing runtime ROM symbol: WHITEFILLSCREEN_CIRCLE"},
      {.name = "last-stage circle",
       .edit = without({"LASTSTAGE_CIRCLE"}),
       .message = "missing runtime ROM symbol: LASTSTAGE_CIRCLE"},
      {.name = "depth tables",
       .edit = without({"DEPTHTABLES"}),
       .message = "missing depth-table ROM symbol"},
      {.name = "colour",
       .edit = with("RED_C", "$000300"),
       .message = "missing colour symbol: RED_C"},
      {.name = "trail strategy",
       .edit = without({"TRAIL_ISTRAT"}),
       .message = "missing runtime ROM symbol: TRAIL_ISTRAT"},
      {.name = "laser shape",
       .edit = without({"ELASER2A"}),
       .message = "missing runtime ROM symbol: ELASER2A"},
      {.name = "pause text only in RAM",
       .edit = with("PAUSETXT", "$000400"),
       .message = "missing pause text symbol"},
      {.name = "text without fallback",
       .edit = without({"TUBBETTXT"}),
       .message = "missing game text symbol: TUBBETTXT"},
      {.name = "plain text",
       .edit = without({"SCORETXT"}),
       .message = "missing game text symbol: SCORETXT"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const assets::SymbolMap map = symbol_map(c.edit);
    // The call is wrapped in a lambda because ThrowsMessage has to run it itself to catch the
    // exception.
    EXPECT_THAT([&] { bind_presentation_symbols(map, c.ov, false); },
                ThrowsMessage<std::runtime_error>(StrEq(c.message)));
  }
}

TEST(PresentationSymbols, RetailMapBindsWithoutTheOvNames) {
  const assets::SymbolMap map =
      symbol_map(without({"M_BIGZ", "M_WIREMODE", "M_WOBBLEMODE", "M_WABBLEMODE", "M_CELMODE",
                          "M_SINEOFFSET", "M_GRIDLINES", "M_COLORWARP", "M_PROJPNTS"}));
  // All nine OV names are gone from this map, so the binding would throw if the retail edition
  // looked for any of them as required.
  const PresentationSymbols s = bind_presentation_symbols(map, false, false);
  EXPECT_EQ(s.viewposx, 0x0100u);
  EXPECT_EQ(s.m_bigz, 0u);
  EXPECT_EQ(s.m_projpnts, 0u);
  EXPECT_EQ(s.vram3addr, 0u);  // optional and absent
  // The bound strategy is not the symbol's own address but lies 25 bytes after it.
  EXPECT_EQ(s.trail_strategy, *map.first("TRAIL_ISTRAT", assets::SymbolSpace::kAny) + 25);
  EXPECT_EQ(s.title_background_offset, 0x100);
  EXPECT_EQ(s.background("BG_2_2"), 0x10);
  EXPECT_EQ(s.background("BG_1_5"), 0x20);       // retail: the retail-only lookups are bound
  EXPECT_EQ(s.shadowless_backgrounds[4], 0x10);  // "BG_2_2" is the fifth of the table
  // RINGLASER at $01A000 is left out. If its bank were simply dropped, it would collapse onto the
  // same 0xA000 as LASER_0 and go unnoticed in other maps, so the stored values are 16-bit
  // addresses of bank 0 only.
  EXPECT_EQ(s.laser_shapes, (std::unordered_set<uint16_t>{0xA000}));  // bank 0 only
}

TEST(PresentationSymbols, OvEditionBindsItsOwnNamesAndLeavesTheRetailBackgroundsOut) {
  const PresentationSymbols s = bind_presentation_symbols(symbol_map(), true, false);
  EXPECT_NE(s.m_bigz, 0u);
  EXPECT_NE(s.m_colorwarp, 0u);
  // The retail-only lookup of "BG_1_5" is 0; the later lookup of the same name is bound.
  const auto first = std::find_if(s.backgrounds.begin(), s.backgrounds.end(),
                                  [](const BackgroundBinding& b) { return b.name == "BG_1_5"; });
  // Both the next check and the second search, which begins one past this entry, need a valid
  // iterator, so the test stops here if the name is not found.
  ASSERT_NE(first, s.backgrounds.end());
  EXPECT_EQ(first->offset, 0);
  const auto later = std::find_if(first + 1, s.backgrounds.end(),
                                  [](const BackgroundBinding& b) { return b.name == "BG_1_5"; });
  ASSERT_NE(later, s.backgrounds.end());
  EXPECT_EQ(later->offset, 0x20);
}

// The training flight's backdrop is space, and so without drop shadows, only in the OV edition;
// the other space backdrops are shadowless in both.
TEST(PresentationSymbols, ShadowlessSpaceBackdropsFollowTheEdition) {
  // One map serves both editions, so a different result can come only from the edition flag. The
  // base table has no BG_TRAINING; the edit adds it at offset 0x30.
  const assets::SymbolMap map = symbol_map(with("BG_TRAINING", "$028030"));
  const auto stored = [](const PresentationSymbols& s, uint16_t offset) {
    return std::find(s.shadowless_backgrounds.begin(), s.shadowless_backgrounds.end(), offset) !=
           s.shadowless_backgrounds.end();
  };
  struct Case {
    const char* name;
    bool ov;
    uint16_t offset;
    bool shadowless;
  };
  const Case cases[] = {
      {"retail BG_TRAINING", false, 0x30, false},
      {"OV BG_TRAINING", true, 0x30, true},
      {"retail BG_2_2", false, 0x10, true},
      {"OV BG_2_2", true, 0x10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stored(bind_presentation_symbols(map, c.ov, false), c.offset), c.shadowless);
  }
}

TEST(PresentationSymbols, TextFallbacksAndBackgroundsInAnotherBank) {
  // TUBBETMSG stands in when TUBBETTXT is absent. BG_2_2 moves to bank 3 while the list stays in
  // bank 2.
  const assets::SymbolMap map = symbol_map([](auto& table) {
    table.erase("TUBBETTXT");
    table["TUBBETMSG"] = "$019000";
    table["BG_2_2"] = "$038010";
  });
  const PresentationSymbols s = bind_presentation_symbols(map, false, false);
  EXPECT_EQ(s.tubbettxt, 0x019000u);
  // An offset is valid only within the list's bank, so a background elsewhere gives 0, just like a
  // name that does not exist.
  EXPECT_EQ(s.background("BG_2_2"), 0);
  EXPECT_EQ(background_list_offset(map, "BG_2_2"), 0);
  EXPECT_EQ(background_list_offset(map, "NO_SUCH_BG"), 0);
}

TEST(PresentationSymbols, LaserStrategiesTakeEveryAddress) {
  // The text is parsed directly because symbol_map keeps its names in a std::map, which could hold
  // only one of the two LASER_ISTRAT addresses.
  const assets::SymbolMap map = assets::SymbolMap::parse(
      "LASER_ISTRAT $018000\nLASER_ISTRAT $028000\nPELASER_STRAT $000010\n");
  PresentationSymbols s;
  fill_laser_strategies(map, s);
  // Strategies keep their full addresses, bank included, so $018000 and $028000 remain two
  // entries; laser shapes are kept as 16-bit values instead.
  EXPECT_EQ(s.laser_strategies, (std::unordered_set<uint32_t>{0x018000, 0x028000, 0x000010}));
  EXPECT_THAT([&] { require_fixture_symbol(map, "SPECPTR"); },
              ThrowsMessage<std::runtime_error>(StrEq("ending fixture missing symbol: SPECPTR")));
}

// The demo cartridge carries every name the presentation needs, in both editions.
TEST(PresentationSymbols, TheDemoCartridgeSatisfiesThemInBothEditions) {
  // Both editions are made from one build, so the loop compares editions of the same cartridge.
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  for (const testing::DemoEdition& edition :
       {testing::retail_edition(build), testing::ov_edition(build)}) {
    SCOPED_TRACE(edition.name);
    const bool ov = std::string(edition.name) == "OV";
    PresentationSymbols s;
    ASSERT_NO_THROW(s = bind_presentation_symbols(edition.symbols, ov, false));
    EXPECT_NE(s.viewposz, 0u);
    // The upper byte of the address is the bank; 0x70 is the one the coprocessor names have in the
    // table above too.
    EXPECT_EQ(s.m_vanishx >> 16, 0x70u);
    // Nonzero in the OV edition and 0 in retail: the check fails either way round.
    EXPECT_EQ(s.m_bigz != 0, ov);
    EXPECT_NE(s.tubbettxt, 0u);
  }
}

TEST(PresentationSymbols, QuietBackgroundsAreTheBoundFrontEndScreens) {
  // The intro, the credits and the title; a name in another bank than the list, or absent,
  // adds nothing.
  const PresentationSymbols bound =
      bind_presentation_symbols(symbol_map([](std::map<std::string, std::string>& table) {
                                  // The intro shares the list's bank and is kept with offset 0x40,
                                  // ahead of the title's 0x100. The credits in bank 3 are skipped
                                  // rather than stored as 0.
                                  table["BG_INTRO"] = "$028040";
                                  table["BG_CRED"] = "$038050";
                                }),
                                false, false);
  EXPECT_EQ(bound.quiet_backgrounds, (std::vector<uint16_t>{0x0040, 0x0100}));
  // The base table has neither intro nor credits, so removing the title leaves nothing to bind,
  // and the list is empty without an error.
  EXPECT_TRUE(bind_presentation_symbols(symbol_map(without({"BG_TITLEI"})), false, false)
                  .quiet_backgrounds.empty());
}

}  // namespace
}  // namespace zorvane::app
