/*
 * Decides whether one object is left out of the frame by comparing strategy addresses with the two
 * lists that load_symbols fills, and formats the trace line for it. The test only reads the lists
 * and writes nothing, so reporting a hidden object is a separate call.
 */
#include "render/terrain/exterior_ship_visibility.h"

#include <algorithm>

#include "diagnostics/trace.h"

namespace zorvane::render {

namespace {

template <size_t N>
bool listed(const std::array<uint32_t, N>& addresses, uint32_t strategy) {
  // A strategy of 0 never matches, so unresolved slots (0) stay inert.
  return strategy != 0 &&
         std::find(addresses.begin(), addresses.end(), strategy) != addresses.end();
}

}  // namespace

bool ExteriorShipVisibility::hides(bool player_active, bool drawing_player,
                                   uint32_t player_strategy, uint32_t object_strategy) const {
  // Until symbols are loaded both lists hold only zeros, so nothing is hidden.
  return player_active && !drawing_player && listed(player, player_strategy) &&
         listed(cruiser, object_strategy);
}

std::string ExteriorShipVisibility::hidden_line(uint32_t slot, uint32_t strategy) {
  return "exterior-ship: hidden slot=" + std::to_string(slot) +
         " strategy=" + std::to_string(strategy);
}

void ExteriorShipVisibility::report_hidden(uint32_t slot, uint32_t strategy) {
  if (!diagnostics::test_run() || !kTraceExteriorShips.on()) return;
  diagnostics::write_line(hidden_line(slot, strategy));
}

}  // namespace zorvane::render
