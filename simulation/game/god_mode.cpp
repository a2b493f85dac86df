// God mode: the ship carries the cartridge's god-mode flags and never runs short of bombs, and a
// bomb fired with R held becomes a god nuke that strips every other target when it explodes.
#include <algorithm>
#include <array>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kGodShipFlag = 0x08;  // "PSHIPFLAGS3" bit 3
// A floor, not a fixed count: a stock of 1 is raised to 3, while a stock of 5 stays as it is.
constexpr uint16_t kBombFloor = 3;
constexpr uint8_t kNukeLaunchDelay = 4;
constexpr uint8_t kBossPartDamage = 10;

// Object record bytes (offsets of the retail record, the list links included).
constexpr uint16_t kDepthByte = 0x09;
constexpr uint16_t kHitFlagsByte = 0x1D;
constexpr uint16_t kDamageFlagsByte = 0x1E;
constexpr uint16_t kHitPointsByte = 0x2A;
constexpr uint16_t kRetailKeepByte = 0x2E;
constexpr uint16_t kEnhancedKeepByte = 0x2D;

bool in_flight(GameFlowState flow) {
  return flow == GameFlowState::kLevel || flow == GameFlowState::kTraining;
}

template <typename List>
bool contains(const List& list, uint16_t handle) {
  return std::find(list.begin(), list.end(), handle) != list.end();
}

}  // namespace

// The previous state is read before it is overwritten, so the ship flag is cleared only on a real
// change from on to off. That clearing happens in any flow state, whereas the closing call does
// nothing outside flight. Bombs already topped up are not taken back.
void GameSimulation::set_god_mode(bool on) {
  god_mode_setting = on;
  const bool was_on = god_mode;
  god_mode = on;
  if (godmode_address != 0) map_vm.write_native_byte(godmode_address, on ? 1 : 0);
  if (!on && was_on) {
    map_vm.write_native_byte(pshipflags3_address,
                             map_vm.read_native_byte(pshipflags3_address) & ~kGodShipFlag);
    pending_nuke_handles.clear();
  }
  apply_god_mode_state();
}

void GameSimulation::apply_god_mode_state() {
  if (!god_mode || !in_flight(flow_state)) return;
  if (godmode_address != 0) map_vm.write_native_byte(godmode_address, 1);
  // Only bit 3 is set; the other bits of the byte belong to the cartridge and must survive.
  map_vm.write_native_byte(pshipflags3_address,
                           map_vm.read_native_byte(pshipflags3_address) | kGodShipFlag);
  if (map_vm.read_native_word(specwepcnt_address) < kBombFloor) {
    map_vm.write_native_word(specwepcnt_address, kBombFloor);
  }
}

// Expects in bombs_before the handles of the bombs that already existed before this tick's new
// ones appeared; a nuke-shaped object missing from that list counts as just fired. Leaving flight
// or switching the mode off forgets the pending bombs.
void GameSimulation::service_god_nuke(const input::TickInput& input,
                                      const std::vector<uint16_t>& bombs_before) {
  if (!god_mode || !in_flight(flow_state)) {
    pending_nuke_handles.clear();
    return;
  }
  if ((input.pressed & input::kButtonA) != 0) {
    for (const uint16_t handle : pool.active_handles()) {
      if (pool.at(handle).shape != nuke_shape || contains(bombs_before, handle)) continue;
      // A bomb fired this tick.
      map_vm.write_native_byte(specialdelay_address, kNukeLaunchDelay);
      // R counts only in the tick the bomb appears. Without it the bomb still gets the short
      // launch delay but never becomes a god nuke.
      if ((input.held & input::kButtonR) != 0 && !contains(pending_nuke_handles, handle)) {
        pending_nuke_handles.push_back(handle);
      }
    }
  }

  // A bomb that turned into its explosion detonates; one that vanished otherwise is dropped.
  size_t detonations = 0;
  // The activity test comes first, so a freed handle is dropped before its object is looked at. An
  // exploded bomb leaves the list as it is counted, so it detonates once even if its explosion
  // lasts several ticks.
  std::erase_if(pending_nuke_handles, [&](uint16_t handle) {
    if (!pool.is_active(handle)) return true;
    const GameObject& bomb = pool.at(handle);
    const bool exploded =
        bomb.shape == nullshape_shape || (bomb.strategy & 0xFFFFFFU) == nukeexp_strat_address;
    if (exploded) ++detonations;
    return exploded;
  });
  for (size_t i = 0; i < detonations; ++i) detonate_god_nuke();
}

void GameSimulation::detonate_god_nuke() {
  // The player and whichever of three objects named by RAM pointers are active take no damage.
  std::vector<uint16_t> spared = {player_handle};
  for (const uint32_t pointer : {pcboxobj_b_address, pcboxobj_lw_address, pcboxobj_rw_address}) {
    const uint16_t handle = map_vm.native_object_handle(map_vm.read_native_word(pointer));
    if (pool.is_active(handle)) spared.push_back(handle);
  }
  const uint16_t keep_byte =
      pool.layout() == ObjectMemoryLayout::Enhanced ? kEnhancedKeepByte : kRetailKeepByte;
  const std::array<uint16_t, 6> boss_parts = {boss_2_0_shape, boss_2_1_shape, boss_2_2_shape,
                                              boss_2_3_shape, boss_2_4_shape, boss_2_5_shape};

  const auto set_bits = [this](uint16_t handle, uint16_t offset, uint8_t bits) {
    pool.write_base_byte(handle, offset, pool.read_base_byte(handle, offset) | bits);
  };
  for (const uint16_t handle : pool.active_handles()) {
    if (contains(spared, handle)) continue;
    const GameObject& object = pool.at(handle);
    // Hit points with bit 7 set exclude the object, so the subtraction below only ever sees 0 to
    // 127.
    const uint8_t hit_points = pool.read_base_byte(handle, kHitPointsByte);
    if (object.shape == nuke_shape || (object.strategy & 0xFFFFFFU) == nukeexp_strat_address ||
        (pool.read_base_byte(handle, keep_byte) & 0x80U) != 0 || (hit_points & 0x80U) != 0) {
      continue;
    }
    if (contains(boss_parts, object.shape)) {
      // Boss parts lose 10 points instead of all: 25 becomes 15, and 7 becomes 0 rather than
      // wrapping to 253 in the byte.
      pool.write_base_byte(handle, kHitPointsByte,
                           hit_points > kBossPartDamage ? hit_points - kBossPartDamage : 0);
    } else if (object.shape == valgrith_shape || object.shape == valgrithcube_shape) {
      continue;  // the final boss takes no damage from a nuke
    } else {
      set_bits(handle, kDamageFlagsByte, 0x01);
      pool.write_base_byte(handle, kHitPointsByte, 0);
    }
    // Boss parts get these two marks as well, but not the damage flag set above.
    set_bits(handle, kHitFlagsByte, 0x02);
    set_bits(handle, kDepthByte, 0x10);
  }
}

}  // namespace zorvane::simulation
