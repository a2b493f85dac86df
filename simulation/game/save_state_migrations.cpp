/*
 * Rewrites fields of a restored game in place: effect ids change slots and the stored menu
 * position follows its row. The effect moves are gated by the first unit the state lacked and the
 * two row shifts by flags, while the table moves look only at the stored page and row. Nothing
 * here throws or checks a range; a value that matches no rule stays as it was.
 */
#include "simulation/game/save_state_migrations.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "catalogue/effect_catalogue.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

struct RowMove {
  uint8_t from;
  uint8_t to;
};

// The global-enhancements page's renumbered rows.
constexpr std::array<RowMove, 4> kRenumberedEnhancementRows = {{
    {.from = 51, .to = 52},
    {.from = 58, .to = 59},
    {.from = 64, .to = 48},
    {.from = 75, .to = 74},
}};

// The 3D page's rows that now live on the global-enhancements page.
constexpr std::array<RowMove, 6> kRowsMovedFrom3dPage = {{
    {.from = 10, .to = 10},
    {.from = 26, .to = 29},
    {.from = 27, .to = 27},
    {.from = 28, .to = 28},
    {.from = 29, .to = 29},
    {.from = 32, .to = 32},
}};

constexpr uint8_t kStereoRowAdded = 3;
constexpr uint8_t kCheatRowAdded = 5;

// True when the state lacks `unit`. Equality counts, because the first missing unit is itself
// absent.
bool before(TrailingUnit missing, TrailingUnit unit) {
  return missing <= unit;
}

// Moves `id` into `slot` when `belongs` accepts it, leaving 0 behind; false when it stays.
template <typename Belongs>
bool move_effect(uint8_t& id, uint8_t& slot, Belongs belongs) {
  // A refused id leaves `slot` untouched, so whatever the slot already held survives.
  if (!belongs(id)) return false;
  slot = id;
  id = 0;
  return true;
}

// Null means that the row kept its number. The result points into the caller's table, which must
// outlive it.
const RowMove* find_row(std::span<const RowMove> moves, uint8_t row) {
  const auto found = std::find_if(moves.begin(), moves.end(),
                                  [row](const RowMove& move) { return move.from == row; });
  return found == moves.end() ? nullptr : &*found;
}

}  // namespace

void move_effects_from_older_fields(GameSimulation& game, TrailingUnit first_missing) {
  if (before(first_missing, TrailingUnit::kManipulation) &&
      move_effect(game.model_effect, game.manipulation_effect, render::is_distortion_effect)) {
    // The intensity follows only a distortion that really moved; otherwise the manipulation slot
    // keeps its own.
    game.manipulation_intensity = game.model_effect_intensity;
  }
  if (before(first_missing, TrailingUnit::kMaterial)) {
    move_effect(game.model_effect, game.material_effect, render::is_material_effect);
  }
  if (before(first_missing, TrailingUnit::kExtraEffects)) {
    std::array<uint8_t, 3>& extra = game.extra_effects;
    move_effect(game.world_effect, extra[0], render::is_distortion_effect);
    move_effect(game.model_effect, extra[1], render::is_special_effect);
    // The world slot holds one id: if it went to extra[0] as a distortion, this test already sees
    // 0.
    move_effect(game.world_effect, extra[2], render::is_special_effect);
  }
}

void move_rows_of_older_menus(GameSimulation& game, bool trailing_block, bool stereo_fields) {
  if (!stereo_fields && game.pregame_page == PregamePage::kStereoscopic &&
      game.pregame_row >= kStereoRowAdded) {
    // Rows from 3 up shift by one, so 3 becomes 4 while 2 stays. A second call would shift them
    // again, so this runs once per state.
    ++game.pregame_row;
  }
  if (!trailing_block && game.pregame_page == PregamePage::kCheats &&
      game.pregame_row == kCheatRowAdded) {
    game.pregame_row = kCheatRowAdded + 1;
  }
}

void move_rows_to_current_pages(GameSimulation& game) {
  if (game.pregame_page == PregamePage::kGlobalEnhancements) {
    // No target row is also a source row on this page, so repeating the move changes nothing.
    if (const RowMove* move = find_row(kRenumberedEnhancementRows, game.pregame_row)) {
      game.pregame_row = move->to;
    }
  } else if (game.pregame_page == PregamePage::kThreeDOptions) {
    if (const RowMove* move = find_row(kRowsMovedFrom3dPage, game.pregame_row)) {
      game.pregame_page = PregamePage::kGlobalEnhancements;
      game.pregame_row = move->to;
    }
  }
}

}  // namespace zorvane::simulation
