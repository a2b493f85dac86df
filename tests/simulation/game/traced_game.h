// A level game whose frame routines log their calls (routine_log.h), by these numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/simulation/game/game_rig.h"
#include "tests/simulation/game/routine_log.h"

namespace zorvane::simulation::game_test {

// Turns a cartridge into one that records which of its routines a tick called, and boots a game on
// it. The order matters: the caller's replacements go in first, then logging is put around the
// named routines, then the rig boots, and last the jump in RAM is set and the log emptied. Tests
// then tick the game and compare calls() with lists of routine numbers.
struct Traced {
  const char* name;
  uint8_t number;
};

// Tests spell these numbers out in their expected logs, so a number has to stay unique across all
// the tables here and keep its routine.
inline constexpr Traced kFrameRoutines[] = {
    {"SETBLACK_L", 1},          {"DO_CIRCLE_EXPLOSION_L", 2},
    {"CALCBGSCROLL_L", 3},      {"CALCBG2VOFFSETS_L", 4},
    {"DMABG2VOFFSETS_L", 5},    {"DO_HPOSITIONS_L", 6},
    {"DMAHPOS_L", 7},           {"INIT_STRATS_L", 8},
    {"UPDATE_OBJECTS_L", 9},    {"DOSOUNDS_L", 10},
    {"PALGOTO_L", 11},          {"FADEPALTO_L", 12},
    {"DO_SPRITES_L", 13},       {"DO_WINDOW_WIPE_L", 14},
    {"FRIENDS_MESSAGES_L", 15}, {"GENERATE_COLLIST_L", 16}};
inline constexpr uint8_t kInitStratsRam = 17;  // runs from RAM: reached through a jump to a stub
inline constexpr Traced kOvFrameRoutines[] = {
    {"FRIENDS_MESSAGES2_L", 18}, {"CESTIMER_L", 19},      {"STRATDEBUG_L", 20}, {"SETSHIP", 21},
    {"DO_BGM_RESET", 22},        {"DO_BGM_GENERIC_L", 23}};
inline constexpr Traced kOtherRoutines[] = {{"INITIALISE_L", 24}, {"MSUPLAY_L", 26}};
inline constexpr Traced kOvLowRoutine = {"RANDOMIZEBG", 25};  // looked up as a bank-$00 name

constexpr LoggedCall T(uint8_t routine) {
  return {routine, true};
}
constexpr LoggedCall N(uint8_t routine) {
  return {routine, false};
}

struct TracedGame {
  using Customise = std::function<void(testing::GameCartridge&)>;

  // `customise` replaces routines before the logging wraps them; `start` is the start map.
  explicit TracedGame(bool ov, const Customise& customise = {},
                      const std::string& start = "LEVEL1_1")
      : rig(cartridge(ov, customise), start) {
    // Done after the boot, because the jump sits in the game's RAM and not in the cartridge.
    jump_from_ram(rig.game, rig.address("INIT_STRATS_RAM_L"), rig.address("LOG_INIT_STRATS_RAM"));
    // Drops whatever the boot logged, so calls() starts out empty.
    clear_routine_log(rig.game);
  }

  // Static because it runs in the initialiser of `rig`, before the object has a member to use.
  static testing::GameCartridge cartridge(bool ov, const Customise& customise) {
    testing::GameCartridge built =
        ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    // Calling an empty std::function throws, so the default argument has to be tested for first.
    if (customise) customise(built);
    const auto log = [&built](const Traced& routine) {
      // Both kinds of cartridge go through the same tables, and a name that one of them lacks is
      // passed over.
      if (built.has(routine.name)) log_calls(built, routine.name, routine.number);
    };
    for (const Traced& routine : kFrameRoutines) log(routine);
    for (const Traced& routine : kOvFrameRoutines) log(routine);
    for (const Traced& routine : kOtherRoutines) log(routine);
    if (ov) log_calls_in_place(built, kOvLowRoutine.name, kOvLowRoutine.number);
    add_logging_routine(built, "LOG_INIT_STRATS_RAM", kInitStratsRam);
    return built;
  }

  uint8_t byte(const std::string& name) const { return rig.byte(name); }
  uint16_t word(const std::string& name) const { return rig.word(name); }
  void set_byte(const std::string& name, uint8_t value) {
    rig.game.map_vm.write_native_byte(rig.address(name), value);
  }
  void set_word(const std::string& name, uint16_t value) {
    rig.game.map_vm.write_native_word(rig.address(name), value);
  }
  std::vector<LoggedCall> calls() const { return logged_calls(rig.game); }

  GameRig rig;
};

}  // namespace zorvane::simulation::game_test
