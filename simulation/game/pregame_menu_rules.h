// The row rules of the native pre-game menu's pages (pregame_menu_rows.cpp for the pages that
// share one space of row ids, pregame_menu_pages.cpp for the others). Each rule looks at the
// selected row and the keys of the tick and says what happened.
#pragma once

#include <cstdint>

#include "simulation/game/pregame_menu_keys.h"

namespace zorvane::simulation {

class GameSimulation;

namespace pregame_menu {

enum class RowOutcome : uint8_t {
  kNone,    // the row did not react
  kSound,   // changed; the change sound plays
  kSilent,  // changed without a sound
  kStart,   // START GAME or RESUME
};

inline constexpr uint8_t kChangeSound = 0x11;

// The rule of the page the menu shows: Start on the main page, then its rows (pages 2, 3 and 5
// try their shared rows before the main ones).
RowOutcome change_row(GameSimulation& game, const MenuKeys& keys);
// Pages 2, 3 and 5: the enhancement rows only they show.
RowOutcome change_shared_row(GameSimulation& game, const MenuKeys& keys);
// Pages 0, 2, 3 and 5: the rows of the main page and those the option pages borrow from it.
RowOutcome change_main_row(GameSimulation& game, const MenuKeys& keys);
// Pages 1, 4, 6 and 7, each with its own BACK.
RowOutcome change_options_row(GameSimulation& game, const MenuKeys& keys);
RowOutcome change_cheats_row(GameSimulation& game, const MenuKeys& keys);
RowOutcome change_stereo_row(GameSimulation& game, const MenuKeys& keys);
RowOutcome change_updates_row(GameSimulation& game, const MenuKeys& keys);

// value +1 or -1 (backwards) modulo `count`.
template <typename Value>
Value cycle(Value value, unsigned count, bool backwards) {
  const unsigned raw = static_cast<unsigned>(value);
  return static_cast<Value>((raw + (backwards ? count - 1 : 1U)) % count);
}

inline void toggle(bool& value) {
  value = !value;
}

}  // namespace pregame_menu
}  // namespace zorvane::simulation
