// The planet map: its entry (first, with the route choice, and between stages), the route
// choice, the OV edition's campaign switch, the wait for the ship, and the briefing's end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/route_fixture.h"
#include "tests/simulation/game/routine_log.h"
#include "tests/simulation/game/traced_game.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Phase = GameSimulation::FrontendPhase;

// A button that goes down in this very tick: it is in both fields.
input::TickInput map_press(uint16_t buttons) {
  return {.held = buttons, .pressed = buttons};
}

// "STARTPLANETPOS": the ship's place on planet p is $10 p + 1 (x) and $20 + p (y).
std::vector<uint8_t> start_places() {
  std::vector<uint8_t> places;
  for (uint8_t planet = 0; planet < 32; ++planet) {
    places.push_back(static_cast<uint8_t>(0x10 * planet + 1));
    places.push_back(static_cast<uint8_t>(0x20 + planet));
  }
  return places;
}

// The table's two bytes as one little-endian word, x low and y high: planet 4 has x 0x41 and y
// 0x24, which gives 0x2441. The mask repeats the table's wrap of x, without which planet 16 and
// later would spill into y.
uint16_t start_place(uint8_t planet) {
  return static_cast<uint16_t>((0x10 * planet + 1) & 0xFF) | ((0x20 + planet) << 8);
}

// The planet-map routines the entry runs, logged; "DRAWPLANETLINES_L" marks planet "STAGE" + 3
// as the cartridge's does with the route's planets.
testing::GameCartridge map_cartridge(bool ov) {
  testing::GameCartridge cartridge = route_cartridge(ov);
  // The two editions read the ship's places from different tables, but both get the same contents,
  // so start_place() serves for either.
  cartridge.data(ov ? "STARTPLANETPOS22" : "STARTPLANETPOS", start_places());
  std::vector<uint8_t> characters(960);
  // Since 7 is odd, the pattern repeats only after 256 bytes. A copy that is shifted by a few
  // bytes or cut short therefore shows up in a comparison.
  for (size_t i = 0; i < characters.size(); ++i) characters[i] = static_cast<uint8_t>(i * 7);
  cartridge.data("MYCRAPCHARS", characters);
  // Takes the low byte of "STAGE", adds 3 and stores the sum, so stage 2 marks planet 5. CLC is
  // needed because ADC would add a leftover carry as well. RTL matches the long call by which the
  // routine is reached.
  cartridge.replace("DRAWPLANETLINES_L",
                    "LDA " + long_address(cartridge.address_of("STAGE")) + "\nCLC\nADC #$03\nSTA " +
                        long_address(cartridge.address_of("CURRENTPLANET")) + "\nRTL");
  // These numbers are the ones the tests expect inside N() and T().
  log_calls(cartridge, "INITIALISE_L", 1);
  log_calls(cartridge, "INITPLANETS_L", 2);
  log_calls(cartridge, "SETUP_PLANETS_L", 3);
  log_calls(cartridge, "DO_BGM_MAP", 4);
  if (ov) log_calls(cartridge, "INITIALISE2_L", 5);
  return cartridge;
}

