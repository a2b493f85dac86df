/*
 * Follows objects from the simulation's pool into a snapshot table keyed by handle, then through
 * the two lookups that pair a frame with the one before it. The player lookup finds the same
 * handle in both tables and uses the generation to tell whether it is still the same object. The
 * reticle lookup goes by kind and by distance from the player's anchor instead, so it needs the
 * anchor in both tables.
 */
#include "render/presentation/object_snapshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "simulation/math/trig_tables.h"
#include "simulation/objects/object_pool.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::render {
namespace {

using simulation::GameObject;
using simulation::ObjectPool;

// SINTAB16 of amplitude 32767 so that the matrices are worth comparing.
simulation::TrigTables trig_tables() {
  zorvane::testing::CartridgeKit kit;
  for (uint32_t i = 0; i < 256; ++i) {
    const auto word =
        static_cast<uint16_t>(std::lround(32767 * std::sin(2 * std::numbers::pi * i / 256)));
    // Words are stored low byte first, and a negative sine keeps its two's complement form: i =
    // 192 gives -32767, which is 0x8001, stored as 0x01 then 0x80.
    kit.byte(0x018200 + 2 * i, static_cast<uint8_t>(word));
    kit.byte(0x018201 + 2 * i, static_cast<uint8_t>(word >> 8));
  }
  kit.symbol("SINTAB", 0x018000).symbol("COSTAB", 0x018100).symbol("SINTAB16", 0x018200);
  simulation::TrigTables tables;
  tables.load(kit.rom(), kit.symbols());
  return tables;
}

// Built once before the tests run and passed to both the capture and the expected matrix, so the
// two can be compared exactly.
const simulation::TrigTables kTrig = trig_tables();

// The whole slot is overwritten, so fields that a test does not name take their defaults. The
// returned handle is the key to look for in the table.
uint16_t add(ObjectPool& pool, const GameObject& object) {
  const uint16_t handle = pool.allocate_after(0);
  pool.at(handle) = object;
  return handle;
}

TEST(ObjectSnapshots, CaptureFillsEveryField) {
  ObjectPool pool(8, simulation::ObjectMemoryLayout::Retail);
  const uint16_t handle = add(pool, {.shape = 0x1234,
                                     .flags = 1,
                                     .type = 5,
                                     .count = 9,
                                     .world_x = -3,
                                     .world_y = 4,
                                     .world_z = 32767,
                                     .rot_x = 0x40,
                                     .rot_y = 0x80,
                                     .rot_z = 0x01,
                                     .strategy = 0xC0FFEE});
  const ObjectSnapshotTable table = capture_object_snapshots(pool, kTrig);
  ASSERT_EQ(table.size(), 1u);
  const ObjectPresentationSnapshot& s = table.at(handle);
  EXPECT_EQ(s.x, -3);
  EXPECT_EQ(s.y, 4);
  EXPECT_EQ(s.z, 32767);
  // The 8-bit angle moves into the high byte, 0x40 to 0x4000, which leaves the low byte free for
  // finer angles.
  EXPECT_EQ(s.angle_x, 0x4000);
  EXPECT_EQ(s.angle_y, 0x8000);
  EXPECT_EQ(s.angle_z, 0x0100);
  // The expected matrix is the transpose of the rotation through the negated angles, made with the
  // same integer routines, so no tolerance is needed.
  EXPECT_EQ(s.matrix, simulation::transpose_q15(
                          simulation::rotation_matrix_q15(kTrig, -0x4000, -0x8000, -0x0100)));
  EXPECT_EQ(s.shape, 0x1234);
  EXPECT_EQ(s.strategy, 0xC0FFEEu);
  EXPECT_EQ(s.type, 5);
  EXPECT_EQ(s.generation, pool.generation(handle));
  EXPECT_EQ(s.count, 9);
}

TEST(ObjectSnapshots, CountOnlyWhileExploding) {
  ObjectPool pool(8, simulation::ObjectMemoryLayout::Retail);
  // 0xFE sets all flags but bit 0, the one that marks an explosion, so the count of 9 must be
  // captured as 0.
  const uint16_t handle = add(pool, {.flags = 0xFE, .count = 9});
  EXPECT_EQ(capture_object_snapshots(pool, kTrig).at(handle).count, 0);
}

TEST(ObjectSnapshots, HiddenObjectsAreLeftOut) {
  ObjectPool pool(8, simulation::ObjectMemoryLayout::Retail);
  GameObject hidden;
  // Bit 3 of this flag byte is what hides the object. Its handle must not appear in the table at
  // all.
  hidden.strategy_flags[3] = 0x08;
  add(pool, hidden);
  const uint16_t shown = add(pool, {.shape = 2});
  const ObjectSnapshotTable table = capture_object_snapshots(pool, kTrig);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_TRUE(table.contains(shown));
}

// The angle follows x, so a copied pose can be recognised by two fields. The default shape 7
// stands for the reticle's kind, and the tests give the anchor shape 1.
ObjectPresentationSnapshot at(int32_t x, uint64_t generation = 1, uint16_t shape = 7) {
  return {.x = x,
          .angle_x = static_cast<uint16_t>(x),
          .shape = shape,
          .strategy = 0x8000,
          .type = 3,
          .generation = generation};
}

TEST(ObjectSnapshots, AnchorPairsTheSameObject) {
  ObjectPresentationSnapshot before{.y = -1}, now{.y = -1};
  // The previous table comes before the current one. Handle 1 is missing from the current table,
  // so there is no pose to anchor to.
  EXPECT_FALSE(anchor_player_overlay(before, now, {{1, at(5)}}, {}, 1));
  EXPECT_EQ(before.y, -1) << "untouched";

  EXPECT_TRUE(anchor_player_overlay(before, now, {{1, at(5)}}, {{1, at(9)}}, 1));
  EXPECT_EQ(before.x, 5);
  EXPECT_EQ(before.angle_x, 5);
  EXPECT_EQ(now.x, 9);

  // The generations 1 and 2 differ, so both poses are taken from the current entry and the overlay
  // does not move between them.
  EXPECT_TRUE(anchor_player_overlay(before, now, {{1, at(5, 1)}}, {{1, at(9, 2)}}, 1));
  EXPECT_EQ(before.x, 9) << "a re-allocated slot has no previous pose";
  EXPECT_EQ(now.x, 9);
  EXPECT_EQ(before.shape, 0) << "only the pose fields are copied";
}

TEST(ObjectSnapshots, ReticleOffsetsWrapAcrossTheWorldSeam) {
  const ObjectPresentationSnapshot reticle = at(-32760);
  // The reticle is -32760 - 32760 = -65520 from its anchor, which wraps to 16 in 16 bits. Handle 5
  // is -16 from the previous anchor, the same distance on the other side. Without the wrap the
  // distance would be 65520 and fit neither entry.
  const ObjectSnapshotTable current{{1, at(32760, 1, 1)}, {2, reticle}};
  // Previous anchor at 0; the entry 16 away matches, the one 300 away does not.
  const ObjectSnapshotTable previous{{1, at(0, 1, 1)}, {4, at(300)}, {5, at(-16)}};
  const ObjectPresentationSnapshot* found =
      reticle_previous_snapshot(reticle, current, previous, 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &previous.at(5));
}

TEST(ObjectSnapshots, ReticleTieGoesToTheLowestHandle) {
  const ObjectPresentationSnapshot reticle = at(10);
  const ObjectSnapshotTable current{{1, at(0, 1, 1)}};
  ObjectSnapshotTable previous{{1, at(0, 1, 1)}};
  // Handle 33 sits at 10 and the others at -10, but all are 10 away from the anchor, so they tie.
  // They are inserted out of order so that 12 cannot win by coming first.
  for (const uint16_t handle : {40, 12, 33, 20})
    previous.emplace(handle, at(handle % 2 ? 10 : -10));
  EXPECT_EQ(reticle_previous_snapshot(reticle, current, previous, 1), &previous.at(12));
}

TEST(ObjectSnapshots, ReticleNeedsItsKindAndTheAnchor) {
  const ObjectPresentationSnapshot reticle = at(10);
  const ObjectSnapshotTable current{{1, at(0, 1, 1)}};
  // Handle 2 is at the reticle's place but has shape 8, so its position must not count.
  const ObjectSnapshotTable other_kinds{{1, at(0, 1, 1)}, {2, at(10, 1, 8)}};
  EXPECT_EQ(reticle_previous_snapshot(reticle, current, other_kinds, 1), nullptr);
  // Handle 2 would fit here, but without handle 1 there is nothing to measure its distance from.
  const ObjectSnapshotTable no_anchor{{2, at(10)}};
  EXPECT_EQ(reticle_previous_snapshot(reticle, current, no_anchor, 1), nullptr);
  EXPECT_EQ(reticle_previous_snapshot(reticle, {}, other_kinds, 1), nullptr);
}

}  // namespace
}  // namespace zorvane::render
