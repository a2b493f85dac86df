// The cartridge's front-end screens as the simulation enters them: the title with its logo, the
// intro, the controls screens with their sprites, control type and language palette, and the
// training flight.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/title_logos/title_logos.h"
#include "tests/simulation/game/call_log.h"
#include "tests/simulation/game/game_rig.h"
#include "tools/title_logos/title_logo_drawing.h"

namespace zorvane::simulation::game_test {
namespace {

using namespace call_log;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Phase = GameSimulation::FrontendPhase;

// Stores `value` at `address` with the 8-bit accumulator, as routine code.
std::string store(uint32_t address, uint8_t value) {
  // The value is written in decimal. The code overwrites A and doesn't return, so pieces can be
  // strung together and the caller adds the final RTL.
  return "LDA #" + std::to_string(value) + "\nSTA " + long_address(address) + "\n";
}

// The address counts bytes, while the console's registers count VRAM in words: the word address
// $7000 is $E000 here. Address plus size must stay inside VRAM, as nothing checks it.
std::vector<uint8_t> vram(const GameSimulation& game, uint16_t address, size_t size) {
  const auto& memory = game.map_vm.bridge().ppu_state().vram;
  return {memory.begin() + address, memory.begin() + address + static_cast<ptrdiff_t>(size)};
}

// Copies the colours, so a result taken before a change can be compared with one taken after it.
std::vector<uint16_t> cgram(const GameSimulation& game, size_t first, size_t count) {
  const auto& colours = game.map_vm.bridge().ppu_state().cgram;
  return {colours.begin() + static_cast<ptrdiff_t>(first),
          colours.begin() + static_cast<ptrdiff_t>(first + count)};
}

// Since 13 is odd, the bytes run through all 256 values before repeating, and the last term shifts
// each further block of 256 by one. With seed 3, byte 0 is 3 and byte 256 is 4, so data copied
// from the wrong page doesn't match.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Title

TEST(FrontEndScreens, TitleFromTheEnhancedIntroStopsTheIntrosMusicFirst) {
  // Only the enhanced edition coming from the intro map has to stop the music. The other rows
  // change one condition each, the map or the edition.
  struct MusicStopCase {
    const char* name;
    bool ov;
    const char* from;
    bool stops;
  };
  const MusicStopCase cases[] = {
      {.name = "enhanced intro", .ov = true, .from = "INTROMAP", .stops = true},
      {.name = "enhanced level", .ov = true, .from = "LEVEL1_1", .stops = false},
      {.name = "retail intro", .ov = false, .from = "INTROMAP", .stops = false},
  };
  for (const MusicStopCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    // The map set-up leaves a mark on sound port 1, so the order shows.
    cartridge.replace("INITGAME_L", store(0x2141, 0x77) + "RTL");
    GameRig rig(cartridge, c.from);
    Wdc65816& console = rig.game.map_vm.bridge();
    // Building the rig may already have written to the sound ports and MSU-1 registers. Taking
    // those writes here leaves only the ones made by entering the title.
    console.take_apu_port_writes();
    console.take_msu_register_writes();

    Access::enter_title(rig.game);
    std::vector<std::pair<int, int>> ports;
    // The writes are kept in the order they were made. That order is the point of the test: $F0 on
    // port 0 has to come before the $77 that the map set-up writes to port 1.
    for (const ApuPortWrite& write : console.take_apu_port_writes()) {
      ports.emplace_back(write.port, write.value);
    }
    std::vector<std::pair<int, int>> msu;
    for (const MsuRegisterWrite& write : console.take_msu_register_writes()) {
      msu.emplace_back(write.address, write.value);
    }
    if (c.stops) {
      EXPECT_THAT(ports, ElementsAre(std::pair{0, 0xF0}, std::pair{1, 0x77}));
      // $2007 is the MSU-1 control register, and zero there clears its play bit.
      EXPECT_THAT(msu, ElementsAre(std::pair{0x2007, 0}));
    } else {
      EXPECT_THAT(ports, ElementsAre(std::pair{1, 0x77}));
      EXPECT_THAT(msu, IsEmpty());
    }
  }
}

// Entering the title has to clear what the last level or screen left behind. The counters and
// words are set to values other than zero first, so a reset that is skipped shows.
TEST(FrontEndScreens, TitleEntry) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  log_calls(cartridge, "INITGAME_L", 1);
  log_calls(cartridge, "SETCHARMAPKIRO_L", 2);
  GameRig rig(cartridge, "LEVEL1_1");
  GameSimulation& game = rig.game;
  // Drops the calls logged while the rig was set up on the level, so the list below holds only
  // those of the title entry, in order.
  clear_logged_calls(game);
  game.flow_frame_count = 5;
  game.phase_frame_count = 6;
  game.intro_black_frames = 7;
  game.map_vm.write_native_word(rig.address("M_METERS"), 0x1111);
  game.map_vm.write_native_word(rig.address("LEVELFINISHED"), 0x2222);

