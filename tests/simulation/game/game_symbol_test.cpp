// The binding table and the lookups: which name lands in which field, with which lookup, for
// which edition; the names looked up around the bindings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/game/game_symbol_bindings.h"
#include "simulation/objects/object_memory_layout.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using assets::SymbolSpace;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using ::testing::UnorderedElementsAre;

// A row points either to a 32-bit field or to a 16-bit one, and the narrow value is widened here
// so that callers can compare both alike. A row with neither would dereference a null member
// pointer, which the table test below rules out.
uint32_t field_value(const GameSimulation& game, const GameSymbolBinding& binding) {
  return binding.field != nullptr ? game.*binding.field : game.*binding.narrow_field;
}

TEST(GameSymbols, TableHasTheBindingsOfBothEditions) {
  std::map<std::pair<SymbolNeed, SymbolSpace>, size_t> kinds;
  size_t narrow = 0;
  std::map<std::string, size_t> names;
  for (const GameSymbolBinding& binding : game_symbol_bindings()) {
    ++kinds[{binding.need, binding.space}];
    // Comparing the two null tests for inequality is an exclusive or: exactly one of the pointers
    // is set.
    ASSERT_NE(binding.field == nullptr, binding.narrow_field == nullptr) << binding.name;
    if (binding.narrow_field != nullptr) ++narrow;
    ++names[binding.name];
  }
  // The counts below add up to this total: 153 + 82 + 10 + 14 + 147 + 1 + 1 = 408. No row can
  // therefore have a pairing of need and space that is not listed.
  EXPECT_EQ(game_symbol_bindings().size(), 408U);
  EXPECT_EQ((kinds[{SymbolNeed::kRequired, SymbolSpace::kRam}]), 153U);
  // 86 in the cartridge's own table; the four route changes are optional here.
  EXPECT_EQ((kinds[{SymbolNeed::kRequired, SymbolSpace::kRom}]), 82U);
  EXPECT_EQ((kinds[{SymbolNeed::kOptional, SymbolSpace::kWorkRam}]), 10U);
  EXPECT_EQ((kinds[{SymbolNeed::kOptional, SymbolSpace::kRom}]), 14U);
  EXPECT_EQ((kinds[{SymbolNeed::kOv, SymbolSpace::kWorkRam}]) +
                (kinds[{SymbolNeed::kOv, SymbolSpace::kRom}]) +
                (kinds[{SymbolNeed::kOv, SymbolSpace::kCartridgeRam}]),
            147U);
  // These 12 are part of the 147 above and do not add to the total.
  EXPECT_EQ((kinds[{SymbolNeed::kOv, SymbolSpace::kCartridgeRam}]), 12U);
  EXPECT_EQ((kinds[{SymbolNeed::kOvMayBeAbsent, SymbolSpace::kWorkRam}]), 1U);  // COLORTRIP
  EXPECT_EQ((kinds[{SymbolNeed::kOvMayBeAbsent, SymbolSpace::kRom}]), 1U);      // DOPALSTUFF_L
  EXPECT_EQ(narrow, 15U);
  for (const auto& [name, count] : names) {
    // Two names fill two fields each, so the 408 rows carry 406 different names. Another repeated
    // name would point to a row copied without being renamed.
    const bool twice = name == "TRANSFER_L" || name == "CLB2";
    EXPECT_EQ(count, twice ? 2U : 1U) << name;
  }
}

// The fields the enhanced edition fills from other names after binding them.
const std::set<std::string> kReplacedInEnhancedEdition = {
    "DO_BGM_INTRO",       "INITPLANETS_L",       "SETUP_PLANETS_L",
    "SETUPPLANETPAL_L",   "COPYLIGHT",           "DRAWPLANETSPRITES",
    "DRAWSELECTEDPLANET", "DRAWPLANETINCENTRE",  "CLEARSCREEN",
    "DMA256SCREEN",       "SWITCHBUFFER_FAST",   "DRAWROUTENAME",
    "DRAWPLANETLINES_L",  "UNDRAWPLANETLINES_L", "MOVESHIPALONGPATH",
    "STARTPLANETPOS",     "PLANETSPRS",          "PLANETPOS"};

