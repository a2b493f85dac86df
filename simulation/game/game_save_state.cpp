// The simulation's save section and its restore. A restore builds a complete second simulation
// from the section and checks it whole; the running game is only read (for its ROM image,
// symbol map and the options a save never carries) until the driver swaps the new one in.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "assets/crc32.h"
#include "assets/rom_image.h"
#include "simulation/game/game_save_fields.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/save_state_migrations.h"
#include "simulation/game/settings_rules.h"
#include "state/container.h"
#include "state/stream.h"

namespace zorvane::simulation {
namespace {

// A restore starts where a level would, through the map machine; the state then replaces it.
constexpr const char* kRestoreStartMap = "LEVEL1_1";

// The nested sections, in their stored order, seen inside the game's section.
struct NestedSections {
  std::span<const uint8_t> pool;
  std::span<const uint8_t> map;
  std::span<const uint8_t> particles;
  std::span<const uint8_t> dust;
};

uint32_t cartridge_id(const assets::RomImage& rom) {
  return assets::crc32(rom.bytes());
}

// Screens and campaigns the retail cartridge does not have: a state that claims them would send
// the tick into the menu task or the planet routines of the enhanced edition, which a retail
// simulation has not bound.
void check_edition(const GameSimulation& game) {
  if (!game.ov_rom &&
      (game.flow_state == GameFlowState::kOvPregameMenu || game.planet_map2_active)) {
    throw std::runtime_error("Invalid game host state");
  }
}

void check_object_handles(const GameSimulation& game) {
  const size_t capacity = game.pool.capacity();
  const auto beyond = [capacity](uint16_t handle) { return handle > capacity; };
  if (beyond(game.player_handle) ||
      std::any_of(game.tracked_handles.begin(), game.tracked_handles.end(), beyond) ||
      std::any_of(game.pending_nuke_handles.begin(), game.pending_nuke_handles.end(), beyond)) {
    throw std::runtime_error("Invalid saved object handle");
  }
}

}  // namespace

GameSimulation::GameSimulation(GameSimulation&&) = default;
GameSimulation& GameSimulation::operator=(GameSimulation&&) = default;

std::vector<uint8_t> GameSimulation::save_state() const {
  // The map machine's section (the console's memory inside it) is written in place; the
  // small sections are made first.
  const std::vector<uint8_t> pool_section = pool.save_state();
  const std::vector<uint8_t> particles_section = particles.save_state();
  const std::vector<uint8_t> dust_section = dust.save_state();
  state::SizeCounter size;
  transfer_host_state(size, *this);
  size(pool_section);
  size.add(map_vm.saved_field_size());
  size(particles_section, dust_section);
  write_trailing_settings(size, *this);
  state::ContainerWriter writer(size.size());
  transfer_host_state(writer, *this);
  writer(pool_section);
  map_vm.save_state_into(writer);
  writer(particles_section, dust_section);
  write_trailing_settings(writer, *this);
  return writer.finish(state::kGameSection, cartridge_id(*rom));
}

std::unique_ptr<GameSimulation> GameSimulation::restored_state(
    std::span<const uint8_t> bytes) const {
  const std::span<const uint8_t> payload =
      state::unpack(bytes, state::kGameSection, cartridge_id(*rom));
  if (payload.size() > state::kMaxPayloadSize) throw std::runtime_error("save state is too large");

  auto restored = std::make_unique<GameSimulation>(*rom, *symbols, kRestoreStartMap,
                                                   std::span<const uint8_t>(), false);
  GameSimulation& game = *restored;
  state::Reader reader(payload);
  transfer_host_state(reader, game);
  NestedSections nested;
  for (std::span<const uint8_t>* section :
       {&nested.pool, &nested.map, &nested.particles, &nested.dust})
    *section = reader.byte_view();

  // The trailing settings: older states end early and their fields keep a new simulation's
  // values, or take what older fields held.
  const bool trailing_block = reader.remaining() != 0;
  const TrailingUnit first_missing = read_trailing_settings(reader, game);
  move_effects_from_older_fields(game, first_missing);
  check_restored_trailing_settings(game);
  reader.expect_end();
  move_rows_of_older_menus(game, trailing_block, first_missing > TrailingUnit::kStereoReticleDepth);

  settle_retired_effect_ids(game);
  check_restored_host_state(game);
  check_edition(game);
  move_rows_to_current_pages(game);
  game.select_planet_campaign(game.planet_map2_active);

  game.pool.load_state(nested.pool);
  game.map_vm.load_state(nested.map);
  game.particles.load_state(nested.particles);
  game.dust.load_state(nested.dust);
  check_object_handles(game);

  keep_running_settings(*this, game);
  return restored;
}

void GameSimulation::swap_state(GameSimulation& other) {
  if (&other == this) return;
  // On the heap: a whole simulation is too big to be worth a stack frame.
  const std::unique_ptr<GameSimulation> held(new GameSimulation(std::move(other)));
  other = std::move(*this);
  *this = std::move(*held);
  point_parts_at_own_members();
  other.point_parts_at_own_members();
}

void GameSimulation::point_parts_at_own_members() {
  map_vm.set_pool(pool);
  scheduler.set_targets(pool, map_vm);
}

}  // namespace zorvane::simulation