  Access::enter_title(game);
  EXPECT_THAT(logged_calls(game), ElementsAre(1, 2));
  // MAPPTR keeps the map's offset without its top bit: an address ending in $9234 is stored as
  // $1234. The other entries check their maps in the same way.
  EXPECT_EQ(rig.word("MAPPTR"), rig.address("TITLEMAP") & 0x7FFF);
  EXPECT_EQ(game.flow_state, GameFlowState::kTitle);
  EXPECT_EQ(game.frontend_phase, Phase::kNormal);
  EXPECT_EQ(game.flow_frame_count, 0U);
  EXPECT_EQ(game.phase_frame_count, 0U);
  EXPECT_EQ(game.intro_black_frames, 0);
  EXPECT_TRUE(game.tracked_handles.empty());
  EXPECT_EQ(rig.word("M_METERS"), 0);
  EXPECT_EQ(rig.word("LEVELFINISHED"), 0);
}

// The title's layer 3 as the cartridge sets it up: characters at $7000, map at $6800.
std::string title_layer_setup(uint8_t map_register = 0x68) {
  // $2109 holds the map base in its upper six bits, in steps of $400 words, so $68 means word
  // $6800, byte $D000. The low half of $210C is the character base in steps of $1000 words, so 7
  // means word $7000, byte $E000. These are the two places the logo is expected in.
  return store(0x2109, map_register) + store(0x210C, 0x07);
}

// A logo is one block of 4160 bytes: 2048 of characters, 2048 of map, then 32 colours of two bytes
// each. Each part is compared with its own place in video memory; the span has to hold at least
// that much, as the indexes aren't checked.
void expect_logo(const GameSimulation& game, std::span<const uint8_t> logo) {
  EXPECT_EQ(vram(game, 0xE000, 2048), std::vector<uint8_t>(logo.begin(), logo.begin() + 2048));
  EXPECT_EQ(vram(game, 0xD000, 2048),
            std::vector<uint8_t>(logo.begin() + 2048, logo.begin() + 4096));
  std::vector<uint16_t> colours;
  // Colours are stored low byte first, and the shift binds tighter than the or: bytes 4098 and
  // 4099 make colour 1.
  for (size_t i = 0; i < 32; ++i) colours.push_back(logo[4096 + 2 * i] | logo[4097 + 2 * i] << 8);
  EXPECT_EQ(cgram(game, 0, 32), colours);
}

TEST(FrontEndScreens, RetailTitleShowsTheLogoOfTheLanguage) {
  struct LogoCase {
    uint8_t language;
    std::span<const uint8_t> (*logo)();
  };
  // Languages 1, 2 and 5 have a logo other than the US one, and 2 and 5 share theirs. 0, 3 and 4
  // all show the US logo.
  const LogoCase cases[] = {
      {.language = 0, .logo = localization::title_logo_us},
      {.language = 1, .logo = localization::title_logo_japan},
      {.language = 2, .logo = localization::title_logo_orbathen},
      {.language = 3, .logo = localization::title_logo_us},
      {.language = 4, .logo = localization::title_logo_us},
      {.language = 5, .logo = localization::title_logo_orbathen},
  };
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // The map set-up only writes the two layer registers here, since the logo is drawn only when
  // they hold the title's values.
  cartridge.replace("INITGAME_L", title_layer_setup() + "RTL");
  for (const LogoCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    GameRig entered(cartridge, "LEVEL1_1");
    // The language is set straight in the field before entry, so the logo can only come from
    // entering the title. The second rig goes the other way: it is already on the title, and the
    // language change has to redraw it.
    entered.game.language = c.language;
    Access::enter_title(entered.game);
    expect_logo(entered.game, c.logo());

    // Choosing the language on the title screen shows its logo at once.
    GameRig title(cartridge, "TITLEMAP");
    title.game.set_language(c.language);
    expect_logo(title.game, c.logo());
  }
}

TEST(FrontEndScreens, NoLogoWithoutTheTitlesLayerSetUpOrInTheEnhancedEdition) {
  struct NoLogoCase {
    const char* name;
    bool ov;
    std::string setup;
  };
  // Each row breaks one condition and keeps the others: the edition, the map base ($6C puts it at
  // word $6C00) or the character base (6 puts it at word $6000). Drawing in these cases would
  // overwrite memory that the layer doesn't use for the logo.
  const NoLogoCase cases[] = {
      {.name = "enhanced edition", .ov = true, .setup = title_layer_setup()},
      {.name = "another map base", .ov = false, .setup = title_layer_setup(0x6C)},
      {.name = "another character base",
       .ov = false,
       .setup = store(0x2109, 0x68) + store(0x210C, 0x06)},
  };
  for (const NoLogoCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    cartridge.replace("INITGAME_L", c.setup + "RTL");
    GameRig rig(cartridge, "TITLEMAP");
    // Both ways to a logo are tried, the language change and the direct call, and neither may
    // touch video memory, which is still all zero.
    rig.game.set_language(5);
    Access::apply_title_logo(rig.game);
    EXPECT_EQ(vram(rig.game, 0xE000, 2048), std::vector<uint8_t>(2048, 0));
    EXPECT_EQ(vram(rig.game, 0xD000, 2048), std::vector<uint8_t>(2048, 0));
  }

  // Outside the title the rule does nothing either.
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.replace("INITGAME_L", title_layer_setup() + "RTL");
  // Same edition and same layer registers as a working title, so the map is the only thing left
  // that can hold the logo back.
  GameRig level(cartridge, "LEVEL1_1");
  Access::apply_title_logo(level.game);
  EXPECT_EQ(vram(level.game, 0xE000, 2048), std::vector<uint8_t>(2048, 0));
}

// The logos carried inside the program are the drawing tool's, in the title's layout.
TEST(FrontEndScreens, TitleLogosAreTheProgramsOwnDrawings) {
  struct Logo {
    std::span<const uint8_t> (*carried)();
    tools::TitleLogo drawn;
  };
  const Logo logos[] = {{localization::title_logo_japan, tools::TitleLogo::kJapan},
                        {localization::title_logo_orbathen, tools::TitleLogo::kOrbathen},
                        {localization::title_logo_us, tools::TitleLogo::kUs}};
  for (const Logo& logo : logos) {
    const std::span<const uint8_t> bytes = logo.carried();
    // Stops the test on a wrong size, because the slices and indexes below read at fixed places
    // without checking.
    ASSERT_EQ(bytes.size(), localization::kTitleLogoBytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), tools::draw_title_logo(logo.drawn));
    // Character 0 is blank: the map's empty places show nothing.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), std::vector<uint8_t>(16, 0));
    size_t drawn_places = 0;
    // The map has 1024 entries of two bytes. The low ten bits are the character number; the mask
    // drops the palette, priority and flip bits of the high byte, so $05 $20 counts as character 5
    // and $00 $20 as an empty place.
    for (size_t entry = 0; entry < 1024; ++entry) {
      drawn_places += (bytes[2048 + 2 * entry] | (bytes[2049 + 2 * entry] & 0x03) << 8) != 0;
    }
    EXPECT_GT(drawn_places, 40U);
  }
  // Two languages have to give different drawings; otherwise the comparison above would also pass
  // with their logos exchanged.
  EXPECT_NE(tools::draw_title_logo(tools::TitleLogo::kJapan),
            tools::draw_title_logo(tools::TitleLogo::kUs));
}

