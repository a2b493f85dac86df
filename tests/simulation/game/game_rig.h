// A game simulation over a synthetic cartridge: the image and the symbol map live beside the
// simulation, which keeps pointers to them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "tests/support/game_cartridge.h"

namespace zorvane::simulation {

// The private operations the tests call directly.
struct GameSimulationTestAccess {
  // Plain forwards: arguments and results pass through unchanged and the struct holds no state, so
  // a test sees just what the simulation does. The simulation is taken by reference, so changes
  // land in the caller's object. Private members can be called from here only through a friend
  // declaration in GameSimulation, which ties this struct's name and namespace to that
  // declaration.
  static GameTickResult tick_pregame_menu(GameSimulation& game, const input::TickInput& input) {
    return game.tick_pregame_menu(input);
  }
  static void reset_scene_transition_state(GameSimulation& game) {
    game.reset_scene_transition_state();
  }
  static void initialize_native_map(GameSimulation& game, uint32_t map) {
    game.initialize_native_map(map);
  }
  static void start_map(GameSimulation& game, const std::string& name) { game.start_map(name); }
  static void launch_pending_stage(GameSimulation& game) { game.launch_pending_stage(); }
  // Passes on the bool that the simulation returns, whereas launch_pending_stage above returns
  // nothing and has to be checked through the state it leaves behind.
  static bool launch_selected_level(GameSimulation& game) { return game.launch_selected_level(); }
  static void enter_pregame_menu(GameSimulation& game) { game.enter_pregame_menu(); }
  static void enter_title(GameSimulation& game) { game.enter_title(); }
  static void enter_intro(GameSimulation& game) { game.enter_intro(); }
  // Flow state and choice go on as given; there is no range check at this level.
  static void enter_controls(GameSimulation& game, GameFlowState flow, uint8_t choice) {
    game.enter_controls(flow, choice);
  }
  static void enter_training(GameSimulation& game) { game.enter_training(); }
  static void apply_title_logo(GameSimulation& game) { game.apply_title_logo(); }
  static void apply_god_mode_state(GameSimulation& game) { game.apply_god_mode_state(); }
  static void service_god_nuke(GameSimulation& game, const input::TickInput& input,
                               const std::vector<uint16_t>& bombs_before) {
    game.service_god_nuke(input, bombs_before);
  }
  static void detonate_god_nuke(GameSimulation& game) { game.detonate_god_nuke(); }

  // Planet map and route table, level exit and results, game over, continue, credits, ending.
  static uint32_t resolve_route_stage(GameSimulation& game, uint16_t stage) {
    return game.resolve_route_stage(stage);
  }
  static uint32_t selected_route_stage(GameSimulation& game, uint16_t stage) {
    return game.selected_route_stage(stage);
  }
  static void configure_route_for_map(GameSimulation& game, const std::string& name) {
    game.configure_route_for_map(name);
  }
  static void start_initial_route(GameSimulation& game) { game.start_initial_route(); }
  // Mind the argument order: bool and uint32_t convert to each other silently, so a swapped
  // `first`, `map` or `confirm` still compiles.
  static void enter_planet_map(GameSimulation& game, bool first, uint32_t map, bool confirm) {
    game.enter_planet_map(first, map, confirm);
  }
  static GameTickResult tick_planet_map(GameSimulation& game, const input::TickInput& input) {
    return game.tick_planet_map(input);
  }
  static GameTickResult tick_continue_screen(GameSimulation& game, const input::TickInput& input) {
    return game.tick_continue_screen(input);
  }
  static GameTickResult tick_end_game_sequence(GameSimulation& game,
                                               const input::TickInput& input) {
    return game.tick_end_game_sequence(input);
  }
  static bool tick_planet_cheat(GameSimulation& game, const input::TickInput& input) {
    return game.tick_planet_cheat(input);
  }
  static void animate_planet_frame(GameSimulation& game, bool advance) {
    game.animate_planet_frame(advance);
  }
  // Two bools side by side: `centre` comes first and `advance` second, and the compiler cannot
  // tell them apart.
  static void draw_selected_planet(GameSimulation& game, bool centre, bool advance) {
    game.draw_selected_planet(centre, advance);
  }
  static void advance_planet_rotation(GameSimulation& game) { game.advance_planet_rotation(); }
  static void update_planet_ship_sprite(GameSimulation& game) { game.update_planet_ship_sprite(); }
  static void prepare_planet_briefing_graphics(GameSimulation& game) {
    game.prepare_planet_briefing_graphics();
  }
  static void begin_planet_briefing(GameSimulation& game) { game.begin_planet_briefing(); }
  static void service_level_exit(GameSimulation& game) { game.service_level_exit(); }
  static void update_special_exit(GameSimulation& game) { game.update_special_exit(); }
  static void finish_stage_results(GameSimulation& game) { game.finish_stage_results(); }
  static void advance_retail_stage_tally(GameSimulation& game) {
    game.advance_retail_stage_tally();
  }
  static GameTickResult tick_stage_results(GameSimulation& game, const input::TickInput& input) {
    return game.tick_stage_results(input);
  }
  static void service_transfer_request(GameSimulation& game) { game.service_transfer_request(); }
  static void enter_game_over(GameSimulation& game) { game.enter_game_over(); }
  static void enter_continue_screen(GameSimulation& game) { game.enter_continue_screen(); }
  static void continue_current_stage(GameSimulation& game) { game.continue_current_stage(); }
  static void enter_credits(GameSimulation& game) { game.enter_credits(); }
  static void begin_end_game_sequence(GameSimulation& game) { game.begin_end_game_sequence(); }
  // Takes the simulation as const and returns the list by value, so a test can ask for the order
  // between steps without disturbing what it is measuring.
  static std::vector<uint16_t> ending_painter_order(const GameSimulation& game) {
    return game.ending_painter_order();
  }
  static void update_ending_circle_and_palette(GameSimulation& game) {
    game.update_ending_circle_and_palette();
  }
  static void advance_msu_fade(GameSimulation& game) { game.advance_msu_fade(); }
  static void clear_communications(GameSimulation& game) { game.clear_communications(); }
  static void enter_ov_pregame_menu(GameSimulation& game, bool page3) {
    game.enter_ov_pregame_menu(page3);
  }
  static GameTickResult tick_ov_pregame_menu(GameSimulation& game, const input::TickInput& input) {
    return game.tick_ov_pregame_menu(input);
  }
};

}  // namespace zorvane::simulation

