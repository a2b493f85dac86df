// The game situations a test run sets up once the simulation has booted, before the
// presentation's symbols are bound. A fixture that needs a symbol the cartridge does not define
// says so on standard error and is skipped.
#pragma once

#include <cstdint>

#include "app/driver/test_run_settings.h"

namespace zorvane::assets {
class SymbolMap;
}
namespace zorvane::audio {
class AudioOutput;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

void apply_test_fixtures(const TestRunSettings& test, const assets::SymbolMap& symbols,
                         simulation::GameSimulation& game);

// The level situations, each applied at its place in apply_test_fixtures
// (test_fixtures_level.cpp).
void apply_ending_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                          simulation::GameSimulation& game);
void apply_message_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                           simulation::GameSimulation& game);
void apply_level_fixtures(const TestRunSettings& test, const assets::SymbolMap& symbols,
                          simulation::GameSimulation& game);

// Pre-roll ticks with sound: `ticks` zero-input ticks after the audio output was primed, each
// tick's port and MSU-1 writes rendered unheard, the output ports back to the console.
void run_audio_preroll(uint64_t ticks, simulation::GameSimulation& game, audio::AudioOutput& audio);

}  // namespace zorvane::app
