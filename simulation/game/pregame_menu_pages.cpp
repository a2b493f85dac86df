// The pre-game menu's pages with rows of their own: options, cheats, stereoscopic 3D and game
// updates. The rows the driver acts on itself (renderer back-end, full screen, remapping, the
// editors, the update check) change nothing here.
#include <algorithm>
#include <iterator>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/pregame_menu_rules.h"

namespace zorvane::simulation::pregame_menu {
namespace {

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

RowOutcome open(GameSimulation& game, PregamePage page, uint8_t row) {
  game.pregame_page = page;
  game.pregame_row = row;
  return RowOutcome::kSound;
}

void step_volume(uint8_t& volume, bool backwards) {
  if (backwards) {
    volume = volume < kVolumeStep ? 0 : static_cast<uint8_t>(volume - kVolumeStep);
  } else {
    volume = static_cast<uint8_t>(std::min<int>(volume, 90) + kVolumeStep);
  }
}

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
    next = backwards ? kReticleFar : kReticleFirstNear;
  } else if (backwards) {
    next = depth <= kReticleStep ? 0 : depth - kReticleStep;
  } else if (depth == kReticleFar) {
    next = 0;
  } else {
    next = std::min<uint32_t>(depth + uint32_t{kReticleStep}, kReticleFar);
  }
  if (next != 0 && next < kReticleMin) next = kReticleMin;
  return static_cast<uint16_t>(next);
}

}  // namespace

RowOutcome change_options_row(GameSimulation& game, const MenuKeys& keys) {
  const uint8_t row = game.pregame_row;
  if (keys.any(input::kButtonB) || (row == 11 && keys.activate())) {
    return open(game, PregamePage::kMain, 14);
  }
  if (row == 17) {
    return keys.activate() ? open(game, PregamePage::kGameUpdates, 0) : RowOutcome::kNone;
  }
  if (!keys.change()) return RowOutcome::kNone;
  const bool back = keys.backwards();
  switch (row) {
    case 9:
      return open(game, PregamePage::kStereoscopic, 0);
    case 0:
      return open(game, PregamePage::kCheats, 0);
    case 12:
      game.set_language(cycle(game.language, kLanguages, back));
      break;
    case 1:
      toggle(game.show_fps);
      break;
    case 2: {
      const auto colour = static_cast<unsigned>(game.crosshair_colour);
      game.crosshair_colour = static_cast<CrosshairColour>(
          cycle(colour >= kCrosshairColours ? 0U : colour, kCrosshairColours, back));
      break;
    }
    case 4:
      toggle(game.on_screen_controls);
      break;
    case 5:
      toggle(game.swap_face_buttons);
      break;
    case 6:
      step_volume(game.music_volume, back);
      break;
    case 7:
      step_volume(game.sfx_volume, back);
      break;
    default:
      return RowOutcome::kNone;  // 3, 8, 13-16: the driver's rows
  }
  return RowOutcome::kSound;
}

RowOutcome change_cheats_row(GameSimulation& game, const MenuKeys& keys) {
  const uint8_t row = game.pregame_row;
  if (keys.any(input::kButtonB) || (row == 6 && keys.change())) {
    return open(game, PregamePage::kOptions, 0);
  }
  if (!keys.change()) return RowOutcome::kNone;
  const bool back = keys.backwards();
  switch (row) {
    case 0:
      game.set_god_mode(!game.god_mode);
      break;
    case 1:
      step_level_select(game, back);
      break;
    case 2:
      game.default_laser = cycle(game.default_laser, kLasers, back);
      game.apply_default_laser = true;
      break;
    case 3:
      toggle(game.infinite_bombs);
      break;
    case 4:
      toggle(game.infinite_boost);
      break;
    case 5:
      toggle(game.infinite_lives);
      break;
    case 7:
      toggle(game.planet_select_cheat);
      if (!game.planet_select_cheat) game.planet_cheat_active = false;
      break;
    default:
      return RowOutcome::kNone;
  }
  return RowOutcome::kSound;
}

RowOutcome change_stereo_row(GameSimulation& game, const MenuKeys& keys) {
  const uint8_t row = game.pregame_row;
  if (keys.any(input::kButtonB) || (row == 5 && keys.change())) {
    return open(game, PregamePage::kOptions, 9);
  }
  if (!keys.change()) return RowOutcome::kNone;
  const bool back = keys.backwards();
  switch (row) {
    case 0:
      game.stereo_output = cycle(game.stereo_output, kStereoOutputs, back);
      break;
    case 1:
      game.stereo_separation = static_cast<uint16_t>(
          std::clamp(game.stereo_separation + (back ? -1 : 1), kSeparationMin, kSeparationMax));
      break;
    case 2:
      game.stereo_convergence = static_cast<uint16_t>(
          std::clamp(game.stereo_convergence + (back ? -kConvergenceStep : kConvergenceStep),
                     kConvergenceMin, kConvergenceMax));
      break;
    case 3:
      game.stereo_reticle_depth = step_reticle_depth(game.stereo_reticle_depth, back);
      break;
    case 4:
      game.stereo_separation = 16;
      game.stereo_convergence = 1024;
      game.stereo_reticle_depth = 0;
      break;
    case 6:
      break;  // the stereo display platform: only the sound
    default:
      return RowOutcome::kNone;
  }
  return RowOutcome::kSound;
}

RowOutcome change_updates_row(GameSimulation& game, const MenuKeys& keys) {
  if (keys.any(input::kButtonB) || (game.pregame_row == 3 && keys.activate())) {
    return open(game, PregamePage::kOptions, 17);
  }
  return RowOutcome::kNone;  // the update check's rows are the driver's
}

}  // namespace zorvane::simulation::pregame_menu
