// The pool's byte views: whole records, single base bytes, words, and path bytes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "simulation/objects/object_pool.h"
#include "tests/simulation/failure.h"

namespace zorvane::simulation {
namespace {

using test::failure_of;
using Bytes = std::vector<uint8_t>;
using enum ObjectMemoryLayout;

// Base and extended offsets fail with different texts, so a test can tell which record a path byte
// was sent to.
constexpr const char* kBaseRange = "alien-block byte offset is outside al_size";
constexpr const char* kExtendedRange = "extended alien-block byte offset is outside alx_size";

// The two calls hand out handles 1 and 2, which leaves 3 as the inactive handle used in the
// failure cases.
ObjectPool two_objects(ObjectMemoryLayout layout) {
  ObjectPool pool(10, layout);
  pool.allocate_after(0);
  pool.allocate_after(0);
  return pool;
}

// Offsets 0 to 3 are the list links and are refused in both layouts. Retail ends at 55 and
// Enhanced at 56, so offset 56 is the one that depends on the layout.
TEST(ObjectPoolBytes, BaseByteOffsetRange) {
  const struct {
    ObjectMemoryLayout layout;
    uint16_t offset;
    bool valid;
  } cases[] = {
      {Retail, 0, false},    {Retail, 3, false},   {Retail, 4, true},
      {Retail, 55, true},    {Retail, 56, false},  {Enhanced, 56, true},
      {Enhanced, 57, false}, {Enhanced, 2, false}, {Retail, 0xFFFF, false},
  };
  for (const auto& c : cases) {
    ObjectPool pool = two_objects(c.layout);
    const auto before = pool.save_state();
    if (c.valid) {
      pool.write_base_byte(1, c.offset, 0xA5);
      EXPECT_EQ(pool.read_base_byte(1, c.offset), 0xA5) << c.offset;
    } else {
      EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_base_byte(1, c.offset); }),
                kBaseRange)
          << c.offset;
      EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.write_base_byte(1, c.offset, 1); }),
                kBaseRange);
      EXPECT_EQ(pool.save_state(), before);
    }
  }
}

TEST(ObjectPoolBytes, HandleIsCheckedBeforeTheBaseOffset) {
  ObjectPool pool = two_objects(Retail);
  // Offset 0 is refused too, so the message shows which check comes first: the handle.
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_base_byte(3, 0); }),
            "inactive object handle 3");
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_path_byte(3, 0x10); }),
            "inactive object handle 3");
  // An extended path byte tests its offset first.
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_path_byte(3, 0xB8); }), kExtendedRange);
  // 0x90 is extended byte 16, a valid offset, so this time the handle is what fails.
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_path_byte(3, 0x90); }),
            "inactive object handle 3");
}

// The strategy has only its low three bytes in the base record, at 22 to 24. The top byte 0x7F has
// no offset there and must survive each write.
TEST(ObjectPoolBytes, ByteWritesChangeOneByteOfTheirField) {
  ObjectPool pool = two_objects(Retail);
  GameObject& object = pool.at(1);
  object.strategy = 0x7F123456;
  object.vx = 0x0102;
  pool.write_base_byte(1, 23, 0xAB);  // bits 8-15 of the strategy
  EXPECT_EQ(object.strategy, 0x7F12AB56u);
  pool.write_base_byte(1, 24, 0xCD);
  EXPECT_EQ(object.strategy, 0x7FCDAB56u);
  pool.write_base_byte(1, 48, 0xFF);  // high byte of vx
  EXPECT_EQ(object.vx, static_cast<int16_t>(0xFF02));
  // Words are little-endian: byte 47 gives the untouched 0x02 and byte 48 the new 0xFF.
  EXPECT_EQ(pool.read_base_word(1, 47), 0xFF02);
  // A long is three bytes, so the 0xEE on top is dropped and the stored 0x7F stays.
  pool.write_base_long(1, 22, 0xEE654321);
  EXPECT_EQ(object.strategy, 0x7F654321u);
  pool.write_base_word(1, 4, 0xBEEF);
  EXPECT_EQ(object.shape, 0xBEEF);
  // Slot 2 still equals a default object, so none of the writes reached the neighbouring record.
  EXPECT_EQ(pool.at(2), GameObject{});
}

TEST(ObjectPoolBytes, RefusedWordAndLongWritesChangeNothing) {
  ObjectPool pool = two_objects(Retail);
  pool.at(1).strategy_bytes[5] = 0x11;
  const auto before = pool.save_state();
  // Byte 55 is valid and 56 is not. All bytes of the range must be checked before the first is
  // stored, or 0xFF would already be in byte 55 when the write fails.
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.write_base_word(1, 55, 0xFFFF); }),
            kBaseRange);
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.write_base_long(1, 54, 0xFFFFFF); }),
            kBaseRange);
  // The reverse case: byte 3 is a link and byte 4 is valid, so checking only the last byte would
  // not do.
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.write_base_word(1, 3, 0xFFFF); }), kBaseRange);
  // 0xB7 is extended byte 55, the last one, and the high byte would fall on 56.
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.write_path_word(1, 0xB7, 0xFFFF); }),
            kExtendedRange);
  EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_base_word(1, 55); }), kBaseRange);
  EXPECT_EQ(pool.save_state(), before);
}

