// The level situations a test run sets up by symbol: the ending, a radio message, the enhanced
// edition's colour warp and model wobble, and map starts at a named script or at an authored
// command of a level's script.
#include <cctype>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/driver/test_runs/fixtures.h"
#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

// Followed in the script by a 16-bit offset of the background from BGLISTS.
constexpr uint8_t kRequestBackgroundCommand = 0x10;
// Followed in the script by a 24-bit target address, low byte first.
constexpr uint8_t kCallCommand = 0x28;
// 16 KiB, which is half of the 32 KiB of ROM that a LoROM bank maps.
constexpr uint32_t kClearSearchBytes = 0x4000;
constexpr uint64_t kMessageRoutineLimit = 2'000'000;

// One method for each situation, over references that must outlive the object. A method checks its
// symbols with present before it reads them with at, and returns without touching the game when
// one is missing. Situations that start a map do so through start_in_god_mode.
class LevelFixtures {
 public:
  LevelFixtures(const TestRunSettings& test, const assets::SymbolMap& symbols,
                simulation::GameSimulation& game)
      : test_(test), symbols_(symbols), game_(game) {}

  void ending();
  void message();
  void ov_color_warp();
  void ov_model_wobble();
  void map_jump();
  void authored_background(const char* fixture, const char* level, const char* background,
                           int16_t further_distance);
  void clear();

 private:
  bool present(const char* fixture, std::initializer_list<std::string> names) const {
    return fixture_symbols_present(symbols_, fixture, names);
  }
  // The name must have passed present, since front() needs at least one address.
  uint32_t at(const std::string& name) const { return symbols_.find(name).front(); }
  bool ov() const { return game_.experience == simulation::Experience::kOv; }
  // The end of a level's script: the next level symbol after it in its bank, else the bank's
  // end, and never beyond `limit` bytes.
  uint32_t script_end(uint32_t start, uint32_t limit) const;
  // The first command `opcode` from `start` whose operand `matches`.
  template <typename Match>
  std::optional<uint32_t> find_command(uint32_t start, uint32_t end, uint8_t opcode,
                                       Match&& matches) const;
  // God mode goes on before the map starts, so the ship has it from the map's first tick.
  void start_in_god_mode(uint32_t script) {
    game_.set_god_mode(true);
    game_.start_map_at(script);
  }

  const TestRunSettings& test_;
  const assets::SymbolMap& symbols_;
  simulation::GameSimulation& game_;
};

// "LEVELt_u", the names of the levels' map scripts.
bool level_symbol(const std::string& name) {
  // "LEVEL1_3" matches; a longer name such as "LEVEL1_3B" fails the size test, which also keeps
  // the indexing within the text.
  return name.size() == 8 && name.starts_with("LEVEL") && std::isdigit(name[5]) && name[6] == '_' &&
         std::isdigit(name[7]);
}

uint32_t LevelFixtures::script_end(uint32_t start, uint32_t limit) const {
  // For a start of 0x058000 the bank ends at 0x060000. A limit of 0x4000 brings that down to
  // 0x05C000, and a level symbol at 0x05A000 brings it down further to 0x05A000. A limit of 0
  // means none.
  uint32_t end = (start & 0xFF0000U) + 0x10000U;
  if (limit != 0 && start + limit < end) end = start + limit;
  for (const auto& [name, addresses] : symbols_.entries()) {
    if (!level_symbol(name)) continue;
    for (const uint32_t address : addresses) {
      if (address > start && address < end) end = address;
    }
  }
  // An image can stop short of the bank's end, so the end moves back until the last byte lies
  // inside the image. It may fall back to start, which leaves an empty range.
  const auto image_end = static_cast<uint32_t>(game_.rom->size());
  while (end > start && game_.rom->lorom_offset(end - 1) >= image_end) --end;
  return end;
}

