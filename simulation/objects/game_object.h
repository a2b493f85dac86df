// The native copy of one game object (the cartridge's "alien" record), kept in the object pool
// between ROM routine calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

namespace zorvane::simulation {

// Every field zero when default-constructed: the pool clears a slot by assigning a fresh record.
// Comments name the cartridge's record bytes a field mirrors.
struct GameObject {
  uint16_t shape = 0;          // AL_SHAPE
  uint16_t linked_object = 0;  // AL_PTR, a handle here, a record pointer in console RAM
  uint8_t flags = 0;           // AL_FLAGS
  uint8_t type = 0;            // AL_TYPE
  uint8_t count = 0;           // AL_COUNT
  uint8_t count1 = 0;          // AL_COUNT1
  int16_t world_x = 0;
  int16_t world_y = 0;
  int16_t world_z = 0;
  uint8_t rot_x = 0;
  uint8_t rot_y = 0;
  uint8_t rot_z = 0;
  int8_t speed = 0;                         // AL_VEL (retail) / AL_SPEED
  uint32_t strategy = 0;                    // AL_STRATPTR in bits 0-23; bits 24-31 never converted
  uint16_t immune_object = 0;               // AL_IMMUNEPTR, a handle
  uint16_t collision_object = 0;            // AL_COLLOBJPTR, a handle
  std::array<uint8_t, 4> strategy_flags{};  // AL_SFLAGS .. AL_SFLAGS4
  int8_t skid_y = 0;
  std::array<int8_t, 6> strategy_bytes{};   // AL_SBYTE1 .. AL_SBYTE6
  std::array<int16_t, 2> strategy_words{};  // AL_SWORD1, AL_SWORD2
  uint8_t hp = 0;
  uint8_t ap = 0;
  uint8_t weapon = 0;   // AL_WEAPONTYPE (retail) / AL_WEAPONNUM
  uint8_t open_al = 0;  // AL_OPENAL, enhanced records only
  uint8_t collision_count = 0;
  uint8_t collision_flags = 0;
  int16_t vx = 0;
  int16_t vy = 0;
  int16_t vz = 0;
  uint8_t hit_flags = 0;
  // Copies of extended-record bytes, kept in step with `extended` by the pool.
  uint8_t collision_frame = 0;   // ALX_COLFRAME
  uint8_t anim_frame = 0;        // ALX_ANIMFRAME
  uint8_t sound1 = 0;            // ALX_SND1
  uint8_t sound2 = 0;            // ALX_SND2
  uint16_t collision_table = 0;  // ALX_COLTAB
  uint8_t tx = 0;                // ALX_TX
  uint8_t ty = 0;                // ALX_TY
  uint16_t fire_object = 0;      // ALX_FIREOBJPTR, a handle
  uint8_t strategy_state = 0;    // ALX_STRATSTATE
  // The raw extended record: 54 bytes used by retail records, 56 by enhanced ones.
  std::array<uint8_t, 56> extended{};

  bool operator==(const GameObject&) const = default;
};

// Save order: declaration order, arrays element by element (121 bytes).
template <typename Object>
requires std::is_same_v<std::remove_const_t<Object>, GameObject>
auto state_fields(Object& o) {
  return std::tie(o.shape, o.linked_object, o.flags, o.type, o.count, o.count1, o.world_x,
                  o.world_y, o.world_z, o.rot_x, o.rot_y, o.rot_z, o.speed, o.strategy,
                  o.immune_object, o.collision_object, o.strategy_flags, o.skid_y, o.strategy_bytes,
                  o.strategy_words, o.hp, o.ap, o.weapon, o.open_al, o.collision_count,
                  o.collision_flags, o.vx, o.vy, o.vz, o.hit_flags, o.collision_frame, o.anim_frame,
                  o.sound1, o.sound2, o.collision_table, o.tx, o.ty, o.fire_object,
                  o.strategy_state, o.extended);
}

inline constexpr size_t kGameObjectStateSize = 121;

}  // namespace zorvane::simulation
