// One 60 Hz video phase: the console's per-frame raster work and fade step, the music pack's
// deferred start and fade, and the front end's timers that run on video frames rather than on
// logic ticks (fades in and out, the continue screen's character, the controls screen's black
// start, the planet map's fade-in, the zoom onto the chosen planet and the briefing text).
#include <algorithm>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

using Phase = GameSimulation::FrontendPhase;

constexpr uint8_t kMostPhases = 255;
// The game-over counter stops at 1280, one past this value.
constexpr uint32_t kGameOverLongestWait = 1279;
constexpr uint8_t kContinueCharacterFrames = 31;
constexpr uint64_t kSpriteTableBytes = 544;
constexpr uint32_t kMainScreenLayers = 0x212C;
constexpr uint32_t kControlsBlackPhases = 90;
constexpr uint32_t kPlanetFadeInPhases = 8;
constexpr uint8_t kRouteBlinkPhases = 6;

constexpr uint32_t kPlanetFlashPhases = 83;
constexpr uint32_t kPlanetAlonePhases = 32;
constexpr uint32_t kPlanetScrollPhases = 32;
constexpr uint32_t kBriefingLeavePhases = 34;
constexpr int kScreenCentreX = 112;
constexpr int kScreenCentreY = 88;
constexpr uint16_t kPlanetStartRadius = 15;
constexpr uint8_t kPlanetZoomSteps = 40;
constexpr uint16_t kPlanetVariantRadius = 57;
constexpr uint16_t kPlanetRadius = 125;
constexpr uint8_t kBriefingFadeTop = 30;
constexpr uint8_t kBriefingDelay = 60;
constexpr uint8_t kTypingCadence = 3;
constexpr uint8_t kSilentCharacter = 0x27;
constexpr uint8_t kTypingSound = 0x89;

constexpr uint8_t kVariantMusic = 11;
constexpr uint8_t kBriefingMusic = 13;
constexpr uint16_t kBriefingMsuTrack = 8;

// Stops at 255 instead of wrapping, so a long run of phases can't look like a short one.
void count_phase(uint8_t& counter) {
  if (counter < kMostPhases) ++counter;
}

}  // namespace

// Order matters: the display's fade step comes first, so the timers judge the brightness of this
// phase, and a fade they start takes its first step in the next one. The exit countdown stands
// before the options check and therefore runs on while the options freeze the rest.
void GameSimulation::present_frame() {
  if (!runtime_options_toggled && briefing_exit_countdown != 0) --briefing_exit_countdown;
  if (runtime_options_running) {
    // The options over the game freeze the console and its fades; only the phases count.
    count_phase(video_phases_presented);
    return;
  }
  map_vm.tick_video_phase();
  start_deferred_msu_track();
  advance_msu_fade();
  count_phase(video_phases_presented);
  advance_phase_timers();
  advance_planet_map_phase();
  advance_planet_briefing();
  type_briefing_text();
}

void GameSimulation::start_deferred_msu_track() {
  if (ov_rom || !deferred_msu_track) return;
  // A delay of 1 starts the track in this same call, as does a delay of 0; a delay of 5 starts it
  // on the fifth call.
  if (deferred_msu_delay != 0) --deferred_msu_delay;
  if (deferred_msu_delay != 0) return;
  const uint16_t track = *deferred_msu_track;
  // The request is dropped before the routine is looked up, so a cartridge without one doesn't
  // keep it pending.
  deferred_msu_track.reset();
  if (msuplay_l_address == 0) return;
  run_routine(msuplay_l_address, 5'000'000, true, deferred_msu_repeat ? 3 : 1, track);
}

