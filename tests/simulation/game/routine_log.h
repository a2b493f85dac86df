// Stub routines that log their calls in low work RAM, for tests of the order in which the
// simulation calls the cartridge's routines:
//
//   testing::GameCartridge cartridge = testing::GameCartridge::retail();
//   log_calls(cartridge, "SETBLACK_L", 3);   // logs 3, then runs the routine it replaced
//   GameRig rig(cartridge, "LEVEL1_1");
//   clear_routine_log(rig.game);
//   rig.game.tick({});
//   EXPECT_THAT(logged_calls(rig.game), ElementsAre(Call{3, true}, ...));
//
// Each entry also tells whether the console serviced its video-memory transfers during the call:
// the stub posts a transfer request that the service clears before the next instruction.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "tests/simulation/game/game_rig.h"
#include "tests/support/game_cartridge.h"

namespace zorvane::simulation::game_test {

// A word count at $1E00, routine numbers from $1E02, the transfer flags from $1E80 (up to 126).
inline constexpr uint32_t kRoutineLogCount = 0x7E1E00;
inline constexpr uint32_t kRoutineLogNumbers = 0x7E1E02;
inline constexpr uint32_t kRoutineLogTransfers = 0x7E1E80;
inline constexpr uint8_t kUnhandledTransferRequest = 0x63;

struct LoggedCall {
  uint8_t routine = 0;
  bool transfers = false;
  bool operator==(const LoggedCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LoggedCall& call) {
  return out << "{" << int{call.routine} << (call.transfers ? ", transfers}" : "}");
}

// The logging part of a stub; any register widths on entry, all registers kept. The immediates
// are those of 8-bit A, the mode the stub works in.
inline std::string logging_code(uint8_t number) {
  const std::string request = std::to_string(kUnhandledTransferRequest);
  return "PHP\nREP #$30\nPHA\nPHX\nSEP #$20\nLDA #" + request +
         "\nSTA $0000\nNOP\nLDX $1E00\nLDA #" + std::to_string(number) +
         "\nSTA $1E02,X\nLDA $0000\nEOR #" + request +
         "\nSTA $1E80,X\nSTZ $0000\nINX\nSTX $1E00\nREP #$30\nPLX\nPLA\nPLP\n";
}

// `name` logs `number`, then runs on into the routine it replaces.
inline void log_calls(testing::GameCartridge& cartridge, const std::string& name, uint8_t number) {
  const uint32_t original = cartridge.address_of(name);
  cartridge.replace(name, logging_code(number) + "JMP " + long_address(original));
}

// A logging routine under a new name, for code that must stay where it is: the test points the
// old place at it with a long jump (from RAM with jump_from_ram).
inline void add_logging_routine(testing::GameCartridge& cartridge, const std::string& name,
                                uint8_t number) {
  cartridge.replace(name, logging_code(number) + "RTL");
}

inline std::array<uint8_t, 4> long_jump(uint32_t target) {
  return {0x5C, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8),
          static_cast<uint8_t>(target >> 16)};
}

inline void jump_from_ram(GameSimulation& game, uint32_t ram, uint32_t target) {
  const std::array<uint8_t, 4> jump = long_jump(target);
  for (uint32_t i = 0; i < jump.size(); ++i) game.map_vm.write_native_byte(ram + i, jump[i]);
}

// `name` logs `number` and returns, staying at its address (a routine the bindings want in bank
// $00, for one); it needs the four bytes of a long jump there.
inline void log_calls_in_place(testing::GameCartridge& cartridge, const std::string& name,
                               uint8_t number) {
  add_logging_routine(cartridge, "LOG_" + name, number);
  cartridge.kit().bytes(cartridge.address_of(name), long_jump(cartridge.address_of("LOG_" + name)));
}

inline void clear_routine_log(GameSimulation& game) {
  game.map_vm.write_native_word(kRoutineLogCount, 0);
}

inline std::vector<LoggedCall> logged_calls(const GameSimulation& game) {
  std::vector<LoggedCall> calls(game.map_vm.read_native_word(kRoutineLogCount));
  for (uint32_t i = 0; i < calls.size(); ++i) {
    calls[i].routine = game.map_vm.read_native_byte(kRoutineLogNumbers + i);
    // The service turned the request into 0, which the EOR turns back into the request code.
    calls[i].transfers = game.map_vm.read_native_byte(kRoutineLogTransfers + i) != 0;
  }
  return calls;
}

}  // namespace zorvane::simulation::game_test
