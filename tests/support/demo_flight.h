// Flies a map of the demo cartridge in a booted simulation, one frame at a time: the part of
// the game's logic tick that moves the cartridge's objects (the pad into the cartridge's
// variables, its object update and map script, the strategies, the particles), plus the level
// restart after a lost ship. It stands in for the simulation's own tick (tests/support/
// demo_game.h) where a test needs what the tick does not run yet: any map started directly,
// the front-end screens' frames, the restart, and a level's state saved and restored.
#pragma once

#include <cstdint>
#include <string>

#include "assets/symbol_map.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::testing {

// Joypad words (bits of the console's pad).
inline constexpr uint16_t kPadB = 0x8000;
inline constexpr uint16_t kPadStart = 0x1000;
inline constexpr uint16_t kPadUp = 0x0800;
inline constexpr uint16_t kPadDown = 0x0400;
inline constexpr uint16_t kPadLeft = 0x0200;
inline constexpr uint16_t kPadRight = 0x0100;
inline constexpr uint16_t kPadA = 0x0080;

class DemoFlight {
 public:
  explicit DemoFlight(simulation::GameSimulation& game) : game_(game) {}

  uint32_t address(const std::string& name) const { return game_.symbols->find(name).front(); }
  uint8_t byte(const std::string& name) const {
    return game_.map_vm.read_native_byte(address(name));
  }
  uint16_t word(const std::string& name) const {
    return game_.map_vm.read_native_word(address(name));
  }
  void set_byte(const std::string& name, uint8_t value) {
    game_.map_vm.write_native_byte(address(name), value);
  }

  // Starts a map the way the runtime does: the map's address in MAPPTR and MAPBANK, the
  // cartridge's map start-up, the script taken over and the player found again.
  void start_map(const std::string& name) {
    const uint32_t map = address(name);
    game_.map_vm.write_native_word(address("MAPPTR"), static_cast<uint16_t>(map & 0x7FFF));
    game_.map_vm.write_native_byte(address("MAPBANK"), static_cast<uint8_t>(map >> 16));
    call("INITGAME_L", 50'000'000);
    game_.map_vm.restore_map_state_from_native();
    refresh_player();
  }

  // One frame with the pad held as given; returns the instructions it took.
  uint64_t frame(uint16_t held) {
    const uint16_t pressed = held & ~held_;
    held_ = held;
    game_.map_vm.write_native_byte(address("CONT0L"), byte("CONT0"));
    game_.map_vm.write_native_byte(address("CONTL0L"), byte("CONTL0"));
    game_.map_vm.write_native_byte(address("CONT0"), static_cast<uint8_t>(held >> 8));
    game_.map_vm.write_native_byte(address("CONTL0"), static_cast<uint8_t>(held));
    game_.map_vm.write_native_word(address("TRIG0"), pressed);
    game_.map_vm.write_native_word(address("JOY1L"), held);
    uint64_t instructions = call("UPDATE_OBJECTS_L", 10'000'000);
    game_.map_vm.restore_map_state_from_native();
    refresh_player();
    instructions += game_.scheduler.begin_tick();
    instructions += game_.scheduler.tick_all().instructions;
    game_.particles.tick(game_.pool, word("M_PARTICLESON") != 0);
    if ((byte("BGFLAGS") & 1) != 0) {
      // A lost life: the runtime restarts the map.
      instructions += call("RESTART_L", 20'000'000);
      game_.map_vm.restore_map_state_from_native();
      refresh_player();
      set_byte("BGFLAGS", byte("BGFLAGS") & 0xF2);
      set_byte("GAMEFLAGS", byte("GAMEFLAGS") & ~0x42);
      ++restarts_;
    }
    return instructions;
  }

  // Frames until the level reports an exit code (LEVELFINISHED), at most `limit`; returns the
  // code (0 when none came).
  uint16_t fly_until_exit(int limit, uint16_t held) {
    for (int i = 0; i < limit; ++i) {
      frame(held);
      if (const uint16_t code = word("LEVELFINISHED"); code != 0) return code;
    }
    return 0;
  }

  const simulation::GameObject& player() const { return game_.pool.at(game_.player_handle); }
  // The pad held before the next frame (what a restored game was holding).
  void assume_held(uint16_t held) { held_ = held; }
  int restarts() const { return restarts_; }

  uint64_t call(const std::string& routine, uint64_t limit) {
    simulation::Wdc65816Registers registers{.sp = 0x01FF, .p = 0x24};
    return game_.map_vm.call_native_routine(address(routine), registers, limit, true);
  }

 private:
  void refresh_player() {
    const uint16_t handle = game_.map_vm.native_object_handle(word("INTERNALPLAYPT"));
    if (handle != 0 && game_.pool.is_active(handle)) {
      game_.player_handle = handle;
      game_.map_vm.set_player(handle);
    }
  }

  simulation::GameSimulation& game_;
  uint16_t held_ = 0;
  int restarts_ = 0;
};

}  // namespace zorvane::testing