void GameSimulation::advance_phase_timers() {
  // The first chain of branches tests this copy, so a phase set inside it is acted on in the next
  // video phase. The later checks read the member afresh.
  const Phase phase = frontend_phase;
  uint32_t& k = phase_frame_count;
  if (flow_state == GameFlowState::kGameOver && phase == Phase::kNormal) {
    if (k <= kGameOverLongestWait) ++k;
  } else if (phase == Phase::kContinueFadingIn || phase == Phase::kOvMenuFadingIn) {
    // The first pass only starts the fade. The brightness is tested from the second pass on, and
    // the counter goes back to 0 for the next phase's use.
    if (k++ == 0) {
      map_vm.start_display_fade(1);
    } else if (screen_lit()) {
      k = 0;
      frontend_phase = Phase::kNormal;
    }
  } else if (phase == Phase::kContinueChosen) {
    const uint8_t frame = ram_byte(kiroy_frame_address);
    set_ram_byte(kiroy_frame_address, static_cast<uint8_t>(frame + 1));
    // The old sprites are cleared before the character is drawn with the new frame number, and the
    // table is uploaded last, once it is complete.
    run_routine(clearsprites_l_address, 2'000'000, true);
    run_routine(kiro_sprites_l_address, 2'000'000, true);
    map_vm.bridge().upload_oam(spriteblk_address, kSpriteTableBytes);
    // This tests the frame number from before the increment: starting from 0, the phase ends on
    // the pass that read 32, the 33rd.
    if (frame > kContinueCharacterFrames) {
      k = 0;
      frontend_phase = Phase::kContinueFadingOut;
    }
  } else if (phase == Phase::kOvMenuStartChosen || phase == Phase::kContinueFadingOut ||
             phase == Phase::kContinueGivenUp) {
    if (k++ == 0) map_vm.start_display_fade(-1);
  }

  // The counter is advanced last in the condition, so it stays untouched in other states and
  // phases.
  if (flow_state == GameFlowState::kIntro && frontend_phase == Phase::kIntroExitRequested &&
      ++k == 2) {
    k = 0;
    map_vm.set_display_brightness(11);
    map_vm.start_display_fade(-2);
    frontend_phase = Phase::kIntroLeaving;
  }
  if (flow_state == GameFlowState::kIntro && intro_black_frames != 0) {
    // With 3 frames left, two phases are held black and the third starts the fade in.
    if (--intro_black_frames != 0) {
      map_vm.set_display_brightness(0);
    } else {
      map_vm.start_display_fade(2);
    }
  }
  if (frontend_phase == Phase::kControlsBlack) {
    // Holds black for 89 phases; the 90th starts the fade.
    if (++k < kControlsBlackPhases) {
      map_vm.set_display_brightness(0);
    } else {
      k = 0;
      frontend_phase = Phase::kNormal;
      map_vm.start_display_fade(2);
    }
  }
}

void GameSimulation::advance_planet_map_phase() {
  const bool planet_map =
      flow_state == GameFlowState::kPlanetMapFirstEntry || flow_state == GameFlowState::kPlanetMap;
  bool step = false;
  if (planet_map) {
    // The planets turn on every third video phase.
    if (++present_phase_counter == 3) {
      present_phase_counter = 0;
      step = true;
    }
  } else {
    present_phase_counter = 0;
  }
  // Called in every flow state; outside the planet map the step is always false.
  animate_planet_frame(step);
  if (!planet_map) return;

  const Phase phase = frontend_phase;
  const bool route_choice =
      flow_state == GameFlowState::kPlanetMapFirstEntry && phase == Phase::kPlanetMapWaiting;
  // The blink counter stands still while the cheat is active or no route is being chosen, because
  // the conditions before it fail first.
  if (route_choice && !planet_cheat_active && ++route_blink_counter >= kRouteBlinkPhases) {
    route_blink_counter = 0;
    set_planet_route_lines(!route_lines_drawn, true);
  }
  // The range test relies on the order in which the phases are declared: one inserted between
  // these two would update the ship sprite as well.
  if (route_choice || (phase >= Phase::kPlanetMapFadingIn && phase <= Phase::kPlanetDrawnAlone)) {
    update_planet_ship_sprite();
    map_vm.bridge().upload_oam(spriteblk_address, kSpriteTableBytes);
  }
  if (phase == Phase::kPlanetMapFadingIn) {
    uint32_t& k = phase_frame_count;
    // Brightness goes 1, 3, 5 and so on; the eighth phase, with k at 7, reaches 15 and ends the
    // fade.
    map_vm.set_display_brightness(static_cast<uint8_t>(std::min<uint32_t>(2 * k + 1, 15)));
    if (++k == kPlanetFadeInPhases) {
      frontend_phase = Phase::kPlanetMapWaiting;
      k = 0;
    }
  }
}

