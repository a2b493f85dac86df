/*
 * Parses two test settings and applies them to the running game. The parsers yield plain records,
 * and the apply functions compare the frame number with the record's before they look up any
 * symbol. The defeat tests for equality and acts on a single frame, while the wings act again on
 * every call from their frame on.
 */
#include "app/driver/scheduled_fixtures.h"

#include <optional>
#include <stdexcept>

#include "app/driver/test_fixtures.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kDefeatedFlag = 0x01;  // AL_FLAGS bit 0
// Bits 3 and 4; other bits of the setting are dropped, so 0xFF acts as 0x18.
constexpr uint8_t kWingBits = 0x18;
constexpr uint32_t kShapeIdLimit = 0x10000;

// A shape id is the low word of the shape's address: the first address of the name that fits.
std::optional<uint16_t> shape_id(const assets::SymbolMap& symbols, const std::string& name) {
  for (const uint32_t address : symbols.find(name)) {
    if (address < kShapeIdLimit) return static_cast<uint16_t>(address);
  }
  return std::nullopt;
}

}  // namespace

ScheduledDefeat parse_scheduled_defeat(const std::string& value) {
  const size_t first = value.find(',');
  // A missing first comma carries npos over, so the single test below covers both commas. For
  // "A,B,120" they lie at 1 and 3, which gives strategy "B" and frame 120.
  const size_t second = first == std::string::npos ? first : value.find(',', first + 1);
  if (second == std::string::npos) {
    throw std::runtime_error("ZORVANE_TEST_DEFEAT needs SHAPE,STRATEGY,FRAME");
  }
  return {.shape = value.substr(0, first),
          .strategy = value.substr(first + 1, second - first - 1),
          .frame = std::stoull(value.substr(second + 1))};
}

BrokenWings parse_broken_wings(const std::string& value) {
  const size_t comma = value.find(',');
  if (value.empty() || comma == std::string::npos) {
    throw std::runtime_error("ZORVANE_TEST_BROKEN_WINGS needs FLAGS,FRAME");
  }
  // The cast keeps the low eight bits: 0x118 becomes 0x18.
  return {.flags = static_cast<uint8_t>(std::stoul(value.substr(0, comma), nullptr, 0)),
          .frame = std::stoull(value.substr(comma + 1))};
}

void apply_scheduled_defeat(const ScheduledDefeat& defeat, const assets::SymbolMap& symbols,
                            simulation::GameSimulation& game, uint64_t frame) {
  if (frame != defeat.frame) return;
  // The front() call below relies on the strategy having been found here.
  if (!fixture_symbols_present(symbols, "ZORVANE_TEST_DEFEAT", {defeat.shape, defeat.strategy})) {
    return;
  }
  // If no address of the shape fits in 16 bits, the loop skips every object and the line reports
  // objects=0.
  const std::optional<uint16_t> shape = shape_id(symbols, defeat.shape);
  int hit = 0;
  for (const uint16_t handle : game.pool.active_handles()) {
    simulation::GameObject& object = game.pool.at(handle);
    if (!shape || object.shape != *shape) continue;
    object.hp = 0;
    object.flags |= kDefeatedFlag;
    object.strategy = symbols.find(defeat.strategy).front();
    hit = 1;
    break;
  }
  diagnostics::write_line("scheduled-defeat frame=" + std::to_string(frame) +
                          " objects=" + std::to_string(hit));
}

void apply_broken_wings(const BrokenWings& wings, const assets::SymbolMap& symbols,
                        simulation::GameSimulation& game, uint64_t frame) {
  if (frame < wings.frame) return;
  // Said once, on the first frame it would act.
  if (frame == wings.frame &&
      !fixture_symbols_present(symbols, "ZORVANE_TEST_BROKEN_WINGS", {"PSHIPFLAGS"})) {
    return;
  }
  // The name may exist outside RAM only, in which case nothing is written.
  const std::optional<uint32_t> flags = symbols.first("PSHIPFLAGS", assets::SymbolSpace::kRam);
  if (!flags) return;
  const uint8_t now = game.map_vm.read_native_byte(*flags);
  // Or-ing only adds damage: a byte of 0x01 with both wing bits becomes 0x19, and bits already set
  // stay.
  game.map_vm.write_native_byte(*flags, now | (wings.flags & kWingBits));
}

}  // namespace zorvane::app