// ---------------------------------------------------------------------------------------------
// Intro

TEST(FrontEndScreens, IntroEntry) {
  // `calls` lists the logged numbers in the order they must appear. Number 4, the MSU-1 playback,
  // is expected only in the retail edition with the routine present; the enhanced edition has to
  // skip it although the routine is there.
  struct IntroCase {
    const char* name;
    bool ov = false;
    bool msu_routine = true;
    std::vector<uint8_t> calls;
  };
  const IntroCase cases[] = {
      {.name = "retail", .calls = {1, 2, 3, 4, 5}},
      {.name = "retail without the MSU-1 routine", .msu_routine = false, .calls = {1, 2, 3, 5}},
      {.name = "enhanced edition", .ov = true, .calls = {1, 2, 3, 5}},
  };
  for (const IntroCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    log_calls(cartridge, "DO_BGM_INIT", 1);
    // The editions start the intro music through different routines. Both log the same number, so
    // one list can describe either.
    log_calls(cartridge, c.ov ? "DO_BGM_FITUNL" : "DO_BGM_INTRO", 2);
    log_calls(cartridge, "INITGAME_L", 3);
    // The track and its loop flag arrive in A and X; kept apart from the later calls' log.
    cartridge.replace("MSUPLAY_L", "STA $1E40\nSTX $1E42\n" + logging_code(4) + "RTL");
    if (!c.msu_routine) cartridge.without("MSUPLAY_L");
    log_calls(cartridge, "SETCHARMAPKIRO_L", 5);
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    clear_logged_calls(game);
    // A track still waiting from an earlier screen would start over the intro's music, so both
    // fields are filled here and must be empty after the entry.
    game.deferred_msu_track = 9;
    game.deferred_msu_delay = 9;
    for (const char* byte : {"EXITINTRO", "ONCEWIPE"}) {
      game.map_vm.write_native_byte(rig.address(byte), 1);
    }

    Access::enter_intro(game);
    EXPECT_THAT(logged_calls(game), ElementsAreArray(c.calls));
    // Checked only where the routine is expected to run. Its stores to $1E40 and $1E42 land in the
    // first 8 KB of work RAM, which bank $7E shows at the same offsets.
    if (c.msu_routine && !c.ov) {
      // Track 1, played once.
      EXPECT_EQ(game.map_vm.read_native_byte(0x7E1E40), 1);
      EXPECT_EQ(game.map_vm.read_native_word(0x7E1E42), 1);
    }
    EXPECT_EQ(rig.word("MAPPTR"), rig.address("INTROMAP") & 0x7FFF);
    EXPECT_FALSE(game.deferred_msu_track.has_value());
    EXPECT_EQ(game.deferred_msu_delay, 0);
    EXPECT_EQ(rig.byte("EXITINTRO"), 0);
    EXPECT_EQ(rig.byte("ONCEWIPE"), 0);
    EXPECT_EQ(game.map_vm.brightness(), 0);
    // The picture starts dark, and this count of black frames is set by the entry itself; the test
    // runs no frame that could lower it.
    EXPECT_EQ(game.intro_black_frames, 15);
    EXPECT_EQ(game.flow_state, GameFlowState::kIntro);
    EXPECT_EQ(game.frontend_phase, Phase::kNormal);
  }
}

