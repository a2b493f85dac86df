/*
 * Puts the simulation into the situation a test run asks for, by running the single fixtures in a
 * fixed order and by ticking the game ahead. Fixtures first check that their symbols exist and
 * then write game memory through the map machine. The order matters: the ending is set up before
 * the silent pre-roll, the others after it, so they act on the state the pre-roll leaves.
 */
#include "app/driver/test_runs/fixtures.h"

#include <algorithm>
#include <string>
#include <utility>

#include "assets/symbol_map.h"
#include "audio/output/audio_output.h"
#include "audio/spc700_audio.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

// front() needs a non-empty result, so check the name with fixture_symbols_present first.
uint32_t fixture_symbol(const assets::SymbolMap& symbols, const std::string& name) {
  return symbols.find(name).front();
}

bool fixture_symbols_present(const assets::SymbolMap& symbols, const char* fixture,
                             std::initializer_list<std::string> names) {
  for (const std::string& name : names) {
    if (!symbols.contains(name)) {
      diagnostics::line("test-fixture", {{"skipped", fixture}, {"missing", name}});
      return false;
    }
  }
  return true;
}

void PrerollTick::operator()(uint16_t buttons) {
  pad_.sample(buttons);
  const simulation::GameTickResult result = game_.tick({pad_.current, pad_.pressed, pad_.released});
  // Cleared after the tick has used them, so a press or release reaches one tick only.
  pad_.clear_edges();
  sound_.render_logic_tick(result.apu_port_writes);
  // Handed back after rendering, so the game's next tick sees the sound processor's answer to this
  // one.
  game_.map_vm.bridge().set_apu_output_ports(audio::apu_port_bytes(sound_.output_ports()));
}

void apply_test_fixtures(const TestRunSettings& test, const assets::SymbolMap& symbols,
                         simulation::GameSimulation& game) {
  apply_ending_fixture(test, symbols, game);
  if (test.god_mode) game.set_god_mode(*test.god_mode);
  // Comes after the god_mode setting and so overrides an explicit false.
  if (test.core_defeat) game.set_god_mode(true);
  // Skipped when the pre-roll is to have sound; run_audio_preroll is the variant for that.
  if (test.preroll_ticks > 0 && !test.preroll_audio) {
    for (uint64_t tick = 0; tick < test.preroll_ticks; ++tick) game.tick({});
  }
  apply_background_fixture(test, symbols, game);
  apply_ov_menu_background_fixture(test, symbols, game);
  apply_revival_fixture(test, symbols, game);
  apply_message_fixture(test, symbols, game);
  apply_upgrade_flash_fixture(test, symbols, game);
  if (test.scramble_wipe && fixture_symbols_present(symbols, "ZORVANE_TEST_SCRAMBLE_WIPE",
                                                    {"CIRCLEANIM", "MSCRAMWIPE_CIRCLE"})) {
    // The word keeps the low 16 bits of the address: 0x7E1234 would be stored as 0x1234.
    game.map_vm.write_native_word(symbols.find("CIRCLEANIM").front(),
                                  static_cast<uint16_t>(symbols.find("MSCRAMWIPE_CIRCLE").front()));
  }
  if (test.ov_crosshair &&
      fixture_symbols_present(symbols, "ZORVANE_TEST_OV_CROSSHAIR", {"NOCROSSHAIRPLS"})) {
    // Clamped before narrowing to a byte: -1 becomes 0 and 5 becomes 2.
    game.map_vm.write_native_byte(symbols.find("NOCROSSHAIRPLS").front(),
                                  static_cast<uint8_t>(std::clamp(*test.ov_crosshair, 0, 2)));
  }
  apply_core_defeat_fixture(test, symbols, game);
  apply_level_fixtures(test, symbols, game);
  if (test.display_mode) {
    game.display_mode = static_cast<simulation::DisplayMode>(*test.display_mode);
  }
}

void run_audio_preroll(uint64_t ticks, simulation::GameSimulation& game,
                       audio::AudioOutput& audio) {
  simulation::Wdc65816& console = game.map_vm.bridge();
  for (uint64_t tick = 0; tick < ticks; ++tick) {
    const simulation::GameTickResult result = game.tick({});
    const std::vector<simulation::MsuRegisterWrite> msu = console.take_msu_register_writes();
    const uint32_t ports = audio.queue_logic_tick(result.apu_port_writes, msu, 1, false);
    console.set_apu_output_ports(audio::apu_port_bytes(ports));
  }
}

}  // namespace zorvane::app
