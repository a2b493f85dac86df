// The front end's timers that run on video phases: fades in and out, the continue screen's
// character, the controls screen's black start, the intro's exit, the planet map's fade-in, the
// zoom onto the chosen planet and the briefing text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/simulation/game/traced_game.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Phase = GameSimulation::FrontendPhase;

// Puts a retail game straight into one front-end phase and calls present_frame() a counted number
// of times with no logic tick in between, so the timers of the video phases are all that moves.
// Many tests stop just before and just after a change, which pins it to one exact phase. A typical
// phase counts up or starts a fade, hands over to the next one and leaves the phase count at 0.
// Variables are often set to some other value first, so that the expected one has to be written.
struct PhaseRig {
  explicit PhaseRig(GameFlowState flow, Phase phase, const TracedGame::Customise& customise = {})
      : traced(false, customise) {
    game().flow_state = flow;
    game().frontend_phase = phase;
  }
  GameSimulation& game() { return traced.rig.game; }
  void present(int phases) {
    for (int i = 0; i < phases; ++i) game().present_frame();
  }
  TracedGame traced;
};

TEST(VideoPhase, ControlsScreenStaysBlackForNinetyPhasesThenFadesIn) {
  PhaseRig rig(GameFlowState::kControlsMenu, Phase::kControlsBlack);
  // Starts fully lit, so the 0 after 89 phases shows that the phase itself holds the screen black.
  rig.game().map_vm.set_display_brightness(15);
  rig.present(89);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kControlsBlack);
  EXPECT_EQ(rig.game().map_vm.brightness(), 0);
  // The 90th phase does the changeover: it leaves the black, clears the count and starts a fade-in
  // at step 2.
  rig.present(1);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kNormal);
  EXPECT_EQ(rig.game().phase_frame_count, 0U);
  EXPECT_EQ(rig.game().map_vm.fade_step(), 2);
}

TEST(VideoPhase, FadeInPhaseEndsOnceTheScreenIsLit) {
  PhaseRig rig(GameFlowState::kContinueScreen, Phase::kContinueFadingIn);
  rig.game().map_vm.set_display_brightness(0);
  rig.present(1);
  EXPECT_EQ(rig.game().map_vm.fade_step(), 1) << "the first phase starts the fade-in";
  int phases = 1;
  // The limit of 40 ends the loop if the phase never does; the checks below then fail and the test
  // does not hang.
  while (rig.game().frontend_phase == Phase::kContinueFadingIn && phases < 40) {
    rig.present(1);
    ++phases;
  }
  EXPECT_EQ(rig.game().frontend_phase, Phase::kNormal);
  EXPECT_EQ(rig.game().map_vm.brightness(), 15);
  EXPECT_EQ(rig.game().phase_frame_count, 0U);
}

TEST(VideoPhase, LeavingPhasesStartAFadeOutOnTheirFirstPhase) {
  // All three run under the continue screen's flow state, the menu's phase included, so it is the
  // phase and not the flow state that starts the fade.
  for (const Phase phase :
       {Phase::kOvMenuStartChosen, Phase::kContinueFadingOut, Phase::kContinueGivenUp}) {
    SCOPED_TRACE(static_cast<int>(phase));
    PhaseRig rig(GameFlowState::kContinueScreen, phase);
    rig.game().map_vm.set_display_brightness(15);
    rig.present(1);
    EXPECT_EQ(rig.game().map_vm.fade_step(), -1);
    EXPECT_EQ(rig.game().phase_frame_count, 1U);
  }
}

TEST(VideoPhase, ContinueCharacterAnimatesThenTheScreenFadesOut) {
  PhaseRig rig(GameFlowState::kContinueScreen, Phase::kContinueChosen);
  // One short of 32. The first phase counts up to 32 and stays; only the one after it moves on to
  // the fade.
  rig.traced.rig.set_byte("KIROY_FRAME", 31);
  rig.present(1);
  EXPECT_EQ(rig.traced.rig.byte("KIROY_FRAME"), 32);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kContinueChosen);
  rig.present(1);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kContinueFadingOut);
}

