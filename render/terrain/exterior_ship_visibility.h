// Leaves the exterior cruiser out of the frame while the player flies inside it: recognised
// from the strategy routines the player object and the cruiser objects run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "assets/symbol_map.h"
#include "diagnostics/environment.h"

namespace zorvane::render {

// Read once: the hidden objects' lines of a scripted test run.
inline diagnostics::EnvironmentSwitch kTraceExteriorShips{"ZORVANE_TRACE_EXTERIOR_SHIPS"};

class ExteriorShipVisibility {
 public:
  static constexpr std::array<std::string_view, 7> kPlayerStrategies{
      "PLAYERINTUNNEL_STRAT", "PLAYERINTUNNEL_ISTRAT", "PLAYERTOCSLOW_ISTRAT",
      "PLAYERWASHENT_STRAT",  "PLAYERWASHENT_ISTRAT",  "PLAYERINCORE_STRAT",
      "PLAYERINCORE_ISTRAT"};
  static constexpr std::array<std::string_view, 5> kCruiserStrategies{
      "CRUISER1_STRAT", "CRUISER1_ISTRAT", "CRUISER1F_ISTRAT", "CRUISER1FALL_STRAT",
      "CRUISER1FALL_ISTRAT"};

  // Stores the first address of each name found; a missing name leaves its slot as it was.
  template <size_t N>
  static void load(const assets::SymbolMap& symbols, std::array<uint32_t, N>& addresses,
                   const std::array<std::string_view, N>& names) {
    for (size_t i = 0; i < N; ++i) {
      const std::vector<uint32_t>& found = symbols.find(std::string(names[i]));
      if (!found.empty()) addresses[i] = found.front();
    }
  }

  // The player list, then the cruiser list, at the start of a run.
  void load_symbols(const assets::SymbolMap& symbols) {
    load(symbols, player, kPlayerStrategies);
    load(symbols, cruiser, kCruiserStrategies);
  }

  // Whether an object running `object_strategy` is hidden: the player's slot is active and is
  // not the drawn object, the player runs an inside strategy and the object a cruiser strategy.
  bool hides(bool player_active, bool drawing_player, uint32_t player_strategy,
             uint32_t object_strategy) const;

  // "exterior-ship: hidden slot=<slot> strategy=<decimal address>", written as one line to
  // standard error during a scripted test run with ZORVANE_TRACE_EXTERIOR_SHIPS on.
  static std::string hidden_line(uint32_t slot, uint32_t strategy);
  static void report_hidden(uint32_t slot, uint32_t strategy);

  std::array<uint32_t, 7> player{};
  std::array<uint32_t, 5> cruiser{};
};

}  // namespace zorvane::render