TEST(PlanetMap, FirstEntryShowsTheWholeRouteForTheChoice) {
  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "enhanced edition" : "retail");
    // Starting the rig at "PLANETSELECT" already runs the entry, so everything below is read from
    // the state it leaves, without a single tick.
    GameRig rig(map_cartridge(ov), "PLANETSELECT");
    const GameSimulation& game = rig.game;
    // The boot's "INITIALISE_L", then the route's; the OV edition's second campaign has
    // planet-map routines of its own.
    if (ov) {
      EXPECT_THAT(logged_calls(game), ElementsAre(N(1), N(1), T(4)));
    } else {
      EXPECT_THAT(logged_calls(game), ElementsAre(N(1), N(1), T(2), T(3), T(4)));
    }
    EXPECT_EQ(game.flow_state, GameFlowState::kPlanetMapFirstEntry);
    EXPECT_EQ(game.frontend_phase, Phase::kPlanetMapFadingIn);
    EXPECT_TRUE(game.route_active);
    // Retail starts on level route 0, planet-map route 1; the OV edition on its second campaign.
    EXPECT_EQ(rig.byte("WHICHROUTE"), ov ? 4 : 1);
    EXPECT_EQ(game.planet_map2_active, ov);
    EXPECT_EQ(rig.word("SHIPANGLE"), ov ? 2 : 1);
    EXPECT_EQ(rig.word("LIGHTZ"), 150);
    EXPECT_EQ(rig.word("M_LZPOS"), 150);
    EXPECT_EQ(rig.word("MSPR_PAL"), 6);
    // The screen is still dark, because the fade-in has only been set up.
    EXPECT_EQ(game.map_vm.brightness(), 0);
    EXPECT_EQ(game.destination_planet, 0);
    EXPECT_EQ(game.pending_level_map, 0U);
    // Position and target are the same place, so the ship has no way to go while a route is being
    // chosen.
    EXPECT_EQ(rig.word("SHIPXY"), start_place(0));
    EXPECT_EQ(rig.word("NEWSHIPXY"), start_place(0));

    // The whole route is drawn: no planet marked and the unused route marks off the screen.
    EXPECT_EQ(rig.word("CURRENTPLANET"), 0xFFFF);
    const uint32_t sprites = rig.address("SPRITEBLK");
    // "CURRENTSPRITE" holds just the low 16 bits of the address, hence the cast. It points past
    // the first 0x20 bytes, at the entries for the route marks.
    EXPECT_EQ(rig.word("CURRENTSPRITE"), static_cast<uint16_t>(sprites + 0x20));
    // Twenty entries of four bytes, from 0x20 up to 0x6C. The first word, 0xF8F8, puts x and y at
    // 248, which is below the last visible line; the second clears tile and attributes.
    for (uint32_t entry = 0x20; entry < 0x70; entry += 4) {
      EXPECT_EQ(game.map_vm.read_native_word(sprites + entry), 0xF8F8) << entry;
      EXPECT_EQ(game.map_vm.read_native_word(sprites + entry + 2), 0) << entry;
    }
    // The word right behind the last mark is still 0, so the hiding stops exactly at 0x70.
    EXPECT_EQ(game.map_vm.read_native_word(sprites + 0x70), 0);
    EXPECT_TRUE(game.route_lines_drawn);

    const auto& vram = game.map_vm.bridge().ppu_state().vram;
    // The same 960 characters go to two places in video memory. The check starts at the second
    // byte, as the first of the pattern is 0 and would look like memory never written; the last
    // byte proves the full length.
    for (const uint32_t place : {0x4040U, 0xA040U}) {
      EXPECT_EQ(vram[place + 1], 7);
      EXPECT_EQ(vram[place + 959], static_cast<uint8_t>(959 * 7));
    }
    // In retail the map's music is left for later as a repeating track with a delay of 1. On the
    // OV edition's second campaign no track is waiting.
    if (ov) {
      EXPECT_FALSE(game.deferred_msu_track.has_value());
    } else {
      EXPECT_EQ(game.deferred_msu_track, 5);
      EXPECT_TRUE(game.deferred_msu_repeat);
      EXPECT_EQ(game.deferred_msu_delay, 1);
    }
  }
}

// The defaults describe the usual map: "BGM_MUSIC" stays 0 and the track is 5. Only cases with
// other music set these two.
struct BetweenCase {
  const char* name;
  uint16_t stage;
  uint8_t destination;  // "STAGE" + 3
  uint8_t start;        // the planet of the stage before, or planet 0 past the map's planets
  uint8_t music = 0;    // "BGM_MUSIC" when the map's music changes
  uint16_t track = 5;
};

