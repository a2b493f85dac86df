// The game situations a test run sets up once the simulation has booted, before the
// presentation's symbols are bound. A fixture that needs a symbol the cartridge does not define
// says so on standard error and is skipped.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/driver/loop/pad_edges.h"
#include "app/driver/run_switches.h"

namespace zorvane::assets {
class SymbolMap;
}
namespace zorvane::audio {
class AudioOutput;
class Spc700Audio;
}  // namespace zorvane::audio
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

void apply_test_fixtures(const TestRunSettings& test, const assets::SymbolMap& symbols,
                         simulation::GameSimulation& game);

// The first address of a symbol the fixture found present.
uint32_t fixture_symbol(const assets::SymbolMap& symbols, const std::string& name);

// True when the cartridge defines every name; otherwise the first missing one is reported as
// "test-fixture: skipped=<fixture> missing=<name>".
bool fixture_symbols_present(const assets::SymbolMap& symbols, const char* fixture,
                             std::initializer_list<std::string> names);

// One logic tick of a fixture with the given buttons held: the edges since the previous call
// go into the tick, and its port writes through a sound processor of its own (unheard), whose
// output ports go back to the console.
class PrerollTick {
 public:
  PrerollTick(simulation::GameSimulation& game, audio::Spc700Audio& sound)
      : game_(game), sound_(sound) {}
  void operator()(uint16_t buttons);

 private:
  simulation::GameSimulation& game_;
  audio::Spc700Audio& sound_;
  PadEdges pad_;
};

// The level situations, each applied at its place in apply_test_fixtures
// (fixtures_level.cpp).
void apply_ending_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                          simulation::GameSimulation& game);
void apply_message_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                           simulation::GameSimulation& game);
void apply_level_fixtures(const TestRunSettings& test, const assets::SymbolMap& symbols,
                          simulation::GameSimulation& game);
// A background list entry loaded as the game loads one (fixtures_scene.cpp).
void apply_background_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                              simulation::GameSimulation& game);
// The OV menu driven to a chosen background (fixtures_scene.cpp).
void apply_ov_menu_background_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                                      simulation::GameSimulation& game);
// The player revived from its checkpoint, its upgrade flash and the core's defeat
// (fixtures_player.cpp).
void apply_revival_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                           simulation::GameSimulation& game);
void apply_upgrade_flash_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                                 simulation::GameSimulation& game);
void apply_core_defeat_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                               simulation::GameSimulation& game);
// ZORVANE_TEST_REVIVAL with ZORVANE_TEST_REVIVAL_FRAME: the main loop's revival at that frame.
void apply_scheduled_revival(const assets::SymbolMap& symbols, simulation::GameSimulation& game,
                             uint64_t frame);

// Pre-roll ticks with sound: `ticks` zero-input ticks after the audio output was primed, each
// tick's port and MSU-1 writes rendered unheard, the output ports back to the console.
void run_audio_preroll(uint64_t ticks, simulation::GameSimulation& game, audio::AudioOutput& audio);

}  // namespace zorvane::app
