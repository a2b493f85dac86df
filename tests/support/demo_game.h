// The demo cartridge run the way the program runs it: booted from "BOOT" (or another start map),
// driven one logic tick at a time through GameSimulation::tick with a held pad (the pressed and
// released buttons follow from the previous tick), and, when asked, with the sound processors
// answering: each tick's port writes go to the emulated sound program and its output ports back
// to the console. Saves and loads go the driver's way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio/spc700_audio.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::testing {

// Where the game is: the screen and the step inside it.
struct DemoStep {
  simulation::GameFlowState flow;
  simulation::GameSimulation::FrontendPhase phase;
  bool operator==(const DemoStep&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const DemoStep& step) {
  return out << "{" << static_cast<unsigned>(step.flow) << ", " << static_cast<unsigned>(step.phase)
             << "}";
}

// Who answers on the sound ports: the console itself (every write reads back, the headless
// default), the uploaded sound program, or nobody (the ports stay at zero).
enum class DemoSoundPorts { kConsoleEcho, kSoundProgram, kDeaf };

class DemoGame {
 public:
  // Booted into the screen of `start_map` ("BOOT": the pre-game menu).
  DemoGame(const DemoEdition& edition, DemoSoundPorts ports, const std::string& start_map = "BOOT")
      : game(edition.rom, edition.symbols, start_map, {}, true), steps{step()} {
    if (ports == DemoSoundPorts::kConsoleEcho) return;
    if (ports == DemoSoundPorts::kDeaf) {
      game.map_vm.bridge().set_apu_output_ports({});
      return;
    }
    sound = std::make_unique<audio::Spc700Audio>();
    sound->prime_upload_sequence(game.map_vm.bridge().take_apu_port_writes());
    answer_ports();
  }
  DemoGame(const DemoGame&) = delete;
  DemoGame& operator=(const DemoGame&) = delete;

  // One logic tick with the pad held as given.
  simulation::GameTickResult tick(uint16_t held) {
    const input::TickInput input{.held = held,
                                 .pressed = static_cast<uint16_t>(held & ~held_),
                                 .released = static_cast<uint16_t>(held_ & ~held)};
    held_ = held;
    if (after_video_phase) {
      // The driver's order: the video phases one at a time until the logic tick is due.
      while (!game.logic_tick_ready()) {
        game.present_frame();
        after_video_phase();
      }
    }
    simulation::GameTickResult result = game.tick(input);
    if (sound) {
      sound->render_logic_tick(result.apu_port_writes);
      answer_ports();
    }
    if (step() != steps.back()) steps.push_back(step());
    return result;
  }
  // Ticks with the pad from `pad(tick)` until `done()`, at most `limit`; true when it came.
  template <typename Pad, typename Done>
  bool tick_until(int limit, Pad pad, Done done) {
    for (int i = 0; i < limit && !done(); ++i) tick(pad(i));
    return done();
  }
  DemoStep step() const { return {game.flow_state, game.frontend_phase}; }

  // One press: a tick with `button` held, then one with the pad released.
  void tap(uint16_t button) {
    tick(button);
    tick(0);
  }

  // What the driver's save keeps: the simulation's section, the sound processors' and the pad.
  struct Saved {
    std::vector<uint8_t> game;
    std::vector<uint8_t> sound;
    uint16_t held = 0;
  };
  Saved save() const {
    return {game.save_state(), sound ? sound->save_state() : std::vector<uint8_t>{}, held_};
  }
  // The driver's load: a simulation rebuilt from the section (checked whole) and swapped in,
  // the sound processors and the pad as they were saved.
  void load(const Saved& saved) {
    const std::unique_ptr<simulation::GameSimulation> restored = game.restored_state(saved.game);
    game.swap_state(*restored);
    held_ = saved.held;
    if (!sound) return;
    sound->load_state(saved.sound);
    answer_ports();
  }