TEST(PlanetMap, BetweenStagesTheShipLeavesThePlanetOfTheStageBefore) {
  const BetweenCase cases[] = {
      {.name = "stage 2", .stage = 2, .destination = 5, .start = 4},
      {.name = "planet 10 has its own music",
       .stage = 7,
       .destination = 10,
       .start = 9,
       .music = 0x0F,
       .track = 6},
      {.name = "planet 14 too",
       .stage = 11,
       .destination = 14,
       .start = 13,
       .music = 0x0F,
       .track = 6},
      {.name = "a planet past the map's 17", .stage = 16, .destination = 19, .start = 0},
  };
  for (const BetweenCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(map_cartridge(false));
    GameSimulation& game = rig.game;
    // The stage has to be in place before the entry, which derives destination, start and music
    // from it.
    game.map_vm.write_native_word(rig.address("STAGE"), c.stage);
    Access::enter_planet_map(game, false, 0x0398AB, true);
    EXPECT_EQ(game.flow_state, GameFlowState::kPlanetMap);
    EXPECT_EQ(game.frontend_phase, Phase::kPlanetMapFadingIn);
    EXPECT_EQ(game.destination_planet, c.destination);
    EXPECT_EQ(rig.word("STAGE"), c.stage);
    EXPECT_EQ(rig.word("SHIPXY"), start_place(c.start));
    EXPECT_FALSE(game.ship_arrived);
    // The last argument of the entry comes back here: it says whether a button is needed before
    // the planet is chosen.
    EXPECT_TRUE(game.confirm_before_selection);
    EXPECT_EQ(game.pending_level_map, 0x0398ABU);
    // "NEWMAP" keeps the address in three bytes, lowest first, so it is checked as a byte and then
    // a word: 0xAB and 0x0398 make 0x0398AB.
    EXPECT_EQ(rig.byte("NEWMAP"), 0xAB);
    EXPECT_EQ(game.map_vm.read_native_word(rig.address("NEWMAP") + 1), 0x0398);
    EXPECT_EQ(rig.byte("BGM_MUSIC"), c.music);
    EXPECT_EQ(game.deferred_msu_track, c.track);
  }
}

// With no journey to make, the ship counts as arrived straight away. Whether the map then moves on
// by itself depends only on the confirmation flag.
TEST(PlanetMap, TheFirstStageOfARouteNeedsNoJourneyButStillItsButton) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmation asked for" : "no confirmation");
    GameRig rig(map_cartridge(false));
    GameSimulation& game = rig.game;
    // A leftover path point, so that its clearing by the entry can be seen.
    game.map_vm.write_native_word(rig.address("X1"), 0x1234);
    Access::enter_planet_map(game, false, 0x028000, confirm);
    EXPECT_TRUE(game.ship_arrived);
    EXPECT_EQ(rig.word("X1"), 0);
    game.frontend_phase = Phase::kPlanetMapWaiting;
    // A tick without buttons: with no confirmation asked for it is enough to choose the planet,
    // otherwise the map keeps waiting.
    Access::tick_planet_map(game, {});
    EXPECT_EQ(game.frontend_phase, confirm ? Phase::kPlanetMapWaiting : Phase::kPlanetChosen);
    // Where confirmation was asked for, B now chooses the planet. In the other case the planet is
    // already chosen, and B must not disturb that.
    Access::tick_planet_map(game, map_press(input::kButtonB));
    EXPECT_EQ(game.frontend_phase, Phase::kPlanetChosen);
  }
}

struct ConfirmCase {
  bool ov;
  uint16_t button;
  bool selects;
};

// Retail takes B, Y, Start, A and X as a yes, the OV edition only B, Start and A. Select in retail
// and L in the OV edition leave the map waiting.
TEST(PlanetMap, ConfirmationButtonsBetweenStages) {
  using namespace input;
  const ConfirmCase cases[] = {
      {false, kButtonB, true}, {false, kButtonY, true},    {false, kButtonStart, true},
      {false, kButtonA, true}, {false, kButtonX, true},    {false, kButtonSelect, false},
      {true, kButtonB, true},  {true, kButtonStart, true}, {true, kButtonA, true},
      {true, kButtonY, false}, {true, kButtonX, false},    {true, kButtonL, false},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE((c.ov ? "enhanced edition, button " : "retail, button ") +
                 std::to_string(c.button));
    GameRig rig(map_cartridge(c.ov));
    GameSimulation& game = rig.game;
    // The same entry as in the test above, after which the ship has already arrived, so the button
    // alone decides whether the planet is chosen.
    Access::enter_planet_map(game, false, 0x028000, true);
    game.frontend_phase = Phase::kPlanetMapWaiting;
    Access::tick_planet_map(game, map_press(c.button));
    EXPECT_EQ(game.frontend_phase, c.selects ? Phase::kPlanetChosen : Phase::kPlanetMapWaiting);
  }
}

struct ChoiceCase {
  const char* name;
  bool ov;
  uint8_t from;
  uint16_t button;
  uint8_t to;
};

