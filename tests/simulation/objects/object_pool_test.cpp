/*
 * Checks how an object pool hands out, links and takes back its slots. Handles run from 1 to the
 * capacity, and 0 stands for no object, for the head of the list and for a refused allocation. A
 * slot moves between an ordered active list and a free list that is used from the front, and each
 * allocation stamps it with the next value of one counter, its generation. Several tests compare
 * save_state() before and after a call, so that a refused call which still changed something shows
 * up.
 */
#include "simulation/objects/object_pool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/simulation/failure.h"

namespace zorvane::simulation {
namespace {

using test::failure_of;
using Handles = std::vector<uint16_t>;
using enum ObjectMemoryLayout;

// Each object goes to the head, so a fresh pool with 4 objects has the active order 4, 3, 2, 1,
// and handle n carries generation n. The tests below rely on both. Asking for more objects than
// the capacity goes unnoticed, since the returned handles are dropped.
ObjectPool filled(size_t capacity, size_t objects, ObjectMemoryLayout layout = Retail) {
  ObjectPool pool(capacity, layout);
  for (size_t i = 0; i < objects; ++i) pool.allocate_after(0);
  return pool;
}

TEST(ObjectPool, CapacityRange) {
  for (const size_t capacity : {size_t{0}, size_t{81}, size_t{1000}}) {
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { ObjectPool pool(capacity, Retail); }),
              "object pool capacity is outside the supported range")
        << capacity;
  }
  ObjectPool largest(80, Enhanced);
  EXPECT_EQ(largest.free_handles().size(), 80u);
  EXPECT_EQ(largest.free_handles().front(), 1);
  EXPECT_EQ(largest.free_handles().back(), 80);
  EXPECT_FALSE(largest.valid_handle(0));
  EXPECT_TRUE(largest.valid_handle(80));
  EXPECT_FALSE(largest.valid_handle(81));
  ObjectPool smallest(1, Retail);
  EXPECT_EQ(smallest.allocate_after(0), 1);
  // A full pool answers 0 instead of throwing, so a caller has to test the handle before using it.
  EXPECT_EQ(smallest.allocate_after(0), 0);
}

TEST(ObjectPool, AllocationOrderAndGenerations) {
  ObjectPool pool(70, Retail);
  EXPECT_EQ(pool.allocate_after(0), 1);
  EXPECT_EQ(pool.allocate_after(0), 2);
  EXPECT_EQ(pool.allocate_after(1), 3);
  EXPECT_EQ(pool.generation(1), 1u);
  EXPECT_EQ(pool.generation(2), 2u);
  EXPECT_EQ(pool.generation(3), 3u);
  // 2 went to the head, 3 right after 1.
  EXPECT_EQ(pool.active_handles(), (Handles{2, 1, 3}));
  EXPECT_EQ(pool.next_active(2), 1);
  EXPECT_EQ(pool.next_active(3), 0);
  // Slot 4 is free and gets the same 0 as handle 3, the end of the list. The answer does not tell
  // the two apart.
  EXPECT_EQ(pool.next_active(4), 0);
  EXPECT_EQ(pool.active_count(), 3u);
  EXPECT_EQ(pool.free_handles().front(), 4);
  EXPECT_EQ(pool.at(3), GameObject{});
}

TEST(ObjectPool, RefusedAllocationUsesNothing) {
  ObjectPool pool = filled(4, 2);
  const auto before = pool.save_state();
  // Slots 3 and 4 are still free, so it is the anchor that is refused here: 3 is inactive, and the
  // others lie outside a pool of 4.
  for (const uint16_t after : {3, 5, 80, 0xFFFF}) {
    EXPECT_EQ(pool.allocate_after(after), 0) << after;
  }
  EXPECT_EQ(pool.save_state(), before);
  pool.allocate_after(0);
  pool.allocate_after(0);
  // Two numbers went to filled() and two to the calls above. Had the four refusals taken one each,
  // the counter would stand at 8.
  EXPECT_EQ(pool.generation_counter(), 4u);
  EXPECT_EQ(pool.allocate_after(0), 0);
  EXPECT_EQ(pool.allocate_after(1), 0);
  EXPECT_EQ(pool.generation_counter(), 4u);
}