// Every field holds the first address of its own name that its lookup accepts: a row bound to
// another row's field, or looked up in the wrong space, shows here. Names bound only for the
// enhanced edition stay 0 in the retail one.
TEST(GameSymbols, EachFieldHoldsItsOwnNamesAddress) {
  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "enhanced edition" : "retail");
    const GameRig rig(ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail());
    for (const GameSymbolBinding& binding : game_symbol_bindings()) {
      const std::string name = binding.name;
      const bool ov_only =
          binding.need == SymbolNeed::kOv || binding.need == SymbolNeed::kOvMayBeAbsent;
      // These fields are overwritten after binding, so their own name's address is no longer in
      // them. The skip applies to the enhanced edition alone; the retail pass still checks the
      // same rows.
      if (ov && !ov_only && kReplacedInEnhancedEdition.contains(name)) continue;
      // Stays 0 for a name of the enhanced edition on the retail cartridge, which is the value an
      // unbound field must have.
      uint32_t expected = 0;
      if (ov || !ov_only) {
        // The expected address comes straight from the symbol table with the row's own name and
        // space, without going through the game's lookups.
        const std::optional<uint32_t> address = rig.image.symbols.first(name, binding.space);
        ASSERT_TRUE(address) << name << " is absent from the cartridge";
        // A 16-bit field keeps the offset and drops the bank, so 0x7EABCD is expected as 0xABCD.
        expected = binding.narrow_field != nullptr ? *address & 0xFFFF : *address;
      }
      EXPECT_EQ(field_value(rig.game, binding), expected) << name;
    }
  }
}

// Lookups not named in a case are expected to refuse the address, so a case without flags, such as
// 0x711234, must be refused by all of them.
struct LookupCase {
  uint32_t address = 0;
  bool ram = false;            // ram_symbol
  bool work_ram = false;       // optional_ram_symbol
  bool rom = false;            // rom_symbol and optional_rom_symbol
  bool cartridge_ram = false;  // optional_cartridge_ram_symbol
};

TEST(GameSymbols, LookupsAcceptTheirAddressSpaces) {
  // The addresses sit at the edges of the spaces. 0x008000 counts as RAM and as ROM, 0x7F1234
  // passes the required RAM lookup but not the optional one, and 0x7D8000 is ROM while 0x7E8000 is
  // not. In bank $01 ROM begins at 0x8000, so 0x017FFF fits nowhere, and 0x808000 is not folded
  // back to bank $00.
  const LookupCase cases[] = {
      {.address = 0x001234, .ram = true, .work_ram = true},
      {.address = 0x008000, .ram = true, .work_ram = true, .rom = true},  // bank $00 ROM
      {.address = 0x7E1234, .ram = true, .work_ram = true},
      {.address = 0x7E8000, .ram = true, .work_ram = true},
      {.address = 0x7F1234, .ram = true},
      {.address = 0x701234, .ram = true, .cartridge_ram = true},
      {.address = 0x711234},
      {.address = 0x018000, .rom = true},
      {.address = 0x7D8000, .rom = true},
      {.address = 0x017FFF},
      {.address = 0x808000},
  };
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each address gets a name of its own, because a lookup takes the first address that fits and
    // several under one name would hide each other.
    cartridge.symbol("PROBE" + std::to_string(i), cases[i].address);
  }
  const GameRig rig(cartridge);
  const GameSimulation& game = rig.game;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const LookupCase& c = cases[i];
    const std::string name = "PROBE" + std::to_string(i);
    SCOPED_TRACE(long_address(c.address));
    if (c.ram) {
      EXPECT_EQ(game.ram_symbol(name), c.address);
    } else {
      // A required lookup throws and puts the name into the message, whereas the optional ones
      // below report the same absence as 0.
      EXPECT_THAT([&] { game.ram_symbol(name); },
                  ThrowsMessage<std::runtime_error>(StrEq("missing game RAM symbol: " + name)));
    }
    if (c.rom) {
      EXPECT_EQ(game.rom_symbol(name), c.address);
    } else {
      EXPECT_THAT([&] { game.rom_symbol(name); },
                  ThrowsMessage<std::runtime_error>(StrEq("missing game ROM symbol: " + name)));
    }
    EXPECT_EQ(game.optional_ram_symbol(name), c.work_ram ? c.address : 0);
    EXPECT_EQ(game.optional_rom_symbol(name), c.rom ? c.address : 0);
    EXPECT_EQ(game.optional_cartridge_ram_symbol(name), c.cartridge_ram ? c.address : 0);
  }
}