TEST(VideoPhase, IntroExitFadesOutTwoPhasesLater) {
  PhaseRig rig(GameFlowState::kIntro, Phase::kIntroExitRequested);
  rig.present(1);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kIntroExitRequested);
  rig.present(1);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kIntroLeaving);
  // The fade goes by 2 a phase, and the 11 below lies two such steps under the full level of 15.
  EXPECT_EQ(rig.game().map_vm.fade_step(), -2);
  EXPECT_EQ(rig.game().map_vm.brightness(), 11);
}

TEST(VideoPhase, IntroKeepsTheScreenBlackThenFadesIn) {
  PhaseRig rig(GameFlowState::kIntro, Phase::kNormal);
  // Two phases of black: the first blanks the lit screen, and the second brings the count to 0 and
  // starts the fade-in.
  rig.game().intro_black_frames = 2;
  rig.game().map_vm.set_display_brightness(15);
  rig.present(1);
  EXPECT_EQ(rig.game().map_vm.brightness(), 0);
  rig.present(1);
  EXPECT_EQ(rig.game().intro_black_frames, 0);
  EXPECT_EQ(rig.game().map_vm.fade_step(), 2);
}

TEST(VideoPhase, GameOverCountsItsPhasesUpTo1280) {
  PhaseRig rig(GameFlowState::kGameOver, Phase::kNormal);
  rig.game().phase_frame_count = 1278;
  // 1278 + 3 would be 1281, so the third phase shows that the count stops at its limit.
  rig.present(3);
  EXPECT_EQ(rig.game().phase_frame_count, 1280U);
}

TEST(VideoPhase, PlanetMapFadesInOverEightPhases) {
  PhaseRig rig(GameFlowState::kPlanetMap, Phase::kPlanetMapFadingIn);
  std::vector<int> brightness;
  for (int i = 0; i < 8; ++i) {
    rig.present(1);
    brightness.push_back(rig.game().map_vm.brightness());
  }
  // Phase n ends at brightness 2n - 1: 1 after the first, 15 after the eighth, which also hands
  // over to the waiting phase.
  EXPECT_THAT(brightness, ElementsAreArray({1, 3, 5, 7, 9, 11, 13, 15}));
  EXPECT_EQ(rig.game().frontend_phase, Phase::kPlanetMapWaiting);
  EXPECT_EQ(rig.game().phase_frame_count, 0U);
}

TEST(VideoPhase, PlanetMapCountersRunOnlyOnThePlanetMap) {
  PhaseRig rig(GameFlowState::kPlanetMapFirstEntry, Phase::kPlanetMapWaiting);
  std::vector<int> animation;
  std::vector<int> blink;
  for (int i = 0; i < 7; ++i) {
    rig.present(1);
    animation.push_back(rig.game().present_phase_counter);
    blink.push_back(rig.game().route_blink_counter);
  }
  // The counters wrap separately, one after 3 phases and the other after 6, so seven phases leave
  // both at 1.
  EXPECT_THAT(animation, ElementsAreArray({1, 2, 0, 1, 2, 0, 1}));
  EXPECT_THAT(blink, ElementsAreArray({1, 2, 3, 4, 5, 0, 1}));
  rig.game().flow_state = GameFlowState::kLevel;
  rig.present(1);
  // Outside the map the counter is set back to 0; had it merely stopped, it would still show 1.
  EXPECT_EQ(rig.game().present_phase_counter, 0);
}

TEST(VideoPhase, ChosenPlanetFlashesThenStandsAlone) {
  PhaseRig rig(GameFlowState::kPlanetMap, Phase::kPlanetChosen);
  // The flash takes 83 phases, so 82 is the last count at which it is still running.
  rig.present(82);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kPlanetChosen);
  rig.present(1);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kPlanetDrawnAlone);
  // A scroll of (9, 9) makes the 0 checked below a result of the phases that follow.
  rig.game().map_vm.bridge().set_bg1_scroll(9, 9);
  rig.present(32);
  EXPECT_EQ(rig.game().frontend_phase, Phase::kPlanetScrolling);
  const TaviPpuState& ppu = rig.game().map_vm.bridge().ppu_state();
  EXPECT_EQ(ppu.cgram[0], 0);
  EXPECT_EQ(ppu.bg1_hofs, 0);
  EXPECT_EQ(ppu.main_screen_layers, 1);
}