// Scans byte by byte and does not decode command lengths, so a data byte can equal the opcode; the
// operand test is there to narrow the hits. The matcher receives the address just after the
// opcode.
template <typename Match>
std::optional<uint32_t> LevelFixtures::find_command(uint32_t start, uint32_t end, uint8_t opcode,
                                                    Match&& matches) const {
  // Leaves room for the opcode and three operand bytes, the most a matcher here reads.
  for (uint32_t address = start; address + 4 <= end; ++address) {
    if (game_.rom->read8(address) == opcode && matches(address + 1)) return address;
  }
  return std::nullopt;
}

// Fills in the records of a finished game, six special entries and six bosses, then starts the
// final map's end script. The ending_preroll ticks run here, before any general pre-roll in
// apply_test_fixtures.
void LevelFixtures::ending() {
  if (!present("ZORVANE_TEST_ENDING",
               {"SPECPTR", "SPECBUF", "BOSS_SEQ", "BOSS_PTR", "ENDSEQBOSS", "BOSS11", "BOSS12",
                "BOSS13", "BOSS14", "BOSS15", "BOSSFINAL", "FINALMAP_END"})) {
    return;
  }
  constexpr uint8_t kSpecialEntries[] = {100, 90, 80, 70, 60, 100};
  constexpr const char* kBosses[] = {"BOSS11", "BOSS12", "BOSS13", "BOSS14", "BOSS15", "BOSSFINAL"};
  // Six one-byte entries, so the pointer stands just past the last one.
  game_.map_vm.write_native_word(at("SPECPTR"), 6);
  for (uint32_t i = 0; i < 6; ++i) {
    game_.map_vm.write_native_byte(at("SPECBUF") + i, kSpecialEntries[i]);
    // Each boss is stored as its distance from ENDSEQBOSS: a boss 0x10 bytes after it is written
    // as 0x0010, two bytes per entry.
    game_.map_vm.write_native_word(at("BOSS_SEQ") + 2 * i,
                                   static_cast<uint16_t>(at(kBosses[i]) - at("ENDSEQBOSS")));
  }
  // Six two-byte entries take 12 bytes, so this pointer too stands just past the last one.
  game_.map_vm.write_native_word(at("BOSS_PTR"), 12);
  start_in_god_mode(at("FINALMAP_END"));
  for (uint64_t tick = 0; tick < test_.ending_preroll; ++tick) game_.tick({});
}

void LevelFixtures::message() {
  if (!present("ZORVANE_TEST_MESSAGE", {"FRIENDS_METER", "SEND_MESSAGE_L"})) return;
  // Written before the call so that the message routine already finds the meter full or empty.
  game_.map_vm.write_native_byte(at("FRIENDS_METER"), test_.message_meter ? 255 : 0);
  game_.call_rom_routine(at("SEND_MESSAGE_L"), kMessageRoutineLimit,
                         static_cast<uint16_t>(*test_.message));
}

void LevelFixtures::ov_color_warp() {
  // The wrong edition is an error that stops the run, while a missing symbol only skips the
  // fixture.
  if (!ov()) throw std::runtime_error("Colour-warp capture requires OV");
  if (!present("ZORVANE_TEST_OV_COLOR_WARP", {"M_COLORWARP"})) return;
  game_.map_vm.write_native_word(at("M_COLORWARP"), 1);
}

void LevelFixtures::ov_model_wobble() {
  if (!ov()) throw std::runtime_error("Model-wobble capture requires OV");
  const std::string& value = *test_.ov_model_wobble;
  // Exactly one digit is accepted: an empty text, "4" and "12" all throw. For "2" the byte written
  // below is '2' - '0' = 2.
  if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
    throw std::runtime_error("OV model-wobble fixture must be 0..3");
  }
  if (!present("ZORVANE_TEST_OV_MODEL_WOBBLE", {"M_WOBBLEMODE"})) return;
  game_.map_vm.write_native_byte(at("M_WOBBLEMODE"), static_cast<uint8_t>(value[0] - '0'));
  diagnostics::line("test-ov-model-wobble", {{"requested", value}});
}