// ---------------------------------------------------------------------------------------------
// Controls screens

TEST(FrontEndScreens, ControlScreenSpriteCharactersFitIn4096Bytes) {
  struct ArchiveCase {
    size_t size;
    bool fits;
  };
  // The sizes lie on both sides of the limit: exactly 4096 bytes is still accepted, one more is
  // refused.
  const ArchiveCase cases[] = {
      {.size = 100, .fits = true}, {.size = 4096, .fits = true}, {.size = 4097, .fits = false}};
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.size);
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    const std::vector<uint8_t> characters = pattern(c.size, 3);
    cartridge.crunched("OBJ2CCR", characters);
    log_calls(cartridge, "DO_BGM_OPS", 1);
    log_calls(cartridge, "INITGAME_L", 2);
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    // An oversized archive has to fail with this exact message, and before the flow state changes,
    // so the game is still in the pregame menu it started in. There is no picture to compare
    // afterwards, hence the jump to the next size.
    if (!c.fits) {
      EXPECT_THAT([&] { Access::enter_controls(game, GameFlowState::kControlsMenu, 0); },
                  ThrowsMessage<std::runtime_error>(
                      StrEq("control-screen OBJ character archive is oversized")));
      // The music and the map were set up before the archive was opened.
      EXPECT_THAT(logged_calls(game), ElementsAre(1, 2));
      EXPECT_EQ(game.flow_state, GameFlowState::kPregameMenu);
      continue;
    }
    Access::enter_controls(game, GameFlowState::kControlsMenu, 0);
    std::vector<uint8_t> expected = characters;
    // A shorter archive leaves the rest of the 4096 bytes zero: for 100 bytes the remaining 3996
    // have to read as blank characters.
    expected.resize(4096, 0);
    EXPECT_EQ(vram(game, 0xD000, 4096), expected);
  }
}

