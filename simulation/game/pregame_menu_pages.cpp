// The pre-game menu's pages with rows of their own: options, cheats, stereoscopic 3D and game
// updates. The rows the driver acts on itself (renderer back-end, full screen, remapping, the
// editors, the update check) change nothing here.
#include <algorithm>
#include <iterator>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/pregame_menu_order.h"
#include "simulation/game/pregame_menu_rules.h"

namespace zorvane::simulation::pregame_menu {
namespace {

// Must agree with the limit in set_language, which turns larger values into 0.
constexpr unsigned kLanguages = 6;
constexpr unsigned kCrosshairColours = 8;
constexpr unsigned kLasers = 3;
constexpr unsigned kStereoOutputs = 10;
constexpr int kVolumeStep = 10;
constexpr int kSeparationMin = 1;
constexpr int kSeparationMax = 512;
constexpr int kConvergenceStep = 64;
constexpr int kConvergenceMin = 16;
constexpr int kConvergenceMax = 65535;
constexpr uint16_t kReticleStep = 128;
constexpr uint16_t kReticleFirstNear = 2048;
constexpr uint16_t kReticleFar = 65535;
constexpr uint16_t kReticleMin = 16;  // the nearest depth other than off (0)

// Page and row are set together because a row id means something only on its own page: 0 is a
// different row on each of them. Nothing checks that the row belongs to the page, so the caller
// must pair them rightly.
template <typename Row>
RowOutcome open(GameSimulation& game, PregamePage page, Row row) {
  game.pregame_page = page;
  game.pregame_row = row_id(row);
  return RowOutcome::kSound;
}

// Stays within 0 to 100 without wrapping round: 5 goes down to 0, and 95 goes up to 100 because it
// is first cut to 90.
void step_volume(uint8_t& volume, bool backwards) {
  if (backwards) {
    volume = volume < kVolumeStep ? 0 : static_cast<uint8_t>(volume - kVolumeStep);
  } else {
    volume = static_cast<uint8_t>(std::min<int>(volume, 90) + kVolumeStep);
  }
}

// Steps through the list rather than the number, since the ids have gaps. A selection that is not
// listed counts as off, the first entry, which is always there.
void step_level_select(GameSimulation& game, bool backwards) {
  const std::vector<uint8_t> levels = game.selectable_levels();
  const auto found = std::find(levels.begin(), levels.end(), game.selected_level);
  const size_t place =
      found == levels.end() ? 0 : static_cast<size_t>(std::distance(levels.begin(), found));
  game.selected_level = levels[cycle(place, static_cast<unsigned>(levels.size()), backwards)];
}

// 0 is off; from there Right jumps to a middle depth and Left to the farthest.
uint16_t step_reticle_depth(uint16_t depth, bool backwards) {
  uint32_t next = 0;
  if (depth == 0) {
    // Left from off gives 65535, Right gives 2048.
    next = backwards ? kReticleFar : kReticleFirstNear;
  } else if (backwards) {
    // Testing before subtracting keeps the unsigned value from wrapping; 128 or less becomes off.
    next = depth <= kReticleStep ? 0 : depth - kReticleStep;
  } else if (depth == kReticleFar) {
    // Right from the farthest depth comes round to off, so the steps form a ring.
    next = 0;
  } else {
    // Added in 32 bits so that the limit works: 65500 gives 65628, cut to 65535, where 16 bits
    // would wrap to 92.
    next = std::min<uint32_t>(depth + uint32_t{kReticleStep}, kReticleFar);
  }
  // A small remainder is lifted to the nearest depth: 130 less 128 is 2, which becomes 16. Off
  // stays 0.
  if (next != 0 && next < kReticleMin) next = kReticleMin;
  return static_cast<uint16_t>(next);
}

}  // namespace

RowOutcome change_options_row(GameSimulation& game, const MenuKeys& keys) {
  const auto row = static_cast<OptionsRow>(game.pregame_row);
  // B leaves from any row, so it is tested before the row rules. The cursor returns to OPTIONS on
  // the main page.
  if (keys.any(input::kButtonB) || (row == OptionsRow::kBack && keys.activate())) {
    return open(game, PregamePage::kMain, MenuRow::kOptions);
  }
  // Handled ahead of the general test because Left and Right count as a change but must not open
  // this page.
  if (row == OptionsRow::kCheckForUpdates) {
    return keys.activate() ? open(game, PregamePage::kGameUpdates, UpdatesRow::kCheckNow)
                           : RowOutcome::kNone;
  }
  if (!keys.change()) return RowOutcome::kNone;
  const bool back = keys.backwards();
  switch (row) {
    case OptionsRow::kStereoscopic:
      // This page and the cheats also open with Left or Right, as only change() has been asked
      // for.
      return open(game, PregamePage::kStereoscopic, StereoRow::kOutput);
    case OptionsRow::kCheats:
      return open(game, PregamePage::kCheats, CheatsRow::kGodMode);
    case OptionsRow::kLanguage:
      // Goes through set_language so that the title logo and the control screen's palette follow
      // the new value.
      game.set_language(cycle(game.language, kLanguages, back));
      break;
    case OptionsRow::kOnScreenFps:
      toggle(game.show_fps);
      break;
    case OptionsRow::kCrosshairColour: {
      const auto colour = static_cast<unsigned>(game.crosshair_colour);
      // A colour outside the range counts as the first before it is stepped.
      game.crosshair_colour = static_cast<CrosshairColour>(
          cycle(colour >= kCrosshairColours ? 0U : colour, kCrosshairColours, back));
      break;
    }
    case OptionsRow::kOnScreenButtons:
      toggle(game.on_screen_controls);
      break;
    case OptionsRow::kSwapFaceButtons:
      toggle(game.swap_face_buttons);
      break;
    case OptionsRow::kMusicVolume:
      step_volume(game.music_volume, back);
      break;
    case OptionsRow::kSfxVolume:
      step_volume(game.sfx_volume, back);
      break;
    default:
      // Left or Right on BACK ends here as well; kNone keeps the sound from playing.
      return RowOutcome::kNone;  // the driver's rows
  }
  return RowOutcome::kSound;
}

RowOutcome change_cheats_row(GameSimulation& game, const MenuKeys& keys) {
  const auto row = static_cast<CheatsRow>(game.pregame_row);
  // BACK answers to change() here, so Left and Right leave the page too, unlike on the options
  // page.
  if (keys.any(input::kButtonB) || (row == CheatsRow::kBack && keys.change())) {
    return open(game, PregamePage::kOptions, OptionsRow::kCheats);
  }
  if (!keys.change()) return RowOutcome::kNone;
  const bool back = keys.backwards();
  switch (row) {
    case CheatsRow::kGodMode:
      game.set_god_mode(!game.god_mode);
      break;
    case CheatsRow::kLevelSelect:
      step_level_select(game, back);
      break;
    case CheatsRow::kDefaultLaser:
      game.default_laser = cycle(game.default_laser, kLasers, back);
      // Raised on each step, including the one that comes back to laser 0.
      game.apply_default_laser = true;
      break;
    case CheatsRow::kInfiniteBombs:
      toggle(game.infinite_bombs);
      break;
    case CheatsRow::kInfiniteBoost:
      toggle(game.infinite_boost);
      break;
    case CheatsRow::kInfiniteLives:
      toggle(game.infinite_lives);
      break;
    case CheatsRow::kPlanetSelectCheat:
      toggle(game.planet_select_cheat);
      // Switching the cheat off also ends one in progress; switching it on does not start it.
      if (!game.planet_select_cheat) game.planet_cheat_active = false;
      break;
    default:
      return RowOutcome::kNone;
  }
  return RowOutcome::kSound;
}

RowOutcome change_stereo_row(GameSimulation& game, const MenuKeys& keys) {
  const auto row = static_cast<StereoRow>(game.pregame_row);
  if (keys.any(input::kButtonB) || (row == StereoRow::kBack && keys.change())) {
    return open(game, PregamePage::kOptions, OptionsRow::kStereoscopic);
  }
  if (!keys.change()) return RowOutcome::kNone;
  const bool back = keys.backwards();
  switch (row) {
    case StereoRow::kOutput:
      game.stereo_output = cycle(game.stereo_output, kStereoOutputs, back);
      break;
    case StereoRow::kSeparation:
      // The sum is an int and is clamped before it is narrowed, so Left at 1 stays at 1 and Right
      // at 512 stays at 512.
      game.stereo_separation = static_cast<uint16_t>(
          std::clamp(game.stereo_separation + (back ? -1 : 1), kSeparationMin, kSeparationMax));
      break;
    case StereoRow::kConvergence:
      // The lower limit is not a multiple of the step: 64 goes down to 16, and from there Right
      // gives 80, not 64.
      game.stereo_convergence = static_cast<uint16_t>(
          std::clamp(game.stereo_convergence + (back ? -kConvergenceStep : kConvergenceStep),
                     kConvergenceMin, kConvergenceMax));
      break;
    case StereoRow::kReticleDepth:
      game.stereo_reticle_depth = step_reticle_depth(game.stereo_reticle_depth, back);
      break;
    case StereoRow::kResetDepth:
      // Any of the change keys resets the three depth values; the chosen output is kept.
      game.stereo_separation = 16;
      game.stereo_convergence = 1024;
      game.stereo_reticle_depth = 0;
      break;
    case StereoRow::kStereoDisplay:
      break;  // the stereo display platform: only the sound
    default:
      return RowOutcome::kNone;
  }
  return RowOutcome::kSound;
}

// Only the way out is handled: B from any row, Select or A on BACK. The cursor returns to the
// options row that opened the page.
RowOutcome change_updates_row(GameSimulation& game, const MenuKeys& keys) {
  if (keys.any(input::kButtonB) ||
      (on_row(game.pregame_row, UpdatesRow::kBack) && keys.activate())) {
    return open(game, PregamePage::kOptions, OptionsRow::kCheckForUpdates);
  }
  return RowOutcome::kNone;  // the update check's rows are the driver's
}

}  // namespace zorvane::simulation::pregame_menu
