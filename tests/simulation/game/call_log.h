// Routines that log their calls: each replaced routine appends its number to a list in low work
// RAM and returns, so a test reads back which routines ran and in what order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "tests/support/game_cartridge.h"

// Kept apart from routine_log.h, whose helpers share these names.
namespace zorvane::simulation::game_test::call_log {

// $1E00: the count (a word), then one number per call.
inline constexpr uint32_t kCallCount = 0x7E1E00;
inline constexpr uint32_t kCallList = 0x7E1E02;

// The logging body of a routine numbered `number` (entered with 8-bit A, 16-bit X and Y); the
// routine keeps A and X. `before_return` runs after the logging.
inline std::string logging_code(uint8_t number, const std::string& before_return = "") {
  return "PHA\nPHX\nLDX $1E00\nLDA #" + std::to_string(number) +
         "\nSTA $1E02,X\nINC $1E00\nPLX\nPLA\n" + before_return;
}

// Replaces `name` with a routine that logs `number` and returns (RTS when `near`).
inline void log_calls(testing::GameCartridge& cartridge, const std::string& name, uint8_t number,
                      bool near = false, const std::string& before_return = "") {
  cartridge.replace(name, logging_code(number, before_return) + (near ? "RTS" : "RTL"));
}

inline std::vector<uint8_t> logged_calls(const GameSimulation& game) {
  std::vector<uint8_t> calls(game.map_vm.read_native_byte(kCallCount));
  for (size_t i = 0; i < calls.size(); ++i) {
    calls[i] = game.map_vm.read_native_byte(kCallList + static_cast<uint32_t>(i));
  }
  return calls;
}

inline void clear_logged_calls(GameSimulation& game) {
  game.map_vm.write_native_word(kCallCount, 0);
}

}  // namespace zorvane::simulation::game_test::call_log