// Planet 1 at x = 100, y = 60 on the map: the scroll moves 1/32 of the way per phase.
TEST(VideoPhase, ZoomScrollsTowardsThePlanetThenStartsItsMusic) {
  for (const bool variant : {false, true}) {
    SCOPED_TRACE(variant ? "alternative briefing" : "briefing");
    PhaseRig rig(
        GameFlowState::kPlanetMap, Phase::kPlanetScrolling,
        [variant](testing::GameCartridge& cartridge) {
          // The pair 100, 60 lies at offset 6, where the position of planet 1 is read.
          cartridge.data("PLANETPOS", std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 100, 60});
          // The 0x80 in the third byte is all that differs between the two runs, and it selects
          // the alternative briefing and its music.
          cartridge.data("PLANETSPRS", std::vector<uint8_t>{0, 0, uint8_t(variant ? 0x80 : 0), 0});
        });
    GameSimulation& game = rig.game();
    rig.traced.rig.set_byte("CURRENTPLANET", 1);
    rig.present(16);
    // This refers to the live state, so the checks after the second half read the new scroll
    // through it.
    const TaviPpuState& ppu = game.map_vm.bridge().ppu_state();
    // After 16 of the 32 phases the scroll is half way, at (-6, -14). The full way is never seen,
    // because the last phase overwrites it.
    EXPECT_EQ(ppu.bg1_hofs, -6);
    EXPECT_EQ(ppu.bg1_vofs, -14);
    rig.present(16);
    // The scroll's last phase loads the briefing screen, which sets the scroll to (0, -40).
    EXPECT_EQ(ppu.bg1_hofs, 0);
    EXPECT_EQ(ppu.bg1_vofs, -40);
    EXPECT_EQ(game.frontend_phase, Phase::kPlanetZooming);
    // The zoom starts at radius 15 with 40 steps to count, the same values the first two rows of
    // the next test begin with.
    EXPECT_EQ(rig.traced.rig.word("M_RADIUS"), 15);
    EXPECT_EQ(game.planet_zoom_countdown, 40);
    EXPECT_EQ(game.briefing_variant, variant);
    EXPECT_EQ(rig.traced.rig.byte("BGM_MUSIC"), variant ? 11 : 13);
    EXPECT_EQ(rig.traced.rig.byte("BGMCNT"), 0);
  }
}

struct ZoomCase {
  bool variant;
  uint16_t start_radius;
  uint8_t countdown;
  uint16_t radius;  // when the countdown ends
  int phases;       // phases until the briefing begins
  uint8_t fade;     // the briefing's fade level by then
};

// The countdown looks at the radius before it grows. From 15 the ordinary planet counts at 15, 17
// and so on up to 93, which is 40 counts in 79 phases, and ends at 94. From 121 it counts at 121
// and 123 and then in three phases in a row at the full size of 125, so 5 counts take 7 phases.
TEST(VideoPhase, PlanetGrowsUntilTheZoomCountdownEnds) {
  // The alternative planet counts down every phase and fades in over the last five; the
  // ordinary one counts down on every second phase (odd radius) and fades over the last twenty
  // steps, up to the top level 30.
  // At full size every phase counts. The briefing begins in the countdown's last phase, whose
  // typing step then fades one level more.
  const ZoomCase cases[] = {
      {.variant = true, .start_radius = 15, .countdown = 40, .radius = 55, .phases = 40, .fade = 6},
      {.variant = false,
       .start_radius = 15,
       .countdown = 40,
       .radius = 94,
       .phases = 79,
       .fade = 30},
      {.variant = false,
       .start_radius = 121,
       .countdown = 5,
       .radius = 125,
       .phases = 7,
       .fade = 8}};
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.start_radius);
    SCOPED_TRACE(c.variant ? "alternative" : "ordinary");
    PhaseRig rig(GameFlowState::kPlanetMap, Phase::kPlanetZooming);
    GameSimulation& game = rig.game();
    game.briefing_variant = c.variant;
    game.planet_zoom_countdown = c.countdown;
    rig.traced.rig.set_word("M_RADIUS", c.start_radius);
    int phases = 0;
    while (game.frontend_phase == Phase::kPlanetZooming && phases < 400) {
      rig.present(1);
      ++phases;
    }
    EXPECT_EQ(phases, c.phases);
    EXPECT_EQ(game.frontend_phase, Phase::kBriefingText);
    EXPECT_EQ(rig.traced.rig.word("M_RADIUS"), c.radius);
    EXPECT_EQ(rig.traced.rig.word("M_LZPOS"), static_cast<uint16_t>(10 * c.phases));
    // The position moves by 10 a phase in z and by -10 in x. The cast gives the wrapped word:
    // after 40 phases, -400 reads as 65136.
    EXPECT_EQ(rig.traced.rig.word("M_LXPOS"), static_cast<uint16_t>(-10 * c.phases));
    // In the first row the 6 is five fading phases and the typing step; in the last row the 8 is
    // seven phases and that same step.
    EXPECT_EQ(game.briefing_fade_level, c.fade);
  }
}

