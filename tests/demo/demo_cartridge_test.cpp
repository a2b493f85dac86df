// What the demo cartridge's two editions carry for the runtime: the names it looks up as it
// goes (beyond the ones construction binds), models in the shape format, crunched screen art,
// the route table and the label-file conversion of the build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/decrunch.h"
#include "assets/shape_decoder.h"
#include "assets/symbol_map.h"
#include "tests/support/demo_editions.h"

namespace zorvane::testing {
namespace {

using assets::SymbolSpace;

class DemoCartridge : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { edition_ = std::make_unique<DemoEdition>(demo_edition(GetParam())); }
  bool ov() const { return GetParam(); }
  const assets::SymbolMap& symbols() const { return edition_->symbols; }
  const assets::RomImage& rom() const { return edition_->rom; }
  uint32_t rom_address(const std::string& name) const {
    return symbols().require(name, SymbolSpace::kRom, "missing ROM symbol: ");
  }

  std::unique_ptr<DemoEdition> edition_;
};

// Names the game's screens, the map machine, the strategies, the particles, the text and the
// models look up by name while they run, each where its lookup accepts it.
TEST_P(DemoCartridge, HasEveryNameTheRuntimeLooksUpAsItRuns) {
  struct Name {
    const char* name;
    SymbolSpace space;
    bool retail = true;
    bool ov = true;
  };
  const Name names[] = {
      // screens and flow (looked up when they are needed)
      {"WINDOWMODE", SymbolSpace::kRam},
      {"CURRENTSPRITE", SymbolSpace::kRam},
      {"PSHIPFLAGS2", SymbolSpace::kRam},
      {"BG2VOFSOVERRIDE", SymbolSpace::kRam},
      {"CREDITS", SymbolSpace::kRam},
      {"BG2XSCROLL", SymbolSpace::kRam},
      {"BG2SCROLL", SymbolSpace::kRam},
      {"M_BIGZ", SymbolSpace::kRam},
      {"M_CLRBITMAPS", SymbolSpace::kRam},
      {"MAPPTR", SymbolSpace::kRam},
      {"MAPBANK", SymbolSpace::kRam},
      {"CLA1", SymbolSpace::kRam},
      {"CLA2", SymbolSpace::kRam},
      {"CLAM", SymbolSpace::kRam},
      {"CLB1", SymbolSpace::kRam},
      {"CLBM", SymbolSpace::kRam},
      {"PLOTX1", SymbolSpace::kRam},
      {"ONECREDSPR", SymbolSpace::kRam},
      {"LIVESTWO", SymbolSpace::kRam, false, true},
      {"LIVESFIVE", SymbolSpace::kRam, false, true},
      {"DO_BGM_GAMEOVER", SymbolSpace::kRom},
      {"SETPAL_L", SymbolSpace::kRom},
      {"SETSHIPPOS", SymbolSpace::kRom},
      {"SETSHIPPOS2", SymbolSpace::kRom, false, true},
      {"CHECKBONUS", SymbolSpace::kRom, true, false},
      {"LEVEL1_1", SymbolSpace::kRom},
      {"LEVEL1_2", SymbolSpace::kRom},
      {"END_GAME_SEQ", SymbolSpace::kRom},
      {"CREDSTUFF", SymbolSpace::kRom},
      {"ENDTRANS", SymbolSpace::kRom},
      {"MAKETOTALSCORE2", SymbolSpace::kRom, true, false},
      // the map machine, the strategies and the particles
      {"ALLST", SymbolSpace::kRam},
      {"ALFREELST", SymbolSpace::kRam},
      {"MAPCNT", SymbolSpace::kRam},
      {"LASTMAPOBJ", SymbolSpace::kRam},
      {"FADEDIR", SymbolSpace::kRam},
      {"XINIDISP1", SymbolSpace::kRam},
      {"DO_STRAT_L", SymbolSpace::kRom},
      {"INIT_STRATS_L", SymbolSpace::kRom},
      {"PATHDHA_ISTRAT", SymbolSpace::kRom},
      {"PATHS", SymbolSpace::kRom},
      {"ALDEAD", SymbolSpace::kRam},
      {"MAPVAR1", SymbolSpace::kRam},
      {"VIEWOUTOFLB1_STRAT", SymbolSpace::kRom},
      {"SHAPES", SymbolSpace::kRom},
      {"ISTRATS", SymbolSpace::kRom},
      {"PARTFADETAB", SymbolSpace::kRom},
      {"PARTICLE_CIRCLE", SymbolSpace::kRom},
      {"SINTAB", SymbolSpace::kRom},
      {"COSTAB", SymbolSpace::kRom},
      {"SINTAB16", SymbolSpace::kRom},
      // text, portraits and models
      {"MSCALECHARS", SymbolSpace::kRom},
      {"PELLIOMSGS", SymbolSpace::kRom},
      {"FONT0WID", SymbolSpace::kRom},
      {"FONT0FON", SymbolSpace::kRom},
      {"FONT0TRN", SymbolSpace::kRom},
      {"FONTDATA", SymbolSpace::kRom},
      {"FACEDATA", SymbolSpace::kRom},
      {"FACEDATA2", SymbolSpace::kRom, false, true},
      {"ID_0_C", SymbolSpace::kRom},
      {"NULLSHAPE", SymbolSpace::kRom},
  };
  for (const Name& name : names) {
    const bool wanted = ov() ? name.ov : name.retail;
    EXPECT_EQ(symbols().first(name.name, name.space).has_value(), wanted) << name.name;
  }
}

TEST_P(DemoCartridge, ModelsDecodeInTheShapeFormat) {
  const assets::ShapeDecoder decoder(rom(), symbols());
  const uint32_t table = rom_address("SHAPES");
  for (uint32_t i = 0; i < 7; ++i) {
    const uint16_t shape = rom().read16(table + 2 * i);
    SCOPED_TRACE(shape);
    const assets::Shape decoded = decoder.decode(shape);
    EXPECT_FALSE(decoded.header.simple);
    EXPECT_GE(decoded.points.size(), 6U);
    EXPECT_GE(decoded.faces.size(), 6U);
    EXPECT_FALSE(decoded.colours.empty());
  }
  // The names the game knows its models by point at models in bank $00.
  for (const char* name : {"MY_DEMO", "NUKE", "BOSS_2_0", "VALGRITH", "VALGRITHCUBE"}) {
    EXPECT_LT(symbols().find(name).front(), 0x10000U) << name;
    EXPECT_FALSE(decoder.decode_by_name(symbols(), name).faces.empty()) << name;
  }
  EXPECT_TRUE(decoder.decode(symbols().find("NULLSHAPE").front()).faces.empty());
}

TEST_P(DemoCartridge, ScreenArtDecrunchesWithinItsPlaces) {
  struct Art {
    const char* name;
    size_t most;
  };
  const Art art[] = {{"OBJ2CCR", 4096}, {"BGKIROCCR", 6144}, {"BGKIROPCR", 8192},
                     {"KOBJCCR", 4096}, {"DOGCCR", 4096},    {"DOGPCR", 2048}};
  for (const Art& a : art) {
    const assets::DecrunchResult result = assets::decrunch_reverse(rom(), rom_address(a.name));
    EXPECT_GT(result.bytes.size(), 0U) << a.name;
    EXPECT_LE(result.bytes.size(), a.most) << a.name;
  }
}

// Every route of the route table leads through the two levels (stage records of type 3),
// then ends.
TEST_P(DemoCartridge, EveryRouteFliesTheTwoLevels) {
  const uint32_t table = rom_address("STAGEPATHS");
  const std::vector<uint32_t> levels = {rom_address("LEVEL1_1"), rom_address("LEVEL1_2")};
  for (uint32_t route = 0; route < 12; ++route) {
    SCOPED_TRACE(route);
    uint32_t record = table + rom().read16(table + 2 * route);
    std::vector<uint32_t> maps;
    while (rom().read8(record) == 3) {
      const uint32_t map = (static_cast<uint32_t>(rom().read8(record + 6)) << 16) |
                           rom().read16(record + 4) | 0x8000;
      maps.push_back(map);
      record += 9;
      while (rom().read16(record) != 0xFFFF) record += 4;
      record += 2;
    }
    EXPECT_EQ(rom().read8(record), 0);
    EXPECT_EQ(maps, levels);
  }
}

// The menus print volumes as "100%", "SWAP A/B + Y/X", "ENGLISH (EUROPE)", "OUTLINE = GAME
// AREA" and "> YES": each of those characters has a glyph of its own, not the "?" of unknown
// characters, and the glyph draws something.
TEST_P(DemoCartridge, TheMenuFontHasTheMenusPunctuation) {
  const uint32_t translation = rom_address("FONT0TRN");
  const uint32_t glyphs = rom_address("FONT0FON");
  const auto glyph_of = [&](char c) { return rom().read8(translation + uint32_t(c - 32)); };
  const uint8_t unknown = glyph_of('?');
  for (const char c : std::string("+%()=>")) {
    SCOPED_TRACE(std::string(1, c));
    const uint8_t glyph = glyph_of(c);
    EXPECT_NE(glyph, unknown);
    bool drawn = false;
    for (uint32_t i = 0; i < 24; ++i) drawn = drawn || rom().read8(glyphs + glyph * 24U + i) != 0;
    EXPECT_TRUE(drawn);
  }
  EXPECT_EQ(glyph_of('~'), unknown) << "characters without a glyph still read as \"?\"";
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoCartridge, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Ov") : std::string("Retail");
                         });

TEST(DemoLabels, BecomeSymbolTextOnceEachInLowerCaseHex) {
  const std::string labels =
      "al 00ABCD .FIRST\n"
      "al 7E2000 .SECOND\n"
      "al 00ABCD .FIRST\n"
      "al 001234 .FIRST\n"
      "not a label line\n"
      "al 018000 .a_helper\n"
      "al 018002 .zp_Tmp\n"
      "al 000046 .NUMBER_AL\n";
  EXPECT_EQ(tools::demo::symbol_text_from_labels(labels),
            "FIRST\t$00abcd\nSECOND\t$7e2000\nNUMBER_AL\t$000046\n");
}

}  // namespace
}  // namespace zorvane::testing