// The zoom from the planet map onto the chosen planet, then the growing planet.
void GameSimulation::advance_planet_briefing() {
  const Phase phase = frontend_phase;
  // Returning before the increment matters, because the map's fade-in uses the same counter.
  if (flow_state != GameFlowState::kPlanetMap || phase == Phase::kPlanetMapFadingIn ||
      phase == Phase::kPlanetMapWaiting) {
    return;
  }
  // Already advanced when the cases read it: a phase entered with 0 sees 1 on its first pass.
  uint32_t& k = ++phase_frame_count;
  Wdc65816& console = map_vm.bridge();
  switch (phase) {
    case Phase::kPlanetChosen:
      if (k >= kPlanetFlashPhases) {
        frontend_phase = Phase::kPlanetDrawnAlone;
        k = 0;
      }
      break;
    case Phase::kPlanetDrawnAlone:
      if (k >= kPlanetAlonePhases) {
        const uint16_t black = 0;
        console.write_cgram(0, std::span(&black, 1));
        // Leaves BG1 as the only layer on the main screen, which hides the sprites too.
        set_ram_byte(kMainScreenLayers, 1);
        console.set_bg1_scroll(0, 0);
        draw_selected_planet(false, false);
        frontend_phase = Phase::kPlanetScrolling;
        k = 0;
      }
      break;
    case Phase::kPlanetScrolling: {
      const uint8_t planet = ram_byte(currentplanet_address);
      const uint32_t position = planetpos_address + 4U * planet;
      const int dx = ram_byte(position + 2) - kScreenCentreX;
      const int dy = ram_byte(position + 3) - kScreenCentreY;
      const auto t = static_cast<int>(std::min(k, kPlanetScrollPhases));
      // The cartridge scrolled by 16-bit products divided towards zero.
      const auto scroll = [t](int d) {
        // An offset of 88 gives 44 at half time and the full 88 at the end. Division rounds -5 *
        // 16 / 32 to -2, where a right shift would give -3. The products stay between -3584 and
        // 4576, so the 16-bit cast loses nothing.
        return static_cast<int16_t>(static_cast<int16_t>(d * t) /
                                    static_cast<int>(kPlanetScrollPhases));
      };
      console.set_bg1_scroll(scroll(dx), scroll(dy));
      if (k >= kPlanetScrollPhases) {
        prepare_planet_briefing_graphics();
        set_ram_word(m_radius_address, kPlanetStartRadius);
        const uint16_t header = ram_word(planetsprs_address + 2U * planet);
        // Has to be known before the music requests and the zoom, which depend on it: the variant
        // asks for MSU track 7, the ordinary planet for 8.
        briefing_variant = (header & 0x80) != 0;
        planet_zoom_countdown = kPlanetZoomSteps;
        request_music(briefing_variant ? kVariantMusic : kBriefingMusic);
        request_msu_music(static_cast<uint16_t>(kBriefingMsuTrack - (briefing_variant ? 1 : 0)),
                          false);
        frontend_phase = Phase::kPlanetZooming;
        k = 0;
      }
      break;
    }
    case Phase::kPlanetZooming: {
      const uint16_t radius = ram_word(m_radius_address);
      const uint16_t top = briefing_variant ? kPlanetVariantRadius : kPlanetRadius;
      set_ram_word(m_radius_address, std::min<uint16_t>(static_cast<uint16_t>(radius + 1), top));
      set_ram_word(m_lxpos_address, static_cast<uint16_t>(ram_word(m_lxpos_address) - 10));
      set_ram_word(m_lzpos_address, static_cast<uint16_t>(ram_word(m_lzpos_address) + 10));
      // The variant fades only in its last five phases, with the countdown at 5 to 1;
      // type_briefing_text() raises the level the rest of the way to 30.
      const bool fading =
          briefing_variant ? planet_zoom_countdown < 6 : planet_zoom_countdown <= 20;
      if (fading && briefing_fade_level < kBriefingFadeTop) ++briefing_fade_level;
      // The ordinary planet grows two steps per countdown step until it is full size.
      const bool count = briefing_variant || (radius & 1) != 0 || radius >= kPlanetRadius;
      if (count && planet_zoom_countdown != 0) --planet_zoom_countdown;
      if (planet_zoom_countdown == 0) {
        begin_planet_briefing();
        frontend_phase = Phase::kBriefingText;
        k = 0;
      }
      break;
    }
    case Phase::kBriefingLeaving:
      // Repeated on each later pass, so the screen stays black for as long as this phase lasts.
      if (k >= kBriefingLeavePhases) map_vm.set_display_brightness(0);
      break;
    default:
      break;
  }
}

// The briefing's two text blocks appear letter by letter, the second block first.
void GameSimulation::type_briefing_text() {
  if (flow_state != GameFlowState::kPlanetMap || !briefing_active ||
      frontend_phase != Phase::kBriefingText) {
    return;
  }
  if (briefing_fade_level < kBriefingFadeTop) ++briefing_fade_level;
  // With both counters starting at 0, 60 phases pass without a letter, and the first one appears
  // on the 63rd; after that one follows every third phase.
  if (briefing_delay < kBriefingDelay) {
    ++briefing_delay;
    return;
  }
  const bool second_open = briefing_shown_2 < briefing_length_2;
  const bool first_open = briefing_shown_1 < briefing_length_1;
  if (!second_open && !first_open) {
    // Starts counting once both blocks are fully shown and stops at the top instead of wrapping to
    // 0.
    if (briefing_done_ticks != UINT16_MAX) ++briefing_done_ticks;
    return;
  }
  if (++briefing_type_step < kTypingCadence) return;
  briefing_type_step = 0;
  if (second_open) {
    queue_typing_sound(briefing_text_2, ++briefing_shown_2);
  } else {
    queue_typing_sound(briefing_text_1, ++briefing_shown_1);
  }
}

// The count includes the letter just revealed, so the first letter tests the byte at text + 1. A
// text address of 0 stays silent.
void GameSimulation::queue_typing_sound(uint32_t text, uint8_t count) {
  if (text == 0 || count == 0) return;
  if (ram_byte(text + count) != kSilentCharacter) queue_sound_effect(kTypingSound);
}

}  // namespace zorvane::simulation