TEST(GameSymbols, BindsTheFirstAcceptableAddressInTextOrder) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // The list is searched in order and unsuitable entries are passed over: 0x018000 is no RAM
  // address, so 0x7E7000 is bound, and 0x7E7100 is not reached. The next name does the same for
  // ROM.
  cartridge.addresses("GAMEFLAGS", {0x018000, 0x7E7000, 0x7E7100});
  cartridge.addresses("DOSOUNDS_L", {0x7E8000, 0x02F000, 0x02F100});
  cartridge.addresses("VIEWBLK", {0x7EABCD});
  cartridge.addresses("NUKE", {0x02C123});
  const GameRig rig(cartridge);
  EXPECT_EQ(rig.game.gameflags_address, 0x7E7000U);
  EXPECT_EQ(rig.game.dosounds_l_address, 0x02F000U);
  EXPECT_EQ(rig.game.viewblk_address, 0xABCD);  // 16-bit fields keep the low half
  EXPECT_EQ(rig.game.nuke_shape, 0xC123);
}

TEST(GameSymbols, TwoVariablesFallBackToTheirOtherSpelling) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.addresses("SPECWEPCNT", {0x018000});  // only in ROM: missing as a RAM name
  cartridge.symbol("SPECWEPCNTONE", 0x7E7200);
  cartridge.without("M_SHIELDUP");
  const GameRig rig(cartridge);
  EXPECT_EQ(rig.game.specwepcnt_address, 0x7E7200U);
  // With the first spelling removed, the field takes the address of the cartridge's other name for
  // it.
  EXPECT_EQ(rig.game.m_shieldup_address, rig.address("SHIELDUP"));
  // The fallback belongs to the lookup itself and not just to the binding table, and the
  // lower-case spelling finds the same name.
  EXPECT_EQ(rig.game.ram_symbol("specwepcnt"), 0x7E7200U);
}

TEST(GameSymbols, RetailCartridgeLeavesEnhancedEditionNamesUnbound) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // The names have valid addresses here, so the zeros below come from the edition and not from
  // missing symbols. Having them does not turn the cartridge into the enhanced edition either.
  cartridge.symbol("GODMODE", 0x7E7300).symbol("MAP2", 0x7E7310).symbol("DO_BGM_FITUNL", 0x02F200);
  const GameRig rig(cartridge);
  EXPECT_FALSE(rig.game.ov_rom);
  EXPECT_EQ(rig.game.godmode_address, 0U);
  EXPECT_EQ(rig.game.map2_address, 0U);
  // The variable exists on this cartridge but must not be written, since the game does not know it
  // in the retail edition.
  EXPECT_EQ(rig.byte("MAP2"), 0);
  EXPECT_EQ(rig.game.do_bgm_intro_address, rig.address("DO_BGM_INTRO"));
  EXPECT_EQ(rig.game.planet_count, 17);
  EXPECT_FALSE(rig.game.planet_map2_active);
  EXPECT_EQ(rig.game.planet_map2_routines, PlanetMapRoutines{});
}