  // The pre-game menu's level select set to `level` (10 t + u), then Start; ticks until the
  // level runs, at most `limit`. Returns the flow states passed, the first one included.
  std::vector<simulation::GameFlowState> launch_level(uint8_t level, int limit) {
    game.set_selected_level(level);
    std::vector<simulation::GameFlowState> flow{game.flow_state};
    for (int i = 0; i < limit && game.flow_state != simulation::GameFlowState::kLevel; ++i) {
      tick(i == 0 ? kStart : 0);
      if (game.flow_state != flow.back()) flow.push_back(game.flow_state);
    }
    return flow;
  }

  uint32_t address(const std::string& name) const { return game.symbols->find(name).front(); }
  uint8_t byte(const std::string& name) const {
    return game.map_vm.read_native_byte(address(name));
  }
  uint16_t word(const std::string& name) const {
    return game.map_vm.read_native_word(address(name));
  }
  void set_byte(const std::string& name, uint8_t value) {
    game.map_vm.write_native_byte(address(name), value);
  }
  // The level's exit code: the cartridge's "LEVELFINISHED" while it still holds it, else where the
  // tick's exit service left it (it may take the word in the frame the cartridge writes it); 10
  // for the game over, which keeps no code; 0 while the level is in play.
  uint16_t exit_code() const {
    if (const uint16_t code = word("LEVELFINISHED"); code != 0) return code;
    if (game.level_exit_code != 0) return game.level_exit_code;
    if (game.flow_state == simulation::GameFlowState::kGameOver) return kGameOverExit;
    return 0;
  }
  // Ticks until the level reports an exit code, at most `limit`; returns the code (0 when none
  // came).
  uint16_t play_until_exit(int limit, uint16_t held) {
    for (int i = 0; i < limit; ++i) {
      tick(held);
      if (const uint16_t code = exit_code(); code != 0) return code;
    }
    return 0;
  }
  // A routine of the cartridge's on its own, from the registers the runtime calls with.
  uint64_t call(const std::string& routine, uint64_t limit) {
    simulation::Wdc65816Registers registers{.sp = 0x01FF, .p = 0x24};
    return game.map_vm.call_native_routine(address(routine), registers, limit, true);
  }
  // The text layer's map holds something at (row, column).
  bool text_at(int row, int column) const {
    const size_t byte = 2 * (0x1400 + row * 32 + column);
    return game.map_vm.bridge().ppu_state().vram[byte] != 0;
  }
  // The shield: the hit points of the ship's body box.
  simulation::GameObject& body() {
    return game.pool.at(game.map_vm.native_object_handle(word("PCBOXOBJ_B")));
  }
  simulation::GameFlowState flow() const { return game.flow_state; }

  const simulation::GameObject& player() const { return game.pool.at(game.player_handle); }
  std::vector<uint16_t> objects_with_strategy(const std::string& name) const {
    const uint32_t strategy = address(name);
    std::vector<uint16_t> handles;
    for (const uint16_t handle : game.pool.active_handles()) {
      if (game.pool.at(handle).strategy == strategy) handles.push_back(handle);
    }
    return handles;
  }

  simulation::GameSimulation game;
  std::unique_ptr<audio::Spc700Audio> sound;
  std::vector<DemoStep> steps;  // every step the game passed, from the one it booted into
  // When set, the ticks present their video phases one by one first and call this after each.
  std::function<void()> after_video_phase;

 private:
  static constexpr uint16_t kStart = 0x1000;
  static constexpr uint16_t kGameOverExit = 10;

  void answer_ports() {
    const uint32_t ports = sound->output_ports();
    game.map_vm.bridge().set_apu_output_ports(
        {static_cast<uint8_t>(ports), static_cast<uint8_t>(ports >> 8),
         static_cast<uint8_t>(ports >> 16), static_cast<uint8_t>(ports >> 24)});
  }

  uint16_t held_ = 0;
};

}  // namespace zorvane::testing
