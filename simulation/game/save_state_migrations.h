// What a restored state written by an older build goes through before it is checked and used:
// effect ids that older states kept in the model and world slots move to the slots that
// replaced them, and pre-game menu rows follow the rows that moved between pages.
#pragma once

#include "simulation/game/game_save_fields.h"

namespace zorvane::simulation {

class GameSimulation;

// `first_missing` is the first trailing unit the state did not hold. A state without the
// manipulation unit kept distortions in the model slot, one without the material unit kept
// materials there, and one without the special-effects triple kept its world distortion and the
// special effects in the model and world slots; each moved id leaves 0 behind.
void move_effects_from_older_fields(GameSimulation& game, TrailingUnit first_missing);

// Rows added to the pages since: the stereoscopic page gained a row at 3, the cheats page a row
// at 5 (with the trailing block itself).
void move_rows_of_older_menus(GameSimulation& game, bool trailing_block, bool stereo_fields);

// Rows renumbered on the global-enhancements page and rows that moved there from the 3D page.
void move_rows_to_current_pages(GameSimulation& game);

}  // namespace zorvane::simulation