// Covers the test flight and the menu, which share the music, map, character and control-type
// calls 1 to 4 and differ in the last: the test flight resets the sprites (5), the menu builds its
// own (7).
TEST(FrontEndScreens, ControlsEntry) {
  struct ControlsCase {
    const char* name;
    bool ov = false;
    GameFlowState flow;
    uint8_t choice;
    uint8_t ship_flags;
    uint8_t ship_flags_after;
    uint8_t cursor;
    bool deferred_music = true;
    std::vector<uint8_t> calls;
  };
  // The entry changes only the top three bits of the ship flags. The menu row sets them, $81 | $E0
  // = $E1, and the test-flight rows clear them, $FF becoming $1F and $60 becoming 0. The cursor is
  // 0 for choice 0 and 1 for the choices 1 and 3.
  const ControlsCase cases[] = {
      {.name = "test flight",
       .flow = GameFlowState::kControlsTestFlight,
       .choice = 0,
       .ship_flags = 0xFF,
       .ship_flags_after = 0x1F,
       .cursor = 0,
       .calls = {1, 2, 3, 4, 5}},
      {.name = "menu on the game",
       .flow = GameFlowState::kControlsMenu,
       .choice = 3,
       .ship_flags = 0x81,
       .ship_flags_after = 0xE1,
       .cursor = 1,
       .calls = {1, 2, 3, 4, 7}},
      {.name = "enhanced edition",
       .ov = true,
       .flow = GameFlowState::kControlsTestFlight,
       .choice = 1,
       .ship_flags = 0x60,
       .ship_flags_after = 0x00,
       .cursor = 1,
       .deferred_music = false,
       .calls = {1, 2, 3, 4, 5}},
  };
  constexpr uint32_t kSpritePalette = 0x7EF000;
  for (const ControlsCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    cartridge.addresses("OBJ2PAC", {kSpritePalette});
    log_calls(cartridge, "DO_BGM_OPS", 1);
    log_calls(cartridge, "INITGAME_L", 2);
    log_calls(cartridge, "SETCHARMAPKIRO_L", 3);
    // The control type asks for a background-2 scroll of (-16, 32).
    const uint32_t horizontal = cartridge.address_of("BG2HOFSREQ");
    const uint32_t vertical = cartridge.address_of("BG2VOFSREQ");
    // Two 16-bit requests written as single bytes, low byte first: $F0 $FF is $FFF0, or -16 when
    // read as signed, and $20 $00 is 32.
    log_calls(cartridge, "SET_C_TYPE", 4, true,
              store(horizontal, 0xF0) + store(horizontal + 1, 0xFF) + store(vertical, 0x20) +
                  store(vertical + 1, 0x00));
    log_calls(cartridge, "RESET_SPRITES_L", 5);
    log_calls(cartridge, "CONTSPRITES", 7, true);
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    clear_logged_calls(game);
    const std::vector<uint8_t> colours = pattern(256, 9);
    // 256 bytes are 128 colours, enough to fill the sprite half of colour memory.
    for (uint32_t i = 0; i < colours.size(); ++i) {
      game.map_vm.write_native_byte(kSpritePalette + i, colours[i]);
    }
    // 544 bytes is the full size of OAM: 512 for the 128 sprites and 32 for their extra bits. A
    // different seed keeps this data apart from the palette's.
    const std::vector<uint8_t> sprites = pattern(544, 5);
    for (uint32_t i = 0; i < sprites.size(); ++i) {
      game.map_vm.write_native_byte(rig.address("SPRITEBLK") + i, sprites[i]);
    }
    game.map_vm.write_native_byte(rig.address("PSHIPFLAGS"), c.ship_flags);
    // A mark that tells the two screens apart: the test flight has to clear this word, the menu
    // has to leave it alone.
    game.map_vm.write_native_word(rig.address("SPRITESPOS"), 0x1234);

    Access::enter_controls(game, c.flow, c.choice);
    EXPECT_THAT(logged_calls(game), ElementsAreArray(c.calls));
    EXPECT_EQ(game.flow_state, c.flow);
    EXPECT_EQ(game.frontend_phase, Phase::kControlsBlack);
    EXPECT_EQ(game.map_vm.brightness(), 0);
    EXPECT_EQ(rig.byte("CONTEXIT"), c.cursor);
    EXPECT_EQ(rig.word("M_VANISHX"), 64);
    EXPECT_EQ(rig.word("M_VANISHY"), 48);
    EXPECT_EQ(rig.byte("PSHIPFLAGS"), c.ship_flags_after);
    // The retail edition puts its track off by 90 frames and repeats it. The enhanced edition may
    // leave nothing waiting, although the resend count below is 90 in both.
    EXPECT_EQ(game.deferred_msu_track.has_value(), c.deferred_music);
    if (c.deferred_music) {
      EXPECT_EQ(*game.deferred_msu_track, 3);
      EXPECT_TRUE(game.deferred_msu_repeat);
      EXPECT_EQ(game.deferred_msu_delay, 90);
    }
    EXPECT_EQ(game.music_resend_reload, 90);

    std::vector<uint16_t> words;
    for (size_t i = 0; i < 128; ++i) words.push_back(colours[2 * i] | colours[2 * i + 1] << 8);
    // Sprites take their colours from the upper half of colour memory, so the table has to start
    // at colour 128.
    EXPECT_EQ(cgram(game, 128, 128), words);
    const TaviPpuState& picture = game.map_vm.bridge().ppu_state();
    EXPECT_EQ(picture.bg2_hofs, -16);
    EXPECT_EQ(picture.bg2_vofs, 32);
    EXPECT_EQ(std::vector<uint8_t>(picture.oam.begin(), picture.oam.end()), sprites);
    EXPECT_EQ(rig.word("SPRITESPOS"), c.flow == GameFlowState::kControlsMenu ? 0x1234 : 0);
  }
}