// The ranges are retail 0 to 2, OV campaign 1 0 to 3 and OV campaign 2 4 to 6, each wrapping
// within itself: Up from 4 goes to 6, not to 3. The cheat's lists are longer; without it these are
// the limits.
TEST(PlanetMap, RouteChoiceStepsWithinTheCampaignsRoutes) {
  using namespace input;
  const ChoiceCase cases[] = {
      {"retail: Up from 0 wraps to 2", false, 0, kButtonUp, 2},
      {"retail: Down from 2 wraps to 0", false, 2, kButtonDown, 0},
      {"retail: Left goes back", false, 1, kButtonLeft, 0},
      {"retail: Select goes back", false, 0, kButtonSelect, 2},
      {"retail: Right goes on", false, 0, kButtonRight, 1},
      {"OV campaign 1: Up from 0 wraps to 3", true, 0, kButtonUp, 3},
      {"OV campaign 1: Down from 3 wraps to 0", true, 3, kButtonDown, 0},
      {"OV campaign 2: Up from 4 wraps to 6", true, 4, kButtonUp, 6},
      {"OV campaign 2: Down from 6 wraps to 4", true, 6, kButtonDown, 4},
      {"OV campaign 2: Down from 4 goes on", true, 4, kButtonDown, 5},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(map_cartridge(c.ov), "PLANETSELECT");
    GameSimulation& game = rig.game;
    // The starting route tells the campaign: 4 and above belong to the second.
    if (c.ov) game.select_planet_campaign(c.from >= 4);
    game.frontend_phase = Phase::kPlanetMapWaiting;
    // Written after the campaign is selected, because switching campaigns sets a route of its own.
    game.map_vm.write_native_byte(rig.address("WHICHROUTE"), c.from);
    Access::tick_planet_map(game, map_press(c.button));
    EXPECT_EQ(rig.byte("WHICHROUTE"), c.to);
    if (c.ov) {
      EXPECT_EQ(rig.byte("ACTUALROUTE"), c.to);
    }
    // Exactly one sound, so a single press is one step.
    EXPECT_THAT(rig.queued_sounds(), ElementsAre(0x11));
    EXPECT_EQ(game.frontend_phase, Phase::kPlanetMapWaiting);
  }
}

// The direction is handled before the confirmation in the same tick. The other way round, route 1
// would start although the player had already moved to route 2.
TEST(PlanetMap, ARouteChangedAndConfirmedInOneTickStartsTheNewRoute) {
  GameRig rig(map_cartridge(false), "PLANETSELECT");
  GameSimulation& game = rig.game;
  game.frontend_phase = Phase::kPlanetMapWaiting;
  // A stage left over from earlier, which the change of route has to set back to 0 before the map
  // is looked up.
  game.map_vm.write_native_word(rig.address("STAGE"), 3);
  Access::tick_planet_map(
      game, map_press(input::kButtonDown | input::kButtonA));  // from planet-map route 1 to 2
  EXPECT_EQ(rig.byte("WHICHROUTE"), 2);
  EXPECT_EQ(rig.word("STAGE"), 0);
  EXPECT_EQ(game.pending_level_map, map_of(2, 0) | 0x8000);
  // The upper two bytes of the pending address: 0x02 is the bank, and 0x82 already includes bit
  // 15.
  EXPECT_EQ(game.map_vm.read_native_word(rig.address("NEWMAP") + 1), 0x0282);
  EXPECT_EQ(game.flow_state, GameFlowState::kPlanetMap);
  EXPECT_EQ(game.frontend_phase, Phase::kPlanetChosen);
  EXPECT_EQ(rig.byte("FLASHSHIP"), 1);
  EXPECT_EQ(rig.byte("BGM_MUSIC"), 0xF1);
  // The order of the sounds shows the order of the work: the step's 0x11 first, then the
  // confirmation's 0x10.
  EXPECT_THAT(rig.queued_sounds(), ElementsAre(0x11, 0x10));
}

