// The native rules of the front-end screens that run on the cartridge's own frame code (title,
// intro, controls, training, game over): applied after each frame, they count the ticks of a
// screen, react to buttons, start the display fades and move on once a fade has gone dark.
#include <cstdint>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::simulation {
namespace {

using input::kButtonA;
using input::kButtonB;
using input::kButtonDown;
using input::kButtonL;
using input::kButtonR;
using input::kButtonSelect;
using input::kButtonStart;
using input::kButtonUp;
using input::kButtonX;
using input::kButtonY;
using input::TickInput;
using Phase = GameSimulation::FrontendPhase;

constexpr uint16_t kAnyButton = 0xFFF0;  // bits 0-3 carry nothing

constexpr int8_t kFadeOut = -1;
constexpr int8_t kSlowFadeOut = -3;
constexpr int8_t kIntroFadeOut = -2;
constexpr uint8_t kIntroExitBrightness = 11;

constexpr uint8_t kSoundStart = 0x10;
constexpr uint8_t kSoundCursor = 0x11;
constexpr uint8_t kSoundOvStart = 0xAB;
constexpr uint8_t kSoundOvShipButton = 0x33;
constexpr uint8_t kMusicStop = 0xF1;

// Ticks before a screen reacts.
constexpr uint32_t kTitleStartTicks = 40;
// The title runs at three video phases a tick, so 880 ticks are 2640 phases, about 44 seconds at
// 60 Hz.
constexpr uint32_t kTitleTimeoutTicks = 880;
// With cartridge pacing, retail intro ticks alternate between five and six phases, so 30 ticks are
// 165 phases. OV ticks are shorter, four or five phases, so its 45 ticks come to some 190.
constexpr uint32_t kIntroRetailTicks = 30;
constexpr uint32_t kIntroOvTicks = 45;
constexpr uint32_t kTestFlightTicks = 16;
constexpr uint32_t kTrainingTicks = 20;
// Video phases of the game-over screen: Start is ignored up to the first, the screen ends by
// itself after the second.
constexpr uint32_t kGameOverStartPhases = 80;
constexpr uint32_t kGameOverTimeoutPhases = 1279;

constexpr uint8_t kHiddenMenuStopCounting = 10;
constexpr uint8_t kHiddenMenuPage = 3;
constexpr uint16_t kKiroyPointer = 2;
constexpr uint8_t kPaletteFadeRequest = 0x21;
constexpr uint64_t kFrontendRoutineLimit = 5'000'000;

// True as soon as one button of the mask is down; it does not ask for all of them.
bool any(uint16_t buttons, uint16_t mask) {
  return (buttons & mask) != 0;
}

}  // namespace

void GameSimulation::apply_frontend_rules(const TickInput& input, GameTickResult& result) {
  // The state is read once, so a rule that moves to another screen does not also run that screen's
  // rule in the same tick.
  switch (flow_state) {
    case GameFlowState::kTitle:
      result.rom_instructions += title_rules(input);
      break;
    case GameFlowState::kIntro:
      intro_rules(input);
      break;
    case GameFlowState::kControlsTestFlight:
      result.rom_instructions += controls_test_flight_rules(input);
      break;
    case GameFlowState::kControlsMenu:
      controls_menu_rules(input);
      break;
    case GameFlowState::kTraining:
      result.rom_instructions += training_rules(input);
      break;
    case GameFlowState::kGameOver:
      game_over_rules(input);
      break;
    default:
      break;
  }
}