TEST(FrontEndScreens, ControlsScreenPaletteFollowsTheLanguage) {
  constexpr uint32_t kEnglish = 0x7F2000;
  constexpr uint32_t kOthers = 0x7F3000;
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // Only the working copy in bank $7F counts.
  cartridge.addresses("BGCONTPAC", {cartridge.address_of("LEVEL1_1"), kEnglish});
  // The second palette serves the other languages. Its values start at $2000 and the English ones
  // at $1000, so one look at colour memory tells which was loaded.
  cartridge.addresses("BG2EPPAC", {kOthers});
  GameRig rig(cartridge);
  GameSimulation& game = rig.game;
  // 112 colours are seven rows of sixteen; the comparisons below stop there and say nothing about
  // the colours behind them.
  for (uint32_t i = 0; i < 112; ++i) {
    game.map_vm.write_native_word(kEnglish + 2 * i, static_cast<uint16_t>(0x1000 + i));
    game.map_vm.write_native_word(kOthers + 2 * i, static_cast<uint16_t>(0x2000 + i));
  }
  std::vector<uint16_t> english;
  std::vector<uint16_t> others;
  for (uint16_t i = 0; i < 112; ++i) {
    english.push_back(static_cast<uint16_t>(0x1000 + i));
    others.push_back(static_cast<uint16_t>(0x2000 + i));
  }

  // Written to the field directly, so the entry itself has to choose the palette. The two changes
  // after it go through the setter while the screen is open and must reload at once, first to
  // English and then back.
  game.language = 3;
  Access::enter_controls(game, GameFlowState::kControlsTestFlight, 0);
  EXPECT_EQ(cgram(game, 0, 112), others);
  game.set_language(0);
  EXPECT_EQ(cgram(game, 0, 112), english);
  game.set_language(1);
  EXPECT_EQ(cgram(game, 0, 112), others);

  // Without a working copy nothing is reloaded.
  testing::GameCartridge bare = testing::GameCartridge::retail();
  // Leaves the English palette with nothing but its cartridge address, which must not be taken as
  // a source.
  bare.addresses("BGCONTPAC", {bare.address_of("LEVEL1_1")});
  GameRig without(bare, "CONTMAP");
  // Taken before the language change, because the starting colours aren't known here; only that
  // they stay the same matters.
  const std::vector<uint16_t> before = cgram(without.game, 0, 112);
  without.game.set_language(0);
  EXPECT_EQ(cgram(without.game, 0, 112), before);
}