namespace zorvane::simulation::game_test {

using Access = GameSimulationTestAccess;

// Owns everything one test simulation needs and gives access to its memory by symbol name. The
// image has to stay at a fixed address for as long as the simulation lives, which decides both the
// member order and the ban on copying.
struct GameRig {
  // The cartridge is needed only to build the image; the rig does not keep it. The cartridge RAM
  // defaults to an empty span, and it is handed on together with the start name and the map flag
  // without being looked at here.
  explicit GameRig(const testing::GameCartridge& cartridge, const std::string& start = "BOOT",
                   std::span<const uint8_t> cartridge_ram = {}, bool native_map_init = true)
      : image(cartridge.build()),
        game(image.rom, image.symbols, start, cartridge_ram, native_map_init) {}
  // A copied simulation would still point into the image of the rig it came from. Declaring the
  // copy operations deleted also suppresses the implicit moves, so a rig has to be constructed in
  // the place where it will live.
  GameRig(const GameRig&) = delete;
  GameRig& operator=(const GameRig&) = delete;

  // A name can stand for several addresses; the first is used. The name must be one the cartridge
  // defines, as the result is taken without testing for an empty match. The other accessors all
  // resolve names through here.
  uint32_t address(const std::string& name) const { return image.symbols.find(name).front(); }
  // Looks the name up and reads memory on each call, so the result is the current value, even
  // after the simulation has moved on.
  uint8_t byte(const std::string& name) const {
    return game.map_vm.read_native_byte(address(name));
  }
  uint16_t word(const std::string& name) const {
    return game.map_vm.read_native_word(address(name));
  }
  // Writes straight into the simulation's memory, so a later tick or direct call starts from the
  // planted value.
  void set_byte(const std::string& name, uint8_t value) {
    game.map_vm.write_native_byte(address(name), value);
  }
  void set_word(const std::string& name, uint16_t value) {
    game.map_vm.write_native_word(address(name), value);
  }
  // The sound effects queued in the cartridge's port-3 ring since it was last emptied, oldest
  // first, whether the sound service has sent them on yet or not (the ring starts at slot 0 and
  // keeps sent bytes; up to 15 effects).
  std::vector<uint8_t> queued_sounds() const {
    std::vector<uint8_t> sounds;
    // The low four bits give a slot from 0 to 15. With SDSPT3 at 3, slots 0, 1 and 2 are returned;
    // at 0 the list is empty, which is also what a sixteenth effect would produce by wrapping
    // round.
    const uint8_t write = byte("SDSPT3") & 0x0F;
    for (uint8_t slot = 0; slot != write; ++slot) {
      sounds.push_back(game.map_vm.read_native_byte(address("SDPORT3") + slot));
    }
    return sounds;
  }

  // Must stay declared before `game`: members are constructed in declaration order and destroyed
  // in reverse, so the ROM and symbols exist before the simulation takes their addresses and
  // outlast it.
  testing::GameCartridgeImage image;
  GameSimulation game;
};

// The test cartridge of the enhanced edition or of the retail game.
inline testing::GameCartridge edition_cartridge(bool ov) {
  return ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
}

// Builds the cartridge and constructs a simulation from it, for tests that expect the
// construction to fail.
inline void construct(const testing::GameCartridge& cartridge, const std::string& start = "BOOT",
                      std::span<const uint8_t> cartridge_ram = {}, bool native_map_init = true) {
  // Kept in a named local so that it outlives the simulation below. An exception from build()
  // leaves this function just as one from the constructor does, so a test should check which error
  // it caught.
  const testing::GameCartridgeImage image = cartridge.build();
  GameSimulation game(image.rom, image.symbols, start, cartridge_ram, native_map_init);
}

// "$7E9000": a console address as an assembler operand.
inline std::string long_address(uint32_t address) {
  // Room to spare: a 32-bit value has at most eight hex digits, making ten characters with the
  // dollar sign and terminator. Short values are padded to six digits, so 0x8000 gives "$008000";
  // longer ones are not cut down to 24 bits.
  char text[16];
  std::snprintf(text, sizeof text, "$%06X", address);
  return text;
}

// Code that leaves the cartridge for unmapped ROM: the call fails as soon as it runs.
inline constexpr const char* kEscape = "JMP $408000";

}  // namespace zorvane::simulation::game_test