// Optional names may be absent in both editions; two of the enhanced edition's own may be too.
TEST(GameSymbols, OptionalNamesMayBeAbsent) {
  const testing::GameCartridge retail = testing::GameCartridge::retail();
  const testing::GameCartridge ov = testing::GameCartridge::ov();
  for (const GameSymbolBinding& binding : game_symbol_bindings()) {
    const bool optional = binding.need == SymbolNeed::kOptional;
    if (!optional && binding.need != SymbolNeed::kOvMayBeAbsent) continue;
    // The names that may be absent from the enhanced edition are tried on that cartridge, because
    // on the retail one their fields would be 0 in any case.
    testing::GameCartridge cartridge = optional ? retail : ov;
    cartridge.without(binding.name);
    // Building the game is half of the test: a name treated as required would throw here, before
    // the field is compared.
    const GameRig rig(cartridge);
    EXPECT_EQ(field_value(rig.game, binding), 0U) << binding.name;
  }
}

TEST(GameSymbols, PaletteFlashesDrawFromRandUnlessTheCartridgeSaysOtherwise) {
  struct Case {
    const char* name;
    bool ov;
    std::optional<uint32_t> rng_mode;
    bool use_rand;
  };
  const Case cases[] = {{"retail", false, std::nullopt, true},
                        {"retail, RNGMODE 1", false, 1, true},
                        {"retail, RNGMODE 2", false, 2, false},
                        {"enhanced edition", true, std::nullopt, false}};
  for (const Case& c : cases) {
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    // The symbol carries a plain setting, 1 or 2, and not an address. Without a value nothing is
    // added, and the cartridge stays as its edition builds it.
    if (c.rng_mode) cartridge.symbol("RNGMODE", *c.rng_mode);
    const GameRig rig(cartridge);
    EXPECT_EQ(rig.game.palette_flashes_use_rand, c.use_rand) << c.name;
  }
}

TEST(GameSymbols, CollectsThePlayersScriptedFlightStrategies) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // A name counts when it begins with PLAYER and a known flight, ends in _STRAT, _ISTRAT or _INIT,
  // and has a ROM address. Where a RAM address comes first, as for PLAYERDIVE_ISTRAT, the later
  // ROM address is taken. An ending with a letter too many, as in _STRATX, does not count.
  cartridge.symbol("PLAYERCLEAR1_STRAT", 0x02A000)
      .symbol("PLAYERDIVE_ISTRAT", 0x7E1000)  // RAM: not a strategy
      .symbol("PLAYERDIVE_ISTRAT", 0x02A010)
      .symbol("PLAYERWARP_X_INIT", 0x02A020)
      .symbol("PLAYERESCAPECORE_STRAT", 0x7E8000)  // work RAM bank
      .symbol("PLAYERESCAPECORE_STRAT", 0x7D8000)
      .symbol("PLAYERCHASE2_INIT", 0x028000)
      .symbol("PLAYERCLEARANCE", 0x02A030)    // no strategy ending
      .symbol("ENEMYCLEAR_STRAT", 0x02A040)   // not the player's
      .symbol("PLAYERWARP3_STRAT", 0x02A050)  // no such flight
      .symbol("PLAYERUNDER2_STRATX", 0x02A060);
  const GameRig rig(cartridge);
  // The match is exact apart from the order, so a wrongly accepted name fails as surely as a
  // missing one.
  EXPECT_THAT(rig.game.player_map_strategies,
              UnorderedElementsAre(0x02A000U, 0x02A010U, 0x02A020U, 0x7D8000U, 0x028000U));
}

// The ending's long call of "ENDSEQ_L" at `offset` bytes into "END_GAME_SEQ".
std::vector<uint8_t> ending_with_call(size_t offset, uint32_t target) {
  // Eight bytes more than the offset make room for the four bytes of the call and four of filler
  // behind it.
  std::vector<uint8_t> bytes(offset + 8, 0xEA);  // NOP
  // The opcode of the long call is followed by its 24-bit target, low byte first: 0x02E000 is
  // stored as 00, E0, 02.
  bytes[offset] = 0x22;
  bytes[offset + 1] = static_cast<uint8_t>(target);
  bytes[offset + 2] = static_cast<uint8_t>(target >> 8);
  bytes[offset + 3] = static_cast<uint8_t>(target >> 16);
  return bytes;
}