// ---------------------------------------------------------------------------------------------
// Training

TEST(FrontEndScreens, TrainingEntryLeavesOneLife) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // The general set-up has to run before the map set-up, and the numbers show that order.
  log_calls(cartridge, "INITIALISE_L", 1);
  log_calls(cartridge, "INITGAME_L", 2);
  GameRig rig(cartridge, "CONTMAP");
  GameSimulation& game = rig.game;
  clear_logged_calls(game);
  // Five lives and a finished-level word are left over from before. The flight must start with
  // exactly one life and with the word cleared.
  game.map_vm.write_native_byte(rig.address("LIVES"), 5);
  game.map_vm.write_native_word(rig.address("LEVELFINISHED"), 0x1234);
  game.flow_frame_count = 4;

  Access::enter_training(game);
  EXPECT_THAT(logged_calls(game), ElementsAre(1, 2));
  EXPECT_EQ(rig.word("MAPPTR"), rig.address("TRAININGMAP") & 0x7FFF);
  EXPECT_EQ(rig.byte("LIVES"), 1);
  EXPECT_EQ(rig.word("LEVELFINISHED"), 0);
  EXPECT_EQ(game.flow_state, GameFlowState::kTraining);
  EXPECT_EQ(game.frontend_phase, Phase::kNormal);
  EXPECT_EQ(game.flow_frame_count, 0U);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