TEST(PlanetMap, TheOvEditionSwitchesCampaignWithLAndR) {
  GameRig rig(map_cartridge(true), "PLANETSELECT");
  GameSimulation& game = rig.game;
  clear_routine_log(game);
  game.frontend_phase = Phase::kPlanetMapWaiting;
  // The edition starts on campaign 2, which is where L leads, so this press must leave everything
  // as it is.
  Access::tick_planet_map(game, map_press(input::kButtonL));
  EXPECT_TRUE(game.planet_map2_active) << "L does nothing in campaign 2";
  EXPECT_EQ(game.frontend_phase, Phase::kPlanetMapWaiting);

  // R leads to campaign 1. The switch is a first entry all over again: a route to choose, a new
  // fade-in and the ship's angle of that campaign, 1 instead of 2.
  Access::tick_planet_map(game, map_press(input::kButtonR));
  EXPECT_FALSE(game.planet_map2_active);
  EXPECT_EQ(rig.byte("MAP2"), 0);
  EXPECT_EQ(rig.byte("WHICHROUTE"), 1) << "level route 0";
  EXPECT_EQ(rig.byte("FIRSTDNLD"), 1);
  EXPECT_EQ(rig.byte("ONCEWIPE"), 1);
  EXPECT_EQ(game.flow_state, GameFlowState::kPlanetMapFirstEntry);
  EXPECT_EQ(game.frontend_phase, Phase::kPlanetMapFadingIn);
  EXPECT_EQ(rig.word("SHIPANGLE"), 1);

  clear_routine_log(game);
  // The switch left the map fading in, so the phase is put back to waiting for the next key to be
  // taken.
  game.frontend_phase = Phase::kPlanetMapWaiting;
  Access::tick_planet_map(game, map_press(input::kButtonL));
  EXPECT_TRUE(game.planet_map2_active);
  EXPECT_EQ(rig.byte("WHICHROUTE"), 4);
  // Routines 2 and 3, which set up the first campaign's planets, must not run for the second.
  EXPECT_THAT(logged_calls(game), ElementsAre(T(1), T(4))) << "the second set's own set-up";
}

// There are two ways out of the text: a button once 10 letters are shown, or enough time after the
// text is done. Both lead to the leaving phase, from which the level starts only when its own
// conditions are met.
TEST(PlanetMap, TheBriefingEndsAndTheStageStarts) {
  GameRig rig(map_cartridge(false));
  GameSimulation& game = rig.game;
  Access::enter_planet_map(game, false, 0x028012, true);
  game.frontend_phase = Phase::kBriefingText;
  // One letter short of the limit, so the button is ignored; at 10 the same button works.
  game.briefing_shown_1 = 9;
  Access::tick_planet_map(game, map_press(input::kButtonA));
  EXPECT_EQ(game.frontend_phase, Phase::kBriefingText) << "fewer than 10 letters shown";
  game.briefing_shown_1 = 10;
  Access::tick_planet_map(game, map_press(input::kButtonA));
  EXPECT_EQ(game.frontend_phase, Phase::kBriefingLeaving);
  EXPECT_EQ(game.briefing_exit_countdown, 60);
  EXPECT_THAT(rig.queued_sounds(), ElementsAre(0x13));

  game.frontend_phase = Phase::kBriefingText;
  // No letters shown and no button pressed, so only the 90 ticks can end the text this time.
  game.briefing_shown_1 = 0;
  game.briefing_done_ticks = 90;
  Access::tick_planet_map(game, {});
  EXPECT_EQ(game.frontend_phase, Phase::kBriefingLeaving) << "read long enough";

  // The exit sound waits in the ring; sent, it would start the countdown again.
  game.map_vm.write_native_byte(rig.address("SDGPT3"), rig.byte("SDSPT3"));
  // Countdown and brightness are already at 0, which leaves the frame count as the only thing
  // still holding the level back: 33 frames are too few, 34 are enough.
  game.briefing_exit_countdown = 0;
  game.map_vm.set_display_brightness(0);
  game.phase_frame_count = 33;
  Access::tick_planet_map(game, {});
  EXPECT_EQ(game.flow_state, GameFlowState::kPlanetMap);
  game.phase_frame_count = 34;
  Access::tick_planet_map(game, {});
  EXPECT_EQ(game.flow_state, GameFlowState::kLevel);
  // Starting the level uses up the pending address and ends the route choice, so neither can start
  // a level a second time.
  EXPECT_EQ(game.pending_level_map, 0U);
  EXPECT_FALSE(game.route_active);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
