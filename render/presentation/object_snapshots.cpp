/*
 * Copies the poses of active objects out of the simulation and pairs poses between two such
 * tables. Capture reduces a presentable object to its position, widened angles, rotation and the
 * identity fields that the lookups compare. The ship lookup goes straight to a handle and then
 * checks identity, while the reticle lookup searches the previous table by kind and distance. The
 * reticle result points into that table, which must stay alive and unchanged while the pointer is
 * in use.
 */
#include "render/presentation/object_snapshots.h"

#include <array>
#include <cstdlib>

#include "simulation/math/trig_tables.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::render {
namespace {

constexpr uint8_t kHiddenFlag = 0x08;     // AL_SFLAGS4 bit 3: not presented
constexpr uint8_t kExplodingFlag = 0x01;  // AL_FLAGS bit 0: AL_COUNT is meaningful

// The generation tells a reused slot from the object that held it before, even when shape,
// strategy and type are equal.
bool same_identity(const ObjectPresentationSnapshot& a, const ObjectPresentationSnapshot& b) {
  return a.generation == b.generation && a.shape == b.shape && a.strategy == b.strategy &&
         a.type == b.type;
}

// Leaves the generation out, so an entry from another slot or allocation can still match.
bool same_kind(const ObjectPresentationSnapshot& a, const ObjectPresentationSnapshot& b) {
  return a.strategy == b.strategy && a.shape == b.shape && a.type == b.type;
}

// The target's identity fields and count keep their old values.
void copy_pose(const ObjectPresentationSnapshot& from, ObjectPresentationSnapshot& to) {
  to.x = from.x;
  to.y = from.y;
  to.z = from.z;
  to.angle_x = from.angle_x;
  to.angle_y = from.angle_y;
  to.angle_z = from.angle_z;
  to.matrix = from.matrix;
}

// Squared distance of `object` from `anchor` in the periodic 16-bit world.
int64_t squared_offset(const ObjectPresentationSnapshot& object,
                       const ObjectPresentationSnapshot& anchor) {
  // Widening comes before the subtraction so that it cannot overflow. Across the seam, -32760
  // minus 32760 is -65520, which wraps to 16. Three squares of up to 2^30 can exceed 32 bits,
  // hence the 64-bit sum.
  const std::array<int64_t, 3> d{simulation::wrap16(int64_t{object.x} - anchor.x),
                                 simulation::wrap16(int64_t{object.y} - anchor.y),
                                 simulation::wrap16(int64_t{object.z} - anchor.z)};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

}  // namespace

simulation::MatrixQ15 object_snapshot_matrix(const simulation::TrigTables& trig, uint16_t angle_x,
                                             uint16_t angle_y, uint16_t angle_z) {
  return simulation::transpose_q15(simulation::rotation_matrix_q15(
      trig, simulation::wrap16(-int64_t{angle_x}), simulation::wrap16(-int64_t{angle_y}),
      simulation::wrap16(-int64_t{angle_z})));
}

ObjectSnapshotTable capture_object_snapshots(const simulation::ObjectPool& pool,
                                             const simulation::TrigTables& trig) {
  ObjectSnapshotTable table;
  table.max_load_factor(1.0F);
  for (const uint16_t handle : pool.active_handles()) {
    const simulation::GameObject& object = pool.at(handle);
    // A hidden object is missing from the table altogether, so the lookups treat it as absent: a
    // hidden ship makes anchor_player_overlay return false.
    if ((object.strategy_flags[3] & kHiddenFlag) != 0) continue;
    ObjectPresentationSnapshot snapshot;
    snapshot.x = object.world_x;
    snapshot.y = object.world_y;
    snapshot.z = object.world_z;
    // A quarter turn of 64 becomes 16384, a quarter of 65536; the low byte leaves room for angles
    // between two ticks.
    snapshot.angle_x = static_cast<uint16_t>(object.rot_x << 8);
    snapshot.angle_y = static_cast<uint16_t>(object.rot_y << 8);
    snapshot.angle_z = static_cast<uint16_t>(object.rot_z << 8);
    snapshot.matrix =
        object_snapshot_matrix(trig, snapshot.angle_x, snapshot.angle_y, snapshot.angle_z);
    snapshot.shape = object.shape;
    snapshot.strategy = object.strategy;
    snapshot.type = object.type;
    snapshot.generation = pool.generation(handle);
    snapshot.count = (object.flags & kExplodingFlag) != 0 ? object.count : 0;
    table.emplace(handle, snapshot);
  }
  return table;
}

bool anchor_player_overlay(ObjectPresentationSnapshot& previous_pose,
                           ObjectPresentationSnapshot& current_pose,
                           const ObjectSnapshotTable& previous, const ObjectSnapshotTable& current,
                           uint16_t handle) {
  // Looked up before anything is written, which is what keeps the outputs untouched on failure.
  const auto now = current.find(handle);
  if (now == current.end()) return false;
  const auto before = previous.find(handle);
  // Without the identity check, a new object in a reused slot would appear to travel from where
  // the old one was.
  const bool paired = before != previous.end() && same_identity(before->second, now->second);
  copy_pose(paired ? before->second : now->second, previous_pose);
  copy_pose(now->second, current_pose);
  return true;
}

const ObjectPresentationSnapshot* reticle_previous_snapshot(
    const ObjectPresentationSnapshot& reticle, const ObjectSnapshotTable& current,
    const ObjectSnapshotTable& previous, uint16_t anchor_handle) {
  const auto anchor_now = current.find(anchor_handle);
  const auto anchor_before = previous.find(anchor_handle);
  if (anchor_now == current.end() || anchor_before == previous.end()) return nullptr;
  // Each reticle distance is taken from the ship's position in the same table, so the ship's own
  // movement between the tables does not disturb the match.
  const int64_t reticle_distance = squared_offset(reticle, anchor_now->second);

  // The table's iteration order is unspecified, so equal distances are settled by handle.
  const ObjectPresentationSnapshot* best = nullptr;
  uint16_t best_handle = 0;
  int64_t best_difference = 0;
  for (const auto& [handle, entry] : previous) {
    if (!same_kind(entry, reticle)) continue;
    // Compares squared distances in exact integers: against 10000, an entry at 9000 (difference
    // 1000) beats one at 12000 (difference 2000).
    const int64_t difference =
        std::llabs(squared_offset(entry, anchor_before->second) - reticle_distance);
    if (best == nullptr || difference < best_difference ||
        (difference == best_difference && handle < best_handle)) {
      best = &entry;
      best_handle = handle;
      best_difference = difference;
    }
  }
  return best;
}

}  // namespace zorvane::render