// The second text block types first, one letter every third phase, each with a click unless
// the letter is silent.
TEST(VideoPhase, BriefingTextTypesAfterItsDelay) {
  PhaseRig rig(GameFlowState::kPlanetMap, Phase::kBriefingText,
               [](testing::GameCartridge& cartridge) {
                 cartridge.data("BRIEFING_TEXT_1", std::vector<uint8_t>{1, 2, 3});
                 cartridge.data("BRIEFING_TEXT_2", std::vector<uint8_t>{1, 0x27, 2});
               });
  GameSimulation& game = rig.game();
  game.briefing_active = true;
  game.briefing_text_1 = rig.traced.rig.address("BRIEFING_TEXT_1");
  game.briefing_length_1 = 1;
  game.briefing_text_2 = rig.traced.rig.address("BRIEFING_TEXT_2");
  // Each length is shorter than its data, because the byte after the last letter shown also
  // matters when the click is decided.
  game.briefing_length_2 = 2;
  // These phases only run the delay and bring the fade to its top level. The letters of block 2
  // follow at phases 63 and 66, and the one of block 1 at phase 69.
  rig.present(60);
  EXPECT_EQ(game.briefing_delay, 60);
  EXPECT_EQ(game.briefing_fade_level, 30);
  EXPECT_EQ(game.briefing_shown_2, 0);
  rig.present(3);
  EXPECT_EQ(game.briefing_shown_2, 1);
  rig.present(6);
  EXPECT_EQ(game.briefing_shown_2, 2);
  EXPECT_EQ(game.briefing_shown_1, 1);
  rig.present(2);
  // Both blocks are complete at phase 69, and the phases presented since then are counted here.
  EXPECT_EQ(game.briefing_done_ticks, 2);
  // Clicks for the letters after which no silent letter follows: the first letter of block 2
  // stands before $27.
  EXPECT_EQ(rig.traced.rig.byte("SDSPT3"), 2);
}

TEST(VideoPhase, BriefingExitCountdownRunsOnPhases) {
  PhaseRig rig(GameFlowState::kPlanetMap, Phase::kBriefingLeaving);
  GameSimulation& game = rig.game();
  game.briefing_exit_countdown = 2;
  rig.present(1);
  EXPECT_EQ(game.briefing_exit_countdown, 1);
  // While this flag is set the countdown stands still, although phases are still presented.
  game.runtime_options_toggled = true;
  rig.present(1);
  EXPECT_EQ(game.briefing_exit_countdown, 1);
  game.runtime_options_toggled = false;
  // Three phases for a count of 1: it stops at 0 and does not wrap.
  rig.present(3);
  EXPECT_EQ(game.briefing_exit_countdown, 0);
  // Lit again at this point, so the black at the end has to come from the phases that follow.
  game.map_vm.set_display_brightness(15);
  rig.present(28);
  EXPECT_EQ(game.map_vm.brightness(), 15);
  // 1 + 1 + 3 + 28 + 1 = 34, so the phase in which the countdown was held is part of the total.
  rig.present(1);
  EXPECT_EQ(game.map_vm.brightness(), 0) << "black after 34 phases";
}

}  // namespace
}  // namespace zorvane::simulation::game_test
