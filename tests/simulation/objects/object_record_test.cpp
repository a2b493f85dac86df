/*
 * Checks how object records in cartridge memory are turned into GameObject fields and back, for
 * two layouts that differ in size and in some offsets. Records are filled with bytes that count
 * upwards, so a decoded value reveals the offset it was read from. The layout is chosen from
 * symbol names or from a record size, and then has to be passed to each decode and encode call
 * together with a span of exactly that layout's size. What a record does not hold stays untouched
 * in the object, and the link bytes at its start stay untouched in the record.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/objects/object_memory_layout.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::simulation {
namespace {

using Bytes = std::vector<uint8_t>;
using enum ObjectMemoryLayout;

// A record whose byte i is 0x40 + i, so every field decodes to a value that names its bytes.
Bytes numbered_record(ObjectMemoryLayout layout) {
  Bytes record(base_record_size(layout));
  // Even the last byte of the larger record, 0x40 + 56 = 0x78, fits without wrapping, so no two
  // bytes are alike. Words are little-endian: bytes 4 and 5 are 0x44 and 0x45 and give shape
  // 0x4544.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x40 + i);
  return record;
}

TEST(ObjectMemoryLayout, SizesAndChoice) {
  EXPECT_EQ(base_record_size(Retail), 56u);
  EXPECT_EQ(base_record_size(Enhanced), 57u);
  EXPECT_EQ(extended_record_size(Retail), 54u);
  EXPECT_EQ(extended_record_size(Enhanced), 56u);

  // Enhanced needs both AL_WEAPONNUM and ALX_FRAME. Either one alone, or two symbols with other
  // names, falls back to Retail.
  const struct {
    std::vector<std::string> names;
    ObjectMemoryLayout expected;
  } cases[] = {
      {{}, Retail},
      {{"AL_WEAPONNUM"}, Retail},
      {{"ALX_FRAME"}, Retail},
      {{"AL_WEAPONTYPE", "ALX_COLFRAME"}, Retail},
      {{"AL_WEAPONNUM", "ALX_FRAME"}, Enhanced},
  };
  for (const auto& c : cases) {
    testing::CartridgeKit kit;
    for (const auto& name : c.names) kit.symbol(name, 0x0035);
    EXPECT_EQ(choose_object_memory_layout(kit.symbols()), c.expected) << c.names.size();
  }
}

TEST(ObjectMemoryLayout, RecordSizeNamesTheSameLayout) {
  // 56 is also the size of an extended Enhanced record, but this lookup goes by base records, so
  // it means Retail.
  EXPECT_EQ(object_memory_layout_for_record_size(56), Retail);
  EXPECT_EQ(object_memory_layout_for_record_size(57), Enhanced);
  // 0x10038 is 56 with a higher bit set, and would pass as Retail if the size were cut to 16 bits
  // before the comparison.
  for (const uint32_t size : {0u, 54u, 55u, 58u, 0x10038u}) {
    EXPECT_FALSE(object_memory_layout_for_record_size(size).has_value()) << size;
  }
}

TEST(ObjectRecord, DecodesEveryFieldFromItsOffset) {
  // Each row gives the value expected under either layout. Enhanced has weapon at offset 53
  // instead of 44, so the fields from collision_count to hit_flags move down by one, for example
  // from 0x6D to 0x6C. It then adds open_al at 54, which pushes strategy_bytes 4 and 5 up by one.
  const struct Row {
    const char* name;
    uint32_t (*get)(const GameObject&);
    uint32_t retail, enhanced;
  } rows[] = {
      {"shape", [](const GameObject& o) -> uint32_t { return o.shape; }, 0x4544, 0x4544},
      {"linked_object", [](const GameObject& o) -> uint32_t { return o.linked_object; }, 0x4746,
       0x4746},
      {"flags", [](const GameObject& o) -> uint32_t { return o.flags; }, 0x48, 0x48},
      {"count1", [](const GameObject& o) -> uint32_t { return o.count1; }, 0x4B, 0x4B},
      {"world_z", [](const GameObject& o) -> uint32_t { return uint16_t(o.world_z); }, 0x5150,
       0x5150},
      {"speed", [](const GameObject& o) -> uint32_t { return uint8_t(o.speed); }, 0x55, 0x55},
      {"strategy", [](const GameObject& o) -> uint32_t { return o.strategy; }, 0x585756, 0x585756},
      {"immune_object", [](const GameObject& o) -> uint32_t { return o.immune_object; }, 0x5A59,
       0x5A59},
      {"collision_object", [](const GameObject& o) -> uint32_t { return o.collision_object; },
       0x5C5B, 0x5C5B},
      {"strategy_flags 3", [](const GameObject& o) -> uint32_t { return o.strategy_flags[3]; },
       0x60, 0x60},
      {"skid_y", [](const GameObject& o) -> uint32_t { return uint8_t(o.skid_y); }, 0x61, 0x61},
      {"strategy_bytes 3",
       [](const GameObject& o) -> uint32_t { return uint8_t(o.strategy_bytes[3]); }, 0x65, 0x65},
      {"strategy_words 1",
       [](const GameObject& o) -> uint32_t { return uint16_t(o.strategy_words[1]); }, 0x6968,
       0x6968},
      {"ap", [](const GameObject& o) -> uint32_t { return o.ap; }, 0x6B, 0x6B},
      {"weapon", [](const GameObject& o) -> uint32_t { return o.weapon; }, 0x6C, 0x75},
      {"open_al", [](const GameObject& o) -> uint32_t { return o.open_al; }, 0x00, 0x76},
      {"collision_count", [](const GameObject& o) -> uint32_t { return o.collision_count; }, 0x6D,
       0x6C},
      {"collision_flags", [](const GameObject& o) -> uint32_t { return o.collision_flags; }, 0x6E,
       0x6D},
      {"vx", [](const GameObject& o) -> uint32_t { return uint16_t(o.vx); }, 0x706F, 0x6F6E},
      {"vz", [](const GameObject& o) -> uint32_t { return uint16_t(o.vz); }, 0x7473, 0x7372},
      {"hit_flags", [](const GameObject& o) -> uint32_t { return o.hit_flags; }, 0x75, 0x74},
      {"strategy_bytes 4",
       [](const GameObject& o) -> uint32_t { return uint8_t(o.strategy_bytes[4]); }, 0x76, 0x77},
      {"strategy_bytes 5",
       [](const GameObject& o) -> uint32_t { return uint8_t(o.strategy_bytes[5]); }, 0x77, 0x78},
  };
  for (const auto layout : {Retail, Enhanced}) {
    // A new object for each layout: the retail record has no open_al, and the 0 expected for it is
    // the value a fresh object starts with.
    GameObject object;
    object_record::decode_base(object, layout, numbered_record(layout));
    for (const Row& row : rows) {
      EXPECT_EQ(row.get(object), layout == Retail ? row.retail : row.enhanced)
          << row.name << " layout " << int(layout);
    }
  }
}

TEST(ObjectRecord, EncodeDecodeReproducesObjectBytes) {
  for (const auto layout : {Retail, Enhanced}) {
    const Bytes record = numbered_record(layout);
    GameObject object;
    object_record::decode_base(object, layout, record);
    // 0xEE does not occur in the numbered record, whose bytes run from 0x40 to 0x78, so a byte
    // that encoding skipped can be recognised.
    Bytes again(record.size(), 0xEE);
    object_record::encode_base(object, layout, again);
    for (size_t i = 0; i < kRecordLinkBytes; ++i) EXPECT_EQ(again[i], 0xEE) << "link byte " << i;
    // Beyond the link bytes the round trip has to be exact, so a byte that decoding did not store
    // in the object would show up here.
    EXPECT_EQ(Bytes(again.begin() + 4, again.end()), Bytes(record.begin() + 4, record.end()));
  }
}

TEST(ObjectRecord, WrongSpanSizeFailsAndWritesNothing) {
  const struct {
    ObjectMemoryLayout layout;
    // One byte off in either direction. 57 and 56 are valid for the other layout, so the size has
    // to be checked against the layout passed in.
    size_t size;
  } cases[] = {{Retail, 57}, {Retail, 55}, {Enhanced, 56}, {Enhanced, 58}};
  for (const auto& c : cases) {
    GameObject object;
    object.shape = 0x1234;
    Bytes record(c.size, 0xEE);
    // The inner handler checks the message and then rethrows, because the macro around it has to
    // see the exception to check its type.
    EXPECT_THROW(
        {
          try {
            object_record::encode_base(object, c.layout, record);
          } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "incorrect native object record size");
            throw;
          }
        },
        std::invalid_argument);
    // The size has to be checked before the first byte is written. Otherwise a refused call would
    // leave a half-written record.
    EXPECT_EQ(record, Bytes(c.size, 0xEE));
    const GameObject before = object;
    EXPECT_THROW(object_record::decode_base(object, c.layout, record), std::invalid_argument);
    EXPECT_EQ(object, before);
  }
}

TEST(ObjectRecord, DecodeKeepsWhatTheRecordDoesNotHold) {
  GameObject object;
  // The record carries three bytes of the strategy, at offsets 22 to 24. Decoding replaces those
  // and keeps the top byte, so 0xAB000000 becomes 0xAB585756.
  object.strategy = 0xAB000000;
  object.open_al = 0x33;
  object.collision_frame = 0x44;
  object.fire_object = 7;
  object.extended[5] = 0x55;
  object_record::decode_base(object, Retail, numbered_record(Retail));
  EXPECT_EQ(object.strategy, 0xAB585756u);
  EXPECT_EQ(object.open_al, 0x33);
  EXPECT_EQ(object.collision_frame, 0x44);
  EXPECT_EQ(object.fire_object, 7);
  EXPECT_EQ(object.extended[5], 0x55);

  // Decodes over the same object. Enhanced does hold open_al, so the 0x33 kept until now gives way
  // to byte 54.
  object_record::decode_base(object, Enhanced, numbered_record(Enhanced));
  EXPECT_EQ(object.strategy, 0xAB585756u);
  EXPECT_EQ(object.weapon, 0x40 + 53);
  EXPECT_EQ(object.open_al, 0x40 + 54);

  // Encoding writes only the low three bytes of the strategy.
  Bytes record(56, 0);
  object_record::encode_base(object, Retail, record);
  EXPECT_EQ(record[22], 0x56);
  EXPECT_EQ(record[23], 0x57);
  EXPECT_EQ(record[24], 0x58);
  // The byte after the strategy belongs to immune_object and is 0x59 here. Writing the strategy as
  // four bytes would put 0xAB there.
  EXPECT_EQ(record[25], object.immune_object & 0xFF);
}

TEST(ObjectRecord, ExtendedRecordFillsCopies) {
  // The numbers are byte offsets within the extended record. From frame onwards each one is two
  // higher in Enhanced, while offsets 18 to 20 are shared by both layouts.
  const struct {
    ObjectMemoryLayout layout;
    uint8_t frame, anim, snd1, snd2, coltab, tx, ty;
  } cases[] = {{Retail, 28, 29, 30, 31, 32, 42, 43}, {Enhanced, 30, 31, 32, 33, 34, 44, 45}};
  for (const auto& c : cases) {
    Bytes record(extended_record_size(c.layout));
    // Bytes run from 0x80 to at most 0xB7, so none of them can be mistaken for the 0xEE fill of
    // the storage below.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x80 + i);
    GameObject object;
    object.extended.fill(0xEE);
    object_record::decode_extended(object, c.layout, record);
    EXPECT_EQ(object.strategy_state, 0x80 + 18);
    // Low byte first: offsets 19 and 20 hold 0x93 and 0x94, giving 0x9493.
    EXPECT_EQ(object.fire_object, 0x80 + 19 + ((0x80 + 20) << 8));
    EXPECT_EQ(object.collision_frame, 0x80 + c.frame);
    EXPECT_EQ(object.anim_frame, 0x80 + c.anim);
    EXPECT_EQ(object.sound1, 0x80 + c.snd1);
    EXPECT_EQ(object.sound2, 0x80 + c.snd2);
    EXPECT_EQ(object.collision_table, (0x80 + c.coltab) | ((0x81 + c.coltab) << 8));
    EXPECT_EQ(object.tx, 0x80 + c.tx);
    EXPECT_EQ(object.ty, 0x80 + c.ty);
    // The raw bytes are kept as well as the decoded fields, so the same data is then in the object
    // twice.
    for (size_t i = 0; i < record.size(); ++i) EXPECT_EQ(object.extended[i], record[i]);
    // A retail record leaves the last two bytes of the storage alone.
    for (size_t i = record.size(); i < object.extended.size(); ++i) {
      EXPECT_EQ(object.extended[i], 0xEE);
    }
  }
}

}  // namespace
}  // namespace zorvane::simulation