// The phase tells what a running fade leads to: a choice starts the fade and records the phase,
// and later ticks act on it once the screen is dark. The count goes on during the fade.
uint64_t GameSimulation::title_rules(const TickInput& input) {
  const uint32_t ticks = ++flow_frame_count;
  const Phase phase = frontend_phase;

  if (phase == Phase::kTitleStartPressed || phase == Phase::kTitleHiddenCombination) {
    if (!screen_dark()) return 0;
    const bool hidden = phase == Phase::kTitleHiddenCombination;
    // On the retail edition both phases lead to the test flight; the hidden combination makes a
    // difference only on OV.
    if (!ov_rom) {
      map_vm.write_native_byte(contexit_address, 0);
      map_vm.write_native_byte(defaulttrain_address, 0);
      enter_controls(GameFlowState::kControlsTestFlight, 0);
      return 0;
    }
    if (hidden) {
      map_vm.write_native_byte(bg2vofsoverride_address, 0);
      map_vm.write_native_word(kiroy_ptr_address, kKiroyPointer);
      // Only the low 16 bits of the shape's address are kept, as the field is one word.
      map_vm.write_native_word(kiroy_shape_address, static_cast<uint16_t>(zeph_s_address));
    }
    // The background shuffle is not counted in the tick's instructions.
    run_routine(randomizebg_address, kFrontendRoutineLimit, true);
    if (hidden) {
      map_vm.write_native_byte(fadepaltofxpink_address, kPaletteFadeRequest);
      map_vm.write_native_byte(fadepaltopeldra_address, kPaletteFadeRequest);
    }
    enter_ov_pregame_menu(hidden);
    return 0;
  }
  if (phase == Phase::kTitleTimedOut) {
    if (screen_dark()) enter_intro();
    return 0;
  }
  // In any other phase input is ignored, so no second fade can start from here.
  if (phase != Phase::kNormal) return 0;

  // Tested ahead of Start, so a tick that satisfies both takes the hidden way.
  if (hidden_title_combination(input)) {
    map_vm.write_native_byte(stopcounting_address, kHiddenMenuStopCounting);
    map_vm.write_native_byte(menuselected_address, 1);
    map_vm.write_native_byte(credits_address, 1);
    map_vm.write_native_byte(pagenumber_address, kHiddenMenuPage);
    queue_sound_effect(kSoundOvStart);
    map_vm.start_display_fade(kSlowFadeOut);
    frontend_phase = Phase::kTitleHiddenCombination;
    return 0;
  }
  // Over the OV title's own background the cartridge handles Start; only the timeout is native.
  if (!title_background_showing() && ticks >= kTitleStartTicks &&
      any(input.pressed, kButtonStart)) {
    // Start on tick 39 is ignored and on tick 40 accepted.
    queue_sound_effect(ov_rom ? kSoundOvStart : kSoundStart);
    request_music(kMusicStop);
    map_vm.start_display_fade(kSlowFadeOut);
    frontend_phase = Phase::kTitleStartPressed;
  } else if (ticks >= kTitleTimeoutTicks) {
    // Reached only when the Start branch was not taken: an accepted Start on tick 880 still wins
    // over the timeout.
    request_music(kMusicStop);
    map_vm.start_display_fade(kSlowFadeOut);
    frontend_phase = Phase::kTitleTimedOut;
  }
  return 0;
}

void GameSimulation::intro_rules(const TickInput& input) {
  const uint32_t ticks = ++flow_frame_count;
  if (frontend_phase == Phase::kIntroLeaving) {
    if (screen_dark()) enter_title();
    return;
  }
  if (frontend_phase != Phase::kNormal) return;
  if (ticks < (ov_rom ? kIntroOvTicks : kIntroRetailTicks)) return;
  // Held buttons count as well as new presses, so one kept down since before the wait ends the
  // intro as soon as the wait is over.
  if (any(input.held | input.pressed, kAnyButton)) {
    // The fade begins from this level, whatever the brightness was before.
    map_vm.set_display_brightness(kIntroExitBrightness);
    map_vm.start_display_fade(kIntroFadeOut);
    frontend_phase = Phase::kIntroLeaving;
  } else if (map_vm.read_native_byte(exitintro_address) != 0) {
    // A button in the same tick takes precedence over this request. Once the phase has changed,
    // this function only counts ticks.
    phase_frame_count = 0;
    frontend_phase = Phase::kIntroExitRequested;
  }
}

uint64_t GameSimulation::controls_test_flight_rules(const TickInput& input) {
  const uint32_t ticks = ++flow_frame_count;
  uint64_t instructions = 0;
  if (ov_rom) {
    // Ship choice: X with R or L, once per hold of X.
    if (!any(input.held, kButtonX)) {
      // Only letting go of X rearms the latches. Pressing R again while X stays down does nothing,
      // but L has a latch of its own and can still select once.
      map_vm.write_native_word(keyrdown_address, 0);
      map_vm.write_native_word(keyldown_address, 0);
    } else {
      const auto select = [&](uint16_t button, uint32_t latch, uint32_t routine) {
        if (!any(input.held, button) || map_vm.read_native_word(latch) != 0) return;
        instructions += run_routine(routine, kFrontendRoutineLimit, true);
        map_vm.write_native_word(latch, 1);
      };
      select(kButtonR, keyrdown_address, selectnextship_l_address);
      select(kButtonL, keyldown_address, selectprevship_l_address);
    }
    if (any(input.pressed, kButtonB)) queue_sound_effect(kSoundOvShipButton);
  }
  if (any(input.pressed, kButtonSelect)) {
    const uint8_t type = map_vm.read_native_byte(c_type_address);
    // The mask wraps the type within 0 to 3: type 3 gives 4, which becomes 0.
    map_vm.write_native_byte(c_type_address, static_cast<uint8_t>((type + 1) & 3));
    queue_sound_effect(kSoundCursor);
  }
  // Runs after the Select step, so a new type takes effect in the same tick.
  apply_control_type();
  if (ticks >= kTestFlightTicks && any(input.pressed, kButtonStart)) {
    // Puts the menu's cursor on the training flight.
    map_vm.write_native_byte(contexit_address, 0);
    flow_frame_count = 0;
    flow_state = GameFlowState::kControlsMenu;
    set_player_control(false);
    queue_sound_effect(kSoundStart);
  }
  // Follows the possible change of state above, so the tick that opens the menu already draws the
  // menu's sprites.
  update_control_screen_sprites();
  return instructions;
}

