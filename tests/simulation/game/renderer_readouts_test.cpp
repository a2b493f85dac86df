// The read-outs for the renderers, each checked against the console RAM or host fields it comes
// from: meters, the OV model and dust options, the window wipe, the dialogue box, the results
// screen, the briefing, the planet zoom, the palette words and the game-over background fade.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/simulation/game/console_ram.h"

namespace zorvane::simulation::game_test {
namespace {

// A word write also covers the byte after the named one, so a later entry may overwrite part of an
// earlier one. Keep that in mind when reordering the entries of a row.
struct ReadoutMeterCase {
  const char* name;
  bool ov = false;
  std::vector<std::pair<const char*, uint16_t>> words;  // written as words
  MeterState expected;
};

// Retail reports capacities of 40 and 36 and a boost meter whatever the RAM holds. The OV edition
// takes them from its own variables, so they are 0 and false where a row leaves those unset. OV
// shield-up comes from the high byte of the activation word and player two from the low byte:
// 0x00FF activates player two but shows no shield-up, even with "M_SHIELDUP" at 1.
TEST(RendererReadouts, MetersFromTheirBytes) {
  const ReadoutMeterCase cases[] = {
      {.name = "retail",
       .words = {{"M_DAMAGE", 17},
                 {"M_BOOSTANIM", 30},
                 {"M_SHIELDUP", 1},
                 {"M_METERS", 0x0100},
                 {"M_BOSSHP", 5},
                 {"M_BOSSMAXHP", 9}},
       .expected = {.shield = 17,
                    .boost = 30,
                    .shield_up = true,
                    .meters_visible = true,
                    .boss_hp = 5,
                    .boss_max_hp = 9,
                    .boost_meter = true,
                    .shield_capacity = 40,
                    .active_shield_capacity = 36}},
      {.name = "retail: a fixed shield frame and always the boost meter",
       .words = {{"M_SHIELDUP", 0}},
       .expected = {.boost_meter = true, .shield_capacity = 40, .active_shield_capacity = 36}},
      {.name = "OV: shield-up in the high byte of the activation word",
       .ov = true,
       .words = {{"M_DAMAGE", 17},
                 {"M_SHIELDUP", 0},
                 {"M_PLAYERTWOACTIVATED", 0x0101},
                 {"M_DOBOOSTMETER", 1},
                 {"M_PLAYERTWO", 1},
                 {"M_PLAYERONEDEAD", 0x0100},
                 {"M_DAMAGETWO", 22},
                 {"M_TWOEXTRABYTES", 1},
                 {"M_PLAYERB_HP", 104},
                 {"M_PLAYERB_HPACT", 100}},
       .expected = {.shield = 17,
                    .shield_up = true,
                    .ov_hud = true,
                    .boost_meter = true,
                    .player_two_active = true,
                    .player_two = true,
                    .player_one_down = true,
                    .player_two_shield = 22,
                    .player_two_shield_up = true,
                    .shield_capacity = 104,
                    .active_shield_capacity = 100}},
      {.name = "OV: the low byte activates player two",
       .ov = true,
       .words = {{"M_SHIELDUP", 1}, {"M_PLAYERTWOACTIVATED", 0x00FF}},
       .expected = {.ov_hud = true,
                    .boost_meter = false,  // the OV edition's own switch and frame
                    .player_two_active = true,
                    .shield_capacity = 0,
                    .active_shield_capacity = 0}},
  };
  for (const ReadoutMeterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The edition is chosen by the cartridge, so it has to be settled before the rig is built.
    GameRig rig(edition_cartridge(c.ov));
    for (const auto& [name, value] : c.words) rig.set_word(name, value);
    EXPECT_EQ(rig.game.meter_state(), c.expected);
    // Both ways of reading the meters must give the same result for the same RAM.
    EXPECT_EQ(rig.game.peek_meter_state(), c.expected);
  }
}

// These are the values the renderer gets without the OV options: single scale, the model's own
// colour table and 120 dust points.
TEST(RendererReadouts, RetailModelsAndDustAreFixed) {
  GameRig rig(testing::GameCartridge::retail());
  EXPECT_EQ(rig.game.model_scale_multiplier(), 1);
  EXPECT_EQ(rig.game.model_colour_table_override(), std::nullopt);
  EXPECT_EQ(rig.game.dust_point_count(), 120);
}

TEST(RendererReadouts, OvModelOptionsFromCartridgeRam) {
  GameRig rig(testing::GameCartridge::ov());
  struct Scale {
    uint8_t big;
    uint8_t bigger;
    int multiplier;
  };
  // The bigger mode wins when both bytes are set, so the factors do not multiply: 1 and 1 give 4,
  // not 8.
  for (const Scale& s : {Scale{0, 0, 1}, Scale{1, 0, 2}, Scale{0, 1, 4}, Scale{1, 1, 4}}) {
    rig.set_byte("M_BIGHEADMODE", s.big);
    rig.set_byte("M_BIGGERHEADMODE", s.bigger);
    EXPECT_EQ(rig.game.model_scale_multiplier(), s.multiplier) << int{s.big} << int{s.bigger};
  }

  // The index is the value of "M_NANMODE". Mode 0 means no override, modes 1 to 5 pick a table,
  // and 6 is the first value past them, which again means no override.
  const std::optional<uint16_t> tables[] = {std::nullopt,
                                            static_cast<uint16_t>(rig.address("NAN_C")),
                                            static_cast<uint16_t>(rig.address("FIREBODY_C")),
                                            static_cast<uint16_t>(rig.address("BLUELAVABODY_C")),
                                            static_cast<uint16_t>(rig.address("STEALTH_C")),
                                            static_cast<uint16_t>(rig.address("DASKELTEX_C")),
                                            std::nullopt};
  for (uint8_t mode = 0; mode < std::size(tables); ++mode) {
    rig.set_byte("M_NANMODE", mode);
    EXPECT_EQ(rig.game.model_colour_table_override(), tables[mode]) << int{mode};
  }

  EXPECT_EQ(rig.game.dust_point_count(), 120);
  // Only the high byte is nonzero here, so the option must be tested as a whole word; a check of
  // the low byte alone would stay at 120.
  rig.set_word("M_MOREDOTS", 0x0100);
  EXPECT_EQ(rig.game.dust_point_count(), 511);
}

TEST(RendererReadouts, WindowWipeFromTheEdgeBuffers) {
  GameRig rig(testing::GameCartridge::retail());
  for (uint16_t i = 0; i < kWipeScanlines; ++i) {
    set_word_at(rig, "M_WINBUF", 2 * i, static_cast<uint16_t>(i * 300));
    // The right edges fall as the left ones rise, so reading the wrong buffer or swapping the
    // edges fails the checks below.
    set_word_at(rig, "M_WINBUF2", 2 * i, static_cast<uint16_t>(255 - i));
  }
  rig.game.window_wipe_kind = kCircularWipe;
  rig.set_byte("DOINGWIPE", 1);
  rig.set_byte("DOAWIPE", 1);

  WindowWipeState wipe = rig.game.window_wipe_state();
  EXPECT_TRUE(wipe.active);
  EXPECT_EQ(wipe.kind, kCircularWipe);
  for (uint16_t i = 0; i < kWipeScanlines; ++i) {
    ASSERT_EQ(wipe.left[i], static_cast<int16_t>(i * 300)) << i;  // read as signed words
    ASSERT_EQ(wipe.right[i], 255 - i) << i;
  }
  // The edges come line by line from the buffers, so no band is reported and its top keeps the
  // value 0.
  EXPECT_FALSE(wipe.band_valid);
  EXPECT_EQ(wipe.band_top, 0.0);

  // "DOINGWIPE" is still 1 here, so it is not enough by itself: clearing "DOAWIPE" ends the wipe
  // for the renderer.
  rig.set_byte("DOAWIPE", 0);
  EXPECT_FALSE(rig.game.window_wipe_state().active);
}

// The fields down to face set up the RAM and the flow; those from empty on describe the expected
// box. When empty is true, the fields after it are not looked at.
struct DialogueCase {
  const char* name;
  bool ov = false;
  GameFlowState flow = GameFlowState::kLevel;
  uint8_t game_flags = 0;
  uint8_t count1 = 0, count2 = 0, count12 = 0, count22 = 0;
  uint8_t speaker = 0, speaker2 = 0, meter = 0;
  int face = 0;  // bytes past the portrait set's start
  bool empty = false;
  bool visible = false, speaking = false, text_raised = false, second = false;
  uint8_t portrait = 0;
  bool meter_shown = false;
  uint8_t meter_level = 0;
};

// Either count being nonzero makes the box visible, but speaking needs count A nonzero and count B
// at 5 or more. The meter level is the low seven bits, capped at 40: 0x85 gives 5, and 0xFF gives
// 127 and so 40. It is filled in even when the meter itself is not shown.
TEST(RendererReadouts, DialogueBox) {
  const DialogueCase cases[] = {
      {.name = "speaking with the friend meter",
       .count1 = 3,
       .count2 = 5,
       .speaker = 2,
       .meter = 0x85,
       .face = 3 * 640,
       .visible = true,
       .speaking = true,
       .text_raised = true,
       .portrait = 3,
       .meter_shown = true,
       .meter_level = 5},
      {.name = "count B below 5 is not speaking",
       .count1 = 3,
       .count2 = 4,
       .speaker = 2,
       .meter = 0x85,
       .visible = true,
       .meter_level = 5},
      {.name = "without count A nothing is spoken",
       .count2 = 5,
       .speaker = 2,
       .meter = 1,
       .visible = true,
       .meter_level = 1},
      {.name = "speaker 5 raises the text",
       .count1 = 1,
       .count2 = 5,
       .speaker = 5,
       .meter = 1,
       .visible = true,
       .speaking = true,
       .text_raised = true,
       .meter_level = 1},
      {.name = "speaker $81 raises the text and shows the meter",
       .count1 = 1,
       .count2 = 5,
       .speaker = 0x81,
       .meter = 1,
       .visible = true,
       .speaking = true,
       .text_raised = true,
       .meter_shown = true,
       .meter_level = 1},
      {.name = "the meter level stops at 40",
       .count1 = 1,
       .meter = 0xFF,
       .visible = true,
       .meter_level = 40},
      {.name = "a face pointer below the portrait set is portrait 0",
       .count1 = 1,
       .face = -2,
       .visible = true},
      {.name = "retail results screen: empty",
       .flow = GameFlowState::kStageResults,
       .count1 = 3,
       .count2 = 5,
       .empty = true},
      {.name = "player dying in a level: empty", .game_flags = 0x02, .count1 = 3, .empty = true},
      {.name = "player dead in a level: empty",
       .ov = true,
       .game_flags = 0x40,
       .count1 = 3,
       .empty = true},
      {.name = "OV results screen keeps the box",
       .ov = true,
       .flow = GameFlowState::kStageResults,
       .count1 = 3,
       .visible = true},
      {.name = "OV second channel: its own speaker and portraits, never the meter",
       .ov = true,
       .count12 = 1,
       .count22 = 6,
       .speaker2 = 3,
       .meter = 1,
       .face = 640,
       .visible = true,
       .speaking = true,
       .second = true,
       .portrait = 1,
       .meter_level = 1},
  };
  for (const DialogueCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(edition_cartridge(c.ov));
    rig.game.flow_state = c.flow;
    rig.set_byte("GAMEFLAGS", c.game_flags);
    rig.set_byte("MSG_COUNT1", c.count1);
    rig.set_byte("MSG_COUNT2", c.count2);
    rig.set_byte("WHICHFRIEND", c.speaker);
    rig.set_byte("FRIENDS_METER", c.meter);
    rig.set_word("FRIENDS_MSG", 0x1234);
    // The second channel has its own portrait set and message bank, so the expected pointers must
    // be built from the matching pair of labels.
    const char* portraits = c.second ? "FACEDATA2" : "FACEDATA";
    const char* messages = c.second ? "MESSAGES2" : "MESSAGES";
    const auto base = static_cast<uint16_t>(rig.address(portraits));
    // The face pointer is only 16 bits wide. This makes sure the largest offset used by the rows,
    // 3 * 640, does not wrap past the end of the bank.
    ASSERT_LT(base + 3 * 640, 0x10000);
    // Portraits are 640 bytes apart, so an offset of 1920 is portrait 3. The row with -2 points
    // just before the set and must give 0 instead of a wrapped index.
    rig.set_word("M_FACEPTR", static_cast<uint16_t>(base + c.face));
    // These variables are written for the OV edition only. The first channel's message stays at
    // 0x1234, so a result taken from the wrong channel shows up in the message address.
    if (c.ov) {
      rig.set_byte("MSG_COUNT12", c.count12);
      rig.set_byte("MSG_COUNT22", c.count22);
      rig.set_byte("WHICHFRIEND2", c.speaker2);
      rig.set_word("FRIENDS_MSG2", 0x5678);
    }

    const DialogueState dialogue = rig.game.dialogue_state();
    // The whole state must equal a default one, although the counts in these rows would otherwise
    // make the box visible.
    if (c.empty) {
      EXPECT_EQ(dialogue, DialogueState{});
      continue;
    }
    // The message address joins the bank of the message label with the 16-bit pointer from RAM:
    // bank 0x0A and 0x1234 would give 0x0A1234.
    const DialogueState expected = {
        .visible = c.visible,
        .speaking = c.speaking,
        .text_raised = c.text_raised,
        .second_channel = c.second,
        .portrait = c.portrait,
        .message = (rig.address(messages) & 0xFF0000) | (c.second ? 0x5678u : 0x1234u),
        .meter_shown = c.meter_shown,
        .meter_level = c.meter_level};
    EXPECT_EQ(dialogue, expected);
  }
}

constexpr uint32_t kBonusCredit = 0x7EE800;  // "CLB1" where a test gives it

// The optional bonus separates a cartridge that lacks "CLB1" from one where the byte exists and
// holds some value.
struct ResultsCase {
  const char* name;
  bool ov = false;
  GameFlowState flow = GameFlowState::kStageResults;
  uint8_t tally = 0;                            // "CLB2"
  std::optional<uint8_t> bonus = std::nullopt;  // "CLB1", absent when empty
  bool active = true;
  bool tally_running = false;
  bool bonus_credit = false;
};

// The editions read "CLB2" differently: retail runs the tally at 0, the OV edition at 2, and 1
// means it is over in both. The bonus credit needs retail, the results screen and "CLB1" equal to
// 1.
TEST(RendererReadouts, StageResults) {
  const ResultsCase cases[] = {
      {.name = "tally running while CLB2 is 0; CLB1 absent gives no bonus", .tally_running = true},
      {.name = "tally over", .tally = 1},
      {.name = "retail bonus credit at CLB1 = 1", .tally = 1, .bonus = 1, .bonus_credit = true},
      {.name = "no bonus at CLB1 = 2", .tally = 1, .bonus = 2},
      {.name = "OV: CLB2 = 2 counts as running", .ov = true, .tally = 2, .tally_running = true},
      {.name = "OV: CLB2 = 1 is over", .ov = true, .tally = 1},
      {.name = "OV never shows the bonus credit", .ov = true, .tally = 1, .bonus = 1},
      {.name = "outside the results screen",
       .flow = GameFlowState::kLevel,
       .bonus = 1,
       .active = false},
  };
  for (const ResultsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The label is added or removed before the rig is built from the cartridge, and the byte
    // itself can only be written once the rig exists.
    testing::GameCartridge cartridge = edition_cartridge(c.ov);
    if (c.bonus) {
      cartridge.addresses("CLB1", {kBonusCredit});
    } else {
      cartridge.without("CLB1");
    }
    GameRig rig(cartridge);
    GameSimulation& game = rig.game;
    game.flow_state = c.flow;
    game.results_percent = 80;
    game.results_counter = 10;
    game.results_score = 500;
    // Adding the counter of 10 gives 65540, which passes the 16-bit limit and leaves 65540 - 65536
    // = 4 as the expected total.
    game.results_total = 65530;
    rig.set_byte("DORVO", 1);
    rig.set_byte("RILLAN", 2);
    rig.set_byte("TUBBET", 3);
    rig.set_byte("CLB2", c.tally);
    if (c.bonus) game.map_vm.write_native_byte(kBonusCredit, *c.bonus);

    // In the row outside the results screen the numbers and wingman bytes are still filled in;
    // only active and the two flags are false, even with "CLB2" at 0 and "CLB1" at 1.
    const StageResultsState results = game.stage_results_state();
    EXPECT_EQ(results, (StageResultsState{.active = c.active,
                                          .percent = 80,
                                          .counter = 10,
                                          .score = 500,
                                          .total = 4,  // 65530 + 10, counting up with the counter
                                          .wingman_status = {1, 2, 3},
                                          .tally_running = c.tally_running,
                                          .bonus_credit = c.bonus_credit}));
  }
}

// Two conditions must hold together: the flow is the planet map and a briefing is active. The
// steps below break one at a time.
TEST(RendererReadouts, BriefingOnlyOnThePlanetMap) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  game.briefing_active = true;
  game.briefing_shown_1 = 4;
  game.briefing_shown_2 = 7;
  game.briefing_text_1 = 0x018000;
  game.briefing_text_2 = 0x028000;
  game.flow_state = GameFlowState::kPlanetMap;
  EXPECT_EQ(
      game.briefing_state(),
      (BriefingState{
          .active = true, .shown_1 = 4, .shown_2 = 7, .text_1 = 0x018000, .text_2 = 0x028000}));
  game.flow_state = GameFlowState::kPlanetMapFirstEntry;
  EXPECT_FALSE(game.briefing_state().active);
  // The flow goes back to the planet map first, so the last check fails the briefing flag alone.
  game.flow_state = GameFlowState::kPlanetMap;
  game.briefing_active = false;
  EXPECT_FALSE(game.briefing_state().active);
}

using Phase = GameSimulation::FrontendPhase;

// k is the number of frames already spent in the phase. The phase has no default, so a new row
// should name it.
struct PlanetCase {
  const char* name;
  GameFlowState flow = GameFlowState::kPlanetMap;
  Phase phase;
  uint32_t k = 0;
  uint8_t planet = 2;
  PlanetPresentationState expected;
};

// The box runs from one pixel inside the position to 30 past it: (100, 50) gives 101, 51, 130, 80.
// Capture frames are k capped at 31. Closing frames are k - 3, kept between 0 and 31: k = 5 gives
// 2, k = 3 gives 0, and k = 40 gives 37 and so 31.
TEST(RendererReadouts, PlanetZoom) {
  // Planet 2 sits at (100, 50) in the retail planet-position table.
  constexpr std::array<int16_t, 4> kBox = {101, 51, 130, 80};
  const PlanetCase cases[] = {
      {.name = "capture while drawn alone",
       .phase = Phase::kPlanetDrawnAlone,
       .k = 5,
       .expected = {.capture_planet = true,
                    .capture_frames = 5,
                    .planet_box = kBox,
                    .fade_level = 12,
                    .closing_frames = 2}},  // counted in every phase, shown only when closing
      {.name = "capture frames stop at 31",
       .phase = Phase::kPlanetDrawnAlone,
       .k = 40,
       .expected = {.capture_planet = true,
                    .capture_frames = 31,
                    .planet_box = kBox,
                    .fade_level = 12,
                    .closing_frames = 31}},
      {.name = "no box for a planet past the count",
       .phase = Phase::kPlanetDrawnAlone,
       .planet = 17,
       .expected = {.capture_planet = true, .fade_level = 12}},
      {.name = "zoomed while growing",
       .phase = Phase::kPlanetZooming,
       .k = 2,
       .expected = {.capture_frames = 2, .planet_box = kBox, .zoomed = true, .fade_level = 12}},
      {.name = "leaving: not closing before 3 phases",
       .phase = Phase::kBriefingLeaving,
       .k = 2,
       .expected = {.capture_frames = 2, .planet_box = kBox, .zoomed = true, .fade_level = 12}},
      {.name = "leaving: closing from 3 phases",
       .phase = Phase::kBriefingLeaving,
       .k = 3,
       .expected = {.capture_frames = 3,
                    .planet_box = kBox,
                    .zoomed = true,
                    .fade_level = 12,
                    .closing = true}},
      {.name = "closing frames stop at 31",
       .phase = Phase::kBriefingLeaving,
       .k = 40,
       .expected = {.capture_frames = 31,
                    .planet_box = kBox,
                    .zoomed = true,
                    .fade_level = 12,
                    .closing = true,
                    .closing_frames = 31}},
      {.name = "nothing on the first planet map",
       .flow = GameFlowState::kPlanetMapFirstEntry,
       .phase = Phase::kPlanetDrawnAlone,
       .k = 5,
       .expected = {}},
  };
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // Planet 2's coordinates lie 4 * 2 + 2 = 10 bytes into the table. They are patched before the
  // rig is made, since the rig is built from this cartridge.
  cartridge.kit().bytes(cartridge.address_of("PLANETPOS") + 4 * 2 + 2, {100, 50});
  GameRig rig(cartridge);
  // One rig serves all rows, which works because the loop sets the flow, phase, frame count, fade
  // level and planet again for each of them.
  for (const PlanetCase& c : cases) {
    SCOPED_TRACE(c.name);
    rig.game.flow_state = c.flow;
    rig.game.frontend_phase = c.phase;
    rig.game.phase_frame_count = c.k;
    // The fade level is passed through unchanged on the planet map, but the first-entry row
    // expects a completely default state and so 0.
    rig.game.briefing_fade_level = 12;
    rig.set_byte("CURRENTPLANET", c.planet);
    EXPECT_EQ(rig.game.planet_presentation_state(), c.expected);
  }
}

// Sixteen different values are used so that a shifted or swapped word cannot pass. Byte offset 32
// is word 16, just past the last one read.
TEST(RendererReadouts, PaletteWordsFromTheGamePalette) {
  GameRig rig(testing::GameCartridge::retail());
  PaletteWords expected{};
  for (uint16_t i = 0; i < 16; ++i) {
    expected[i] = static_cast<uint16_t>(0x7C00 + i);
    set_word_at(rig, "GAMEPALBUFF", 2 * i, expected[i]);
  }
  set_word_at(rig, "GAMEPALBUFF", 32, 0x1111);  // the 17th word is not one of them
  EXPECT_EQ(rig.game.palette_words(), expected);
}

// The amount is 82 - k, held between 0 and 31: k = 51 still gives 31, 52 gives 30 and 81 gives 1.
// As k is unsigned, the row with 1000 guards against a difference that wraps instead of stopping
// at 0. Another phase or flow subtracts nothing, even at k = 0.
TEST(RendererReadouts, GameOverBackgroundFadesFromPhase52To82) {
  struct FadeCase {
    GameFlowState flow = GameFlowState::kGameOver;
    Phase phase = Phase::kNormal;
    uint32_t k;
    uint8_t subtract;
  };
  const FadeCase cases[] = {
      {.k = 0, .subtract = 31},
      {.k = 51, .subtract = 31},
      {.k = 52, .subtract = 30},
      {.k = 81, .subtract = 1},
      {.k = 82, .subtract = 0},
      {.k = 1000, .subtract = 0},
      {.phase = Phase::kGameOverLeaving, .k = 0, .subtract = 0},
      {.flow = GameFlowState::kLevel, .k = 0, .subtract = 0},
  };
  GameRig rig(testing::GameCartridge::retail());
  for (const FadeCase& c : cases) {
    rig.game.flow_state = c.flow;
    rig.game.frontend_phase = c.phase;
    rig.game.phase_frame_count = c.k;
    EXPECT_EQ(rig.game.game_over_background_subtract(), c.subtract)
        << "flow " << static_cast<int>(c.flow) << " phase " << static_cast<int>(c.phase) << " k "
        << c.k;
  }
}

// What one game frame leaves for the read-outs: the meters, the circle and the colour memory.
TEST(RendererReadouts, AfterATickOfALevel) {
  // This test goes through a whole tick in a real level instead of calling the read-outs on
  // prepared RAM alone, so it also covers the work that fills them.
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  GameSimulation& game = rig.game;
  rig.set_byte("M_BOOSTANIM", 10);
  rig.set_word("CIRCLEANIM", 1);
  rig.set_word("CIRCLERAD", 5);
  // The palette is written to RAM only; finding it in the colour memory afterwards proves that the
  // tick carried it over.
  for (uint16_t i = 0; i < 8; ++i)
    set_word_at(rig, "PAL0PALETTE", 2 * i, static_cast<uint16_t>(0x100 + i));

  game.tick({});

  EXPECT_EQ(game.meter_state().boost, 11);  // refilled by one
  // The radius is still the 5 written before the tick, so the circle is reported as set and not
  // already grown or shrunk.
  EXPECT_EQ(game.circle_effect_state(),
            (CircleEffectState{.active = true, .x = 128, .y = 112, .radius = 5}));
  const auto& cgram = game.map_vm.bridge().ppu_state().cgram;
  for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(cgram[i], 0x100 + i) << i;
}

}  // namespace
}  // namespace zorvane::simulation::game_test
