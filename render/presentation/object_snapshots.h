// Object poses captured after a logic tick. The driver keeps the previous and the latest table
// and draws objects between them; these lookups pair an object's two poses: the player's ship by
// handle, the aiming reticle by kind and by its distance from the ship.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "simulation/math/fixed_point.h"

namespace zorvane::simulation {
class ObjectPool;
class TrigTables;
}  // namespace zorvane::simulation

namespace zorvane::render {

struct ObjectPresentationSnapshot {
  int32_t x = 0;  // AL_WORLDX .. AL_WORLDZ, widened
  int32_t y = 0;
  int32_t z = 0;
  uint16_t angle_x = 0;  // AL_ROTX .. AL_ROTZ times 256, 1/65536 of a turn
  uint16_t angle_y = 0;
  uint16_t angle_z = 0;
  simulation::MatrixQ15 matrix{};  // the transposed rotation of the negated angles
  uint16_t shape = 0;              // AL_SHAPE
  uint32_t strategy = 0;           // AL_STRATPTR
  uint8_t type = 0;                // AL_TYPE
  uint64_t generation = 0;         // the slot's allocation generation
  uint8_t count = 0;               // AL_COUNT while AL_FLAGS bit 0 is set, else 0
};

using ObjectSnapshotTable = std::unordered_map<uint16_t, ObjectPresentationSnapshot>;

// The rotation a snapshot keeps for its angles: the transposed rotation of the negated angles.
simulation::MatrixQ15 object_snapshot_matrix(const simulation::TrigTables& trig, uint16_t angle_x,
                                             uint16_t angle_y, uint16_t angle_z);

// Every active object except those whose AL_SFLAGS4 bit 3 hides them, keyed by handle.
ObjectSnapshotTable capture_object_snapshots(const simulation::ObjectPool& pool,
                                             const simulation::TrigTables& trig);

// The player's previous and current pose (position, angles and matrix only). False, outputs
// untouched, when `handle` is not in the current table. When the previous table has no entry of
// the same identity (a freed and re-allocated slot, say) both poses are the current one.
bool anchor_player_overlay(ObjectPresentationSnapshot& previous_pose,
                           ObjectPresentationSnapshot& current_pose,
                           const ObjectSnapshotTable& previous, const ObjectSnapshotTable& current,
                           uint16_t handle);

// The previous-table entry of the reticle's kind whose squared distance from the anchor is
// closest to the reticle's own; ties go to the lowest handle. Null when either table lacks the
// anchor or no previous entry has the reticle's kind.
const ObjectPresentationSnapshot* reticle_previous_snapshot(
    const ObjectPresentationSnapshot& reticle, const ObjectSnapshotTable& current,
    const ObjectSnapshotTable& previous, uint16_t anchor_handle);

}  // namespace zorvane::render