void GameSimulation::controls_menu_rules(const TickInput& input) {
  // Both choices wait here for the dark screen, ahead of the cursor code, so the tick that leaves
  // the menu neither moves the cursor nor redraws its sprites.
  if (frontend_phase == Phase::kControlsGameChosen && screen_dark()) {
    start_initial_route();
    return;
  }
  if (frontend_phase == Phase::kControlsTrainingChosen && screen_dark()) {
    enter_training();
    return;
  }

  // The cursor: 0 on the training flight, 1 on the game.
  const bool was_on_game = map_vm.read_native_byte(contexit_address) != 0;
  bool on_game = was_on_game;
  // With several buttons in one tick, Down beats Up and Up beats Select. Down and Up set a fixed
  // position; only Select toggles.
  if (any(input.pressed, kButtonDown)) {
    on_game = true;
  } else if (any(input.pressed, kButtonUp)) {
    on_game = false;
  } else if (any(input.pressed, kButtonSelect)) {
    on_game = !was_on_game;
  }
  // The cursor can still move during the fade, but the destination was fixed in the phase when the
  // choice was confirmed.
  map_vm.write_native_byte(contexit_address, on_game ? 1 : 0);

  if (frontend_phase == Phase::kNormal) {
    // Down with the cursor already on the game changes nothing and stays silent.
    if (on_game != was_on_game) queue_sound_effect(kSoundCursor);
    if (any(input.pressed, kButtonX | kButtonY)) {
      // X or Y goes back to the flight, even if a confirming button is pressed in the same tick.
      // The zeroed count starts that screen's 16-tick wait for Start again.
      flow_frame_count = 0;
      flow_state = GameFlowState::kControlsTestFlight;
      set_player_control(true);
    } else if (any(input.pressed, kButtonB | kButtonA | kButtonStart)) {
      queue_sound_effect(kSoundStart);
      request_music(kMusicStop);
      map_vm.start_display_fade(kFadeOut);
      frontend_phase = on_game ? Phase::kControlsGameChosen : Phase::kControlsTrainingChosen;
      return;  // the confirming tick leaves the sprites as they are
    }
  }
  update_control_screen_sprites();
}

uint64_t GameSimulation::training_rules(const TickInput& input) {
  const uint32_t ticks = ++flow_frame_count;
  if (frontend_phase == Phase::kNormal) {
    // The wait keeps a Start press in the first 19 ticks from ending the flight at once.
    if (ticks >= kTrainingTicks && any(input.pressed, kButtonStart)) {
      request_music(kMusicStop);
      map_vm.start_display_fade(kFadeOut);
      frontend_phase = Phase::kTrainingLeaving;
    }
    return 0;
  }
  if (frontend_phase != Phase::kTrainingLeaving || !screen_dark()) return 0;
  const uint64_t instructions = run_routine(initialise_l_address, kFrontendRoutineLimit, false);
  // Written after the initialise routine has run, so the value stands when the menu opens. The
  // title writes 0 here before its test flight.
  map_vm.write_native_byte(defaulttrain_address, 1);
  enter_controls(GameFlowState::kControlsMenu, 1);
  return instructions;
}

void GameSimulation::game_over_rules(const TickInput& input) {
  ++flow_frame_count;
  if (frontend_phase == Phase::kGameOverLeaving) {
    if (!screen_dark()) return;
    // Cleared before the call, so the continue screen's set-up does not begin in the leaving
    // phase.
    frontend_phase = Phase::kNormal;
    enter_continue_screen();
    return;
  }
  if (frontend_phase != Phase::kNormal) return;
  // This screen is timed in video phases rather than ticks, so its length does not depend on how
  // many phases a tick spans. Start is ignored at phase 80 and accepted from 81; without it the
  // screen ends at 1280, about 21 seconds at 60 Hz.
  const uint32_t phases = phase_frame_count;
  const bool ends = phases > kGameOverTimeoutPhases ||
                    (phases > kGameOverStartPhases && any(input.pressed, kButtonStart));
  if (!ends) return;
  map_vm.start_display_fade(kFadeOut);
  frontend_phase = Phase::kGameOverLeaving;
}

}  // namespace zorvane::simulation