TEST(ObjectPool, RemovedSlotComesBackWithANewGeneration) {
  ObjectPool pool = filled(10, 6);
  const uint64_t old_generation = pool.generation(5);
  pool.at(5).shape = 77;
  EXPECT_TRUE(pool.remove(5));
  EXPECT_EQ(pool.generation(5), 0u);
  EXPECT_FALSE(pool.is_active(5));
  EXPECT_EQ(pool.free_handles().front(), 5);
  EXPECT_EQ(pool.allocate_after(0), 5);
  // Six numbers were used before the removal, so generation 5 gives way to 7. A handle kept
  // together with its generation can thus tell the new object from the old one in the same slot.
  EXPECT_GT(pool.generation(5), old_generation);
  EXPECT_EQ(pool.at(5), GameObject{});
}

TEST(ObjectPool, RemovalUnlinksFromAnyPosition) {
  // Head, middle and tail of the list, which each have different neighbours to relink.
  const struct {
    uint16_t removed;
    Handles expected;
  } cases[] = {{4, {3, 2, 1}}, {2, {4, 3, 1}}, {1, {4, 3, 2}}};
  for (const auto& c : cases) {
    ObjectPool pool = filled(8, 4);  // active 4, 3, 2, 1
    EXPECT_TRUE(pool.remove(c.removed));
    EXPECT_EQ(pool.active_handles(), c.expected) << c.removed;
    // The links run both ways: allocating after each survivor keeps the list whole.
    for (const uint16_t h : c.expected) EXPECT_NE(pool.allocate_after(h), 0);
    EXPECT_EQ(pool.active_handles().size(), 6u);
    EXPECT_EQ(pool.active_count(), 6u);
  }
}

TEST(ObjectPool, RemovalClearsEveryReferenceToTheObject) {
  ObjectPool pool = filled(10, 4);
  GameObject& a = pool.at(1);
  a.linked_object = 3;
  a.immune_object = 3;
  // This reference names another object and must outlive the removal of 3, so clearing has to
  // compare handles rather than wipe the fields.
  a.collision_object = 2;
  GameObject& b = pool.at(2);
  b.collision_object = 3;
  b.fire_object = 3;
  pool.at(4).linked_object = 3;
  EXPECT_TRUE(pool.remove(3));
  EXPECT_EQ(pool.at(1).linked_object, 0);
  EXPECT_EQ(pool.at(1).immune_object, 0);
  EXPECT_EQ(pool.at(1).collision_object, 2);
  EXPECT_EQ(pool.at(2).collision_object, 0);
  EXPECT_EQ(pool.at(2).fire_object, 0);
  EXPECT_EQ(pool.at(4).linked_object, 0);
}

TEST(ObjectPool, RefusedRemovalChangesNothing) {
  ObjectPool pool = filled(10, 3);
  pool.remove(2);
  const auto before = pool.save_state();
  // In order: no object, a slot already removed, a slot never used, a handle past this pool's
  // capacity, and one past the largest capacity.
  for (const uint16_t h : {0, 2, 4, 11, 81}) EXPECT_FALSE(pool.remove(h)) << h;
  EXPECT_EQ(pool.save_state(), before);
}

TEST(ObjectPool, ResetKeepsCounting) {
  ObjectPool pool = filled(10, 3);
  pool.at(2).hp = 9;
  pool.reset();
  EXPECT_TRUE(pool.active_handles().empty());
  EXPECT_EQ(pool.free_handles(), (Handles{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(pool.allocate_after(0), 1);
  // The three objects before the reset used 1 to 3. Starting again at 1 would make a handle and
  // generation kept from before the reset match a new object.
  EXPECT_EQ(pool.generation(1), 4u);
  EXPECT_EQ(pool.at(1), GameObject{});
}

TEST(ObjectPool, InactiveHandleMessage) {
  ObjectPool pool = filled(10, 1);
  const ObjectPool& view = pool;
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.at(2); }), "inactive object handle 2");
  EXPECT_EQ(failure_of<std::out_of_range>([&] { view.at(0); }), "inactive object handle 0");
  EXPECT_EQ(failure_of<std::out_of_range>([&] { view.at(65535); }), "inactive object handle 65535");
}