struct CreditsCase {
  const char* name;
  bool keep_credits = false;  // the cartridge names "CREDSTUFF" itself
  bool end_sequence = true;   // "ENDSEQ_L" is named
  size_t call_at = 5;
  bool other_target = false;
  bool beyond_image = false;                     // "END_GAME_SEQ" lies past the end of the image
  std::optional<uint32_t> found = std::nullopt;  // the resume point after "END_GAME_SEQ"
};

TEST(GameSymbols, FindsTheCreditsResumePointAfterTheEndingsCall) {
  constexpr uint32_t kEndSequence = 0x02E000;
  // The resume point is the instruction after the four-byte call, so a call at 5 gives 9 and one
  // at 1023 gives 1027. A call that starts at 1024 is no longer found.
  const CreditsCase cases[] = {
      {.name = "named by the cartridge", .keep_credits = true},
      {.name = "call found", .found = 9},
      {.name = "call at the last offset scanned", .call_at = 1023, .found = 1027},
      {.name = "call beyond the scan", .call_at = 1024},
      {.name = "call of another routine", .other_target = true},
      {.name = "no ending sequence routine", .end_sequence = false},
      {.name = "ending past the image", .beyond_image = true},
  };
  for (const CreditsCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    // The other target lies just four bytes further on, so the opcode alone, or a nearly equal
    // address, must not be taken for the call.
    cartridge.data("END_GAME_SEQ",
                   ending_with_call(c.call_at, c.other_target ? kEndSequence + 4 : kEndSequence));
    // Moves the name, not the bytes: the scan would start outside the image and has to give up
    // without reading there.
    if (c.beyond_image) cartridge.addresses("END_GAME_SEQ", {0x058000});
    // The retail cartridge brings this name along, and it has to go, because a named resume point
    // takes precedence over the search.
    if (!c.keep_credits) cartridge.without("CREDSTUFF");
    if (c.end_sequence) cartridge.symbol("ENDSEQ_L", kEndSequence);
    const GameRig rig(cartridge);
    // Zero stands for a resume point that was not found, which is no error: the game is still
    // built.
    uint32_t expected = 0;
    if (c.keep_credits) {
      expected = rig.address("CREDSTUFF");
    } else if (c.found) {
      expected = rig.address("END_GAME_SEQ") + *c.found;
    }
    EXPECT_EQ(rig.game.credstuff_address, expected);
  }
}

// The edition and the object-record layout are told apart by different names.
TEST(GameSymbols, EditionAndObjectLayoutAreIndependent) {
  testing::GameCartridge retail = testing::GameCartridge::retail();
  // The two added names and a record size of 57 select the larger object layout, yet the game
  // remains a retail one and starts in the retail menu.
  retail.symbol("AL_WEAPONNUM", 0x2C).symbol("ALX_FRAME", 0x30).addresses("AL_SIZE", {57});
  const GameRig enhanced_layout(retail);
  EXPECT_FALSE(enhanced_layout.game.ov_rom);
  EXPECT_EQ(enhanced_layout.game.pool.layout(), ObjectMemoryLayout::Enhanced);
  EXPECT_EQ(enhanced_layout.game.flow_state, GameFlowState::kPregameMenu);

  testing::GameCartridge ov = testing::GameCartridge::ov();
  // The reverse case: without the weapon number and with a size of 56 the pool uses the retail
  // layout, while the cartridge is still recognised as the enhanced edition.
  ov.without("AL_WEAPONNUM").addresses("AL_SIZE", {56});
  const GameRig retail_layout(ov);
  EXPECT_TRUE(retail_layout.game.ov_rom);
  EXPECT_EQ(retail_layout.game.pool.layout(), ObjectMemoryLayout::Retail);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