TEST(ObjectPoolBytes, PathBytesReachBothRecords) {
  const struct {
    ObjectMemoryLayout layout;
    // The collision frame sits at a different extended offset in each layout, so the same path
    // byte means different things in retail and enhanced pools.
    uint8_t colframe_offset;
  } cases[] = {{Retail, 28}, {Enhanced, 30}};
  for (const auto& c : cases) {
    ObjectPool pool = two_objects(c.layout);
    GameObject& object = pool.at(2);
    object.fire_object = 0x0201;
    // From 0x80 up, a path byte addresses the extended record, here byte 19. That byte mirrors the
    // low half of fire_object, so the write must update both: 0x0201 becomes 0x0207 and the raw
    // byte becomes 0x07.
    pool.write_path_byte(2, 0x80 | 19, 0x07);
    EXPECT_EQ(object.fire_object, 0x0207);
    EXPECT_EQ(object.extended[19], 0x07);
    pool.write_path_byte(2, static_cast<uint8_t>(0x80 | c.colframe_offset), 0x3C);
    EXPECT_EQ(object.collision_frame, 0x3C);
    EXPECT_EQ(pool.read_path_byte(2, static_cast<uint8_t>(0x80 | c.colframe_offset)), 0x3C);
    // Bytes the layout does not mirror are stored only in the raw record; 54 and 55 exist in
    // the storage even for retail records.
    pool.write_path_word(2, 0x80 | 54, 0x9988);
    EXPECT_EQ(object.extended[54], 0x88);
    EXPECT_EQ(object.extended[55], 0x99);
    EXPECT_EQ(pool.read_path_word(2, 0x80 | 54), 0x9988);
    // Below 0x80 the path offset is a plain base offset; 12 is the low byte of world_x.
    pool.write_path_word(2, 12, 0xFEDC);
    EXPECT_EQ(object.world_x, static_cast<int16_t>(0xFEDC));
    EXPECT_EQ(pool.read_path_word(2, 12), 0xFEDC);
    EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_path_byte(2, 0xB8); }), kExtendedRange);
    EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_path_byte(2, 0xFF); }), kExtendedRange);
    EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_path_byte(2, 0x7F); }), kBaseRange);
    // The word at 0x7F would take its high byte from extended byte 0, but base byte 127 is
    // outside every record.
    EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_path_word(2, 0x7F); }), kBaseRange);
  }
}

TEST(ObjectPoolBytes, WholeRecordsGoThroughTheLayout) {
  for (const auto layout : {Retail, Enhanced}) {
    ObjectPool pool = two_objects(layout);
    Bytes record(base_record_size(layout));
    // The largest value is 56 x 3 = 168, so no two offsets hold the same byte and a swapped pair
    // would be noticed.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 3);
    pool.write_base_record(1, record);
    Bytes again(record.size(), 0);
    pool.read_base_record(1, again);
    // The comparison starts at byte 4 because the link bytes belong to the lists, not to the
    // object's contents.
    EXPECT_EQ(Bytes(again.begin() + 4, again.end()), Bytes(record.begin() + 4, record.end()));
    for (uint16_t offset = 4; offset < record.size(); ++offset) {
      EXPECT_EQ(pool.read_base_byte(1, offset), record[offset]) << offset;
    }
    EXPECT_EQ(failure_of<std::out_of_range>([&] { pool.read_base_record(3, again); }),
              "inactive object handle 3");

    Bytes extended(extended_record_size(layout), 0x5A);
    pool.write_extended_record(1, extended);
    // Writing the raw bytes also refreshes the decoded field that mirrors them.
    EXPECT_EQ(pool.at(1).tx, 0x5A);
    const auto before = pool.save_state();
    for (const size_t size : {size_t{53}, size_t{55}, size_t{57}}) {
      const Bytes wrong(size, 1);
      // Guards the list of wrong sizes: a size that is right for the layout would be accepted and
      // is skipped.
      if (size == extended_record_size(layout)) continue;
      EXPECT_EQ(failure_of<std::invalid_argument>([&] { pool.write_extended_record(1, wrong); }),
                "incorrect native object record size");
    }
    // The other layout's size must be refused as well, although the object has storage for
    // extended bytes 54 and 55 in both layouts.
    const Bytes other(extended_record_size(layout == Retail ? Enhanced : Retail), 1);
    EXPECT_THROW(pool.write_extended_record(1, other), std::invalid_argument);
    EXPECT_EQ(pool.save_state(), before);
  }
}

}  // namespace
}  // namespace zorvane::simulation