void LevelFixtures::map_jump() {
  // The name comes from the settings, so an unknown script name is reported and skipped like a
  // missing symbol.
  if (!present("ZORVANE_TEST_MAP_JUMP", {*test_.map_jump})) return;
  start_in_god_mode(at(*test_.map_jump));
}

// Starts the map at the command in the level's script that requests the given background, so the
// commands before it do not run. A non-zero further_distance then moves the map on from there.
void LevelFixtures::authored_background(const char* fixture, const char* level,
                                        const char* background, int16_t further_distance) {
  if (!present(fixture, {level, background, "BGLISTS"})) return;
  // The script names a background by its offset: with BGLISTS at 0x068000, an entry at 0x068124
  // has the selector 0x0124.
  const auto selector = static_cast<uint16_t>(at(background) - at("BGLISTS"));
  const uint32_t start = at(level);
  const auto command =
      find_command(start, script_end(start, 0), kRequestBackgroundCommand,
                   [&](uint32_t operand) { return game_.rom->read16(operand) == selector; });
  // The symbols exist at this point, so a failed search is an error and not a skip.
  if (!command) throw std::runtime_error("Authored background command not found");
  start_in_god_mode(*command);
  if (further_distance != 0) game_.map_vm.advance_distance(further_distance);
}

// Starts the map at the command in start_map's script that calls the clear_call routine.
void LevelFixtures::clear() {
  const std::string& target = *test_.clear_call;
  // start_map names the script to search, so without it there is nothing to look through.
  if (!test_.start_map) {
    diagnostics::line("test-fixture", {{"skipped", "ZORVANE_TEST_CLEAR"}, {"missing", "map"}});
    return;
  }
  if (!present("ZORVANE_TEST_CLEAR", {*test_.start_map, target})) return;
  const uint32_t wanted = at(target);
  const uint32_t start = at(*test_.start_map);
  const auto command = find_command(
      start, script_end(start, kClearSearchBytes), kCallCommand, [&](uint32_t operand) {
        // Operand bytes 34 92 05 give the low word 0x9234 and the bank 0x05, together 0x059234.
        // The low word must have its top bit set because LoROM maps ROM in the upper half of a
        // bank.
        const uint16_t low = game_.rom->read16(operand);
        return (low & 0x8000U) != 0 &&
               (static_cast<uint32_t>(game_.rom->read8(operand + 2)) << 16 | low) == wanted;
      });
  if (!command) throw std::runtime_error("clear fixture needs an authored level call");
  start_in_god_mode(*command);
}

}  // namespace

void apply_ending_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                          simulation::GameSimulation& game) {
  if (test.ending) LevelFixtures(test, symbols, game).ending();
}

void apply_message_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                           simulation::GameSimulation& game) {
  if (test.message) LevelFixtures(test, symbols, game).message();
}

void apply_level_fixtures(const TestRunSettings& test, const assets::SymbolMap& symbols,
                          simulation::GameSimulation& game) {
  // The tests below are independent. When several settings start a map, each start follows the one
  // before, so the order decides which comes last.
  LevelFixtures fixtures(test, symbols, game);
  if (test.ov_color_warp) fixtures.ov_color_warp();
  if (test.ov_model_wobble) fixtures.ov_model_wobble();
  if (test.map_jump) fixtures.map_jump();
  if (test.fleet_approach) {
    fixtures.authored_background("ZORVANE_TEST_FLEET_APPROACH", "LEVEL1_3", "BG_1_3C", 0);
  }
  if (test.ostrel_end) {
    fixtures.authored_background("ZORVANE_TEST_OSTREL_END", "LEVEL2_3", "BG_2_3C", 0);
  }
  if (test.ostrel_corridor) {
    // The distance is passed as an int16_t, so it cannot exceed 32767.
    fixtures.authored_background("ZORVANE_TEST_OSTREL_CORRIDOR", "LEVEL2_3", "BG_2_3B", 30000);
  }
  if (test.clear_call) fixtures.clear();
}

}  // namespace zorvane::app
