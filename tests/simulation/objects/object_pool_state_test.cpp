// The object pool's save-state record.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/objects/object_pool.h"
#include "tests/simulation/failure.h"

namespace zorvane::simulation {
namespace {

using test::put_le;
using Bytes = std::vector<uint8_t>;
using enum ObjectMemoryLayout;

// Active 3, 5, 1 (in that order), free the rest; slot 2 reused once; varied contents.
ObjectPool sample_pool(size_t capacity, ObjectMemoryLayout layout) {
  ObjectPool pool(capacity, layout);
  // Each object is inserted at the head, so the list runs opposite to the order of allocation.
  for (int i = 0; i < 5; ++i) pool.allocate_after(0);  // 5 4 3 2 1
  pool.remove(2);
  pool.remove(4);
  // Freed slots come back last in, first out: 4 was freed after 2 and is therefore reused first.
  pool.allocate_after(0);  // 4 again, at the head
  pool.remove(4);
  // Sets the order of both lists directly. Together they must name every slot exactly once, so the
  // lambda lists all handles from the top down except the three active ones; capacity 6 gives 6,
  // 4, 2.
  pool.restore_lists({3, 5, 1}, [&] {
    std::vector<uint16_t> free;
    for (uint16_t h = static_cast<uint16_t>(capacity); h >= 1; --h) {
      if (h != 1 && h != 3 && h != 5) free.push_back(h);
    }
    return free;
  }());
  GameObject& a = pool.at(3);
  a.shape = 0x1234;
  // The top byte is set because the three-byte strategy of the base record cannot hold it, while
  // the save record must.
  a.strategy = 0xFF0A8000;
  a.strategy_bytes = {-1, 2, -3, 4, -5, 6};
  a.linked_object = 5;
  a.fire_object = 1;
  a.extended[55] = 0x99;
  pool.at(5).world_z = -3000;
  pool.at(1).collision_table = 0xBEEF;
  return pool;
}

// The size splits into a 7-byte header, two lists with a 4-byte count each, an 8-byte counter, 81
// generations of 8 bytes and 81 slots of 121 bytes. For capacity 70 that is 15 + 140 + 8 + 648 +
// 9801 = 10612. Only the lists grow with the capacity: ten more handles add 20 bytes, since both
// pools store 81 slots, slot 0 included.
TEST(ObjectPoolState, RecordLayout) {
  const ObjectPool pool = sample_pool(70, Enhanced);
  const Bytes bytes = pool.save_state();
  ASSERT_EQ(bytes.size(), 10612u);
  EXPECT_EQ(sample_pool(80, Retail).save_state().size(), 10632u);
  // Version 1 in four bytes, capacity 70 in two, then 1 for the Enhanced layout.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7), (Bytes{1, 0, 0, 0, 70, 0, 1}));
  // Active count and the list from the head.
  EXPECT_EQ(Bytes(bytes.begin() + 7, bytes.begin() + 17), (Bytes{3, 0, 0, 0, 3, 0, 5, 0, 1, 0}));
  // Free count 67, first free handle 70.
  EXPECT_EQ(Bytes(bytes.begin() + 17, bytes.begin() + 23), (Bytes{67, 0, 0, 0, 70, 0}));
  // The two lists always hold `capacity` handles between them, so the counter's place does not
  // depend on how many are active.
  const size_t counter = 15 + 2 * 70;
  EXPECT_EQ(bytes[counter], pool.generation_counter());
  EXPECT_EQ(bytes[counter + 8 + 8 * 3], pool.generation(3));
  const size_t slot3 = 671 + 2 * 70 + 121 * 3;
  EXPECT_EQ(bytes[slot3], 0x34);
  EXPECT_EQ(bytes[slot3 + 1], 0x12);
  EXPECT_EQ(bytes[slot3 + 21], 0xFF);  // top byte of the strategy
  EXPECT_EQ(bytes[slot3 + 31], 0xFF);  // strategy byte 0
  // The raw extended bytes fill the end of the slot record: 65 + 56 = 121.
  EXPECT_EQ(bytes[slot3 + 65 + 55], 0x99);

  // Each field of the slot record at its own offset.
  ObjectPool marked(70, Enhanced);
  const uint16_t h = marked.allocate_after(0);
  GameObject& o = marked.at(h);
  // No byte value is used twice, so a field written at the wrong offset or with its bytes swapped
  // cannot match by accident.
  o.linked_object = 0x0102;
  o.world_x = 0x0304;
  o.rot_z = 0x05;
  o.immune_object = 0x0607;
  o.strategy_flags[3] = 0x08;
  o.strategy_words[1] = 0x090A;
  o.hp = 0x0B;
  o.weapon = 0x0C;
  o.open_al = 0x0D;
  o.vz = 0x0E0F;
  o.collision_frame = 0x10;
  o.collision_table = 0x1112;
  o.fire_object = 0x1314;
  o.strategy_state = 0x15;
  const Bytes record = marked.save_state();
  const size_t slot = 671 + 2 * 70 + 121 * h;
  const struct {
    size_t offset;
    uint8_t value;
  } fields[] = {{2, 0x02},  {8, 0x04},  {16, 0x05}, {22, 0x07}, {29, 0x08}, {39, 0x0A},
                {40, 0x09}, {41, 0x0B}, {43, 0x0C}, {44, 0x0D}, {51, 0x0F}, {52, 0x0E},
                {54, 0x10}, {58, 0x12}, {59, 0x11}, {62, 0x14}, {63, 0x13}, {64, 0x15}};
  for (const auto& f : fields) EXPECT_EQ(record[slot + f.offset], f.value) << f.offset;
}

TEST(ObjectPoolState, SaveLoadSaveIsIdentical) {
  for (const auto layout : {Retail, Enhanced}) {
    for (const size_t capacity : {size_t{6}, size_t{70}, size_t{80}}) {
      const ObjectPool original = sample_pool(capacity, layout);
      const Bytes saved = original.save_state();
      ObjectPool loaded(capacity, layout);
      loaded.load_state(saved);
      // Saving again compares everything the record holds; the checks after it say which part
      // differs when this one fails.
      EXPECT_EQ(loaded.save_state(), saved);
      EXPECT_EQ(loaded.active_handles(), original.active_handles());
      EXPECT_EQ(loaded.free_handles(), original.free_handles());
      EXPECT_EQ(loaded.generation(3), original.generation(3));
      EXPECT_EQ(loaded.at(3), original.at(3));
      // The loaded pool carries on exactly as the original would.
      ObjectPool carried_on = original;
      // Equal contents are not enough: the free-list order decides which handle comes next, and
      // the counter decides its generation. Both show in the final comparison.
      EXPECT_EQ(loaded.allocate_after(5), carried_on.allocate_after(5));
      EXPECT_TRUE(loaded.remove(3));
      EXPECT_TRUE(carried_on.remove(3));
      EXPECT_EQ(loaded.save_state(), carried_on.save_state());
    }
  }
}

// Capacity 6: lists at 11..(11 + 2A), counter at 27, generations at 35, slots at 683.
constexpr size_t kCapacity = 6;
// Two 4-byte list counts and the 7-byte header make 15, and the lists add 12, so the counter is at
// 27.
constexpr size_t kCounter = 15 + 2 * kCapacity;
constexpr size_t kGenerations = kCounter + 8;

// Each row damages one thing in an otherwise valid record, so the message shows which check caught
// it. The lists start at byte 11 with 3, 5, 1, so setting byte 13 to 3 lists that handle twice.
TEST(ObjectPoolState, DamagedRecordsAreRejectedAndChangeNothing) {
  const test::RecordDamage cases[] = {
      {"version 2", [](Bytes& b) { b[0] = 2; }, "incompatible object-pool state"},
      {"version 0", [](Bytes& b) { b[0] = 0; }, "incompatible object-pool state"},
      {"capacity", [](Bytes& b) { b[4] = 7; }, "incompatible object-pool state"},
      {"layout", [](Bytes& b) { b[6] = 1; }, "incompatible object-pool state"},
      {"unknown layout", [](Bytes& b) { b[6] = 2; }, "incompatible object-pool state"},
      {"one byte more", [](Bytes& b) { b.push_back(0); }, "save state has trailing fields"},
      {"one byte less", [](Bytes& b) { b.pop_back(); }, "truncated save state"},
      {"header only", [](Bytes& b) { b.resize(5); }, "truncated save state"},
      {"counter all ones", [](Bytes& b) { put_le(b, kCounter, ~uint64_t{0}, 8); },
       "exhausted object-pool generation counter"},
      {"generation above counter", [](Bytes& b) { put_le(b, kGenerations + 8 * 4, 1000, 8); },
       "invalid object-pool state"},
      {"active slot with generation 0", [](Bytes& b) { put_le(b, kGenerations + 8 * 3, 0, 8); },
       "invalid object-pool state"},
      {"counter below a generation", [](Bytes& b) { put_le(b, kCounter, 2, 8); },
       "invalid object-pool state"},
      {"handle 0 in the active list", [](Bytes& b) { b[11] = 0; },
       "restored object list contains an invalid slot"},
      {"handle above the capacity", [](Bytes& b) { b[11] = 7; },
       "restored object list contains an invalid slot"},
      {"handle listed twice", [](Bytes& b) { b[13] = 3; },
       "restored object list contains an invalid slot"},
      {"lists too short",
       [](Bytes& b) {
         // Count and handle are removed together so that the fields behind them still line up.
         // What remains wrong is that slot 1 is in neither list.
         b[7] = 2;  // drop the last active handle
         b.erase(b.begin() + 15, b.begin() + 17);
       },
       "restored object lists do not cover every slot"},
      {"list count beyond the input", [](Bytes& b) { put_le(b, 7, 0x10000000, 4); },
       "invalid save-state vector length"},
  };
  ObjectPool pool = sample_pool(kCapacity, Retail);
  // Makes the target differ from the source record, so a partly applied load could not pass as
  // unchanged.
  pool.at(1).hp = 0x42;
  test::expect_rejected(pool, sample_pool(kCapacity, Retail).save_state(), cases);
}

// Slot 0 can never be a handle and slot 2 is free here, yet both have a place in the record.
// Loading keeps their bytes instead of clearing them, otherwise saving again would not give an
// identical record.
TEST(ObjectPoolState, StoredContentsOfInactiveSlotsAreTakenAsStored) {
  Bytes bytes = sample_pool(kCapacity, Retail).save_state();
  const size_t slot0 = 671 + 2 * kCapacity;
  bytes[slot0] = 0x77;             // slot 0's shape
  bytes[slot0 + 121 * 2 + 5] = 9;  // inactive slot 2's type
  ObjectPool pool(kCapacity, Retail);
  pool.load_state(bytes);
  EXPECT_EQ(pool.save_state(), bytes);
}

}  // namespace
}  // namespace zorvane::simulation