TEST(ObjectPool, RestoreListsRejectsBadVectors) {
  // For a pool of 4, the first two rows hold three and five entries in total. The others hold
  // four, so the count passes, but a slot is repeated within a list or across both, or is 0 or 5.
  const struct {
    Handles active, free;
    const char* message;
  } cases[] = {
      {{1, 2}, {3}, "restored object lists do not cover every slot"},
      {{1, 2}, {3, 4, 5}, "restored object lists do not cover every slot"},
      {{1, 2}, {2, 4}, "restored object list contains an invalid slot"},
      {{1, 1}, {3, 4}, "restored object list contains an invalid slot"},
      {{0, 2}, {3, 4}, "restored object list contains an invalid slot"},
      {{5, 2}, {3, 4}, "restored object list contains an invalid slot"},
      {{}, {1, 2, 3, 3}, "restored object list contains an invalid slot"},
  };
  for (const auto& c : cases) {
    ObjectPool pool = filled(4, 2);
    // A value other than the default, so that a failed restore which cleared objects would show in
    // the comparison.
    pool.at(1).hp = 3;
    const auto before = pool.save_state();
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { pool.restore_lists(c.active, c.free); }),
              c.message);
    EXPECT_EQ(pool.save_state(), before);
  }
}

TEST(ObjectPool, RestoreListsKeepsSurvivorsAndRenewsNewcomers) {
  ObjectPool pool = filled(6, 3);  // active 3, 2, 1 with generations 3, 2, 1
  pool.at(1).hp = 11;
  pool.at(2).hp = 22;
  // Slot 1 is active before and after and keeps its object and generation. Slots 5 and 4 are
  // newcomers, and 3 and 2 are dropped.
  pool.restore_lists({5, 1, 4}, {6, 3, 2});
  EXPECT_EQ(pool.active_handles(), (Handles{5, 1, 4}));
  EXPECT_EQ(pool.free_handles(), (Handles{6, 3, 2}));
  EXPECT_EQ(pool.active_count(), 3u);
  EXPECT_EQ(pool.generation(1), 1u);
  EXPECT_EQ(pool.at(1).hp, 11);
  // Slot 4 before slot 5, whatever the list order.
  EXPECT_EQ(pool.generation(4), 4u);
  EXPECT_EQ(pool.generation(5), 5u);
  EXPECT_EQ(pool.at(4), GameObject{});
  EXPECT_EQ(pool.generation(2), 0u);
  // A dropped slot comes back cleared.
  pool.restore_lists({2, 5, 1, 4}, {6, 3});
  EXPECT_EQ(pool.at(2), GameObject{});
  // Slot 2 is the one newcomer this time, so it takes the number after 5, while 5, 1 and 4 stay as
  // they are.
  EXPECT_EQ(pool.generation(2), 6u);
  // The rebuilt links are usable both ways.
  EXPECT_TRUE(pool.remove(1));
  EXPECT_EQ(pool.active_handles(), (Handles{2, 5, 4}));
  // The removed slot went to the front of the free list, making it 1, 6, 3, so it is the next one
  // out. Linking it after 4 also tests the tail.
  EXPECT_EQ(pool.allocate_after(4), 1);
  EXPECT_EQ(pool.active_handles(), (Handles{2, 5, 4, 1}));
  EXPECT_EQ(pool.free_handles(), (Handles{6, 3}));
  pool.restore_lists({}, {1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(pool.active_handles().empty());
  EXPECT_EQ(pool.allocate_after(0), 1);
}

// The copy back after a ROM call asks whether the cartridge left the lists as they were.
TEST(ObjectPool, HoldsListsOnlyInTheirOwnOrder) {
  ObjectPool pool = filled(6, 3);  // active 3, 2, 1; free 4, 5, 6
  pool.remove(2);                  // free 2, 4, 5, 6
  // Contents and order both have to match. The false rows swap two active or two free slots, move
  // a slot from one list to the other, or leave out slot 6, which gives false and not an
  // exception.
  const struct {
    Handles active, free;
    bool held;
  } cases[] = {
      {{3, 1}, {2, 4, 5, 6}, true},  {{1, 3}, {2, 4, 5, 6}, false}, {{3, 1}, {4, 2, 5, 6}, false},
      {{3, 1, 2}, {4, 5, 6}, false}, {{3}, {1, 2, 4, 5, 6}, false}, {{3, 1}, {2, 4, 5}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(pool.holds_lists(c.active, c.free), c.held);
  // Restoring the pool's own lists changes nothing, generations included.
  const auto before = pool.save_state();
  pool.restore_lists({3, 1}, {2, 4, 5, 6});
  EXPECT_EQ(pool.save_state(), before);
}

}  // namespace
}  // namespace zorvane::simulation
