/*
 * Checks a per-slot memory of decoded object records: what was decoded, from which bytes, and
 * under which layout. One call tells whether object and bytes still match what was remembered, and
 * another gives the remembered bytes back for an object that has not changed. Both take a slot
 * number, and a slot that was never remembered does not match. The four list-link bytes at the
 * start of a base record lie outside the comparison and are not written back.
 */
#include "simulation/objects/decoded_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zorvane::simulation {
namespace {

constexpr ObjectMemoryLayout kRetail = ObjectMemoryLayout::Retail;

// One altered input per row: `change` edits copies of the object, the base bytes and the extended
// bytes, and `unchanged` is the answer expected afterwards.
struct Lookup {
  const char* name;
  std::function<void(GameObject&, std::vector<uint8_t>&, std::vector<uint8_t>&)> change;
  bool unchanged;
};

TEST(DecodedRecords, KnowsARecordOnlyWhileObjectAndBytesAreTheSame) {
  GameObject decoded;
  decoded.hp = 7;
  std::vector<uint8_t> base(base_record_size(kRetail), 0x11);
  std::vector<uint8_t> extended(extended_record_size(kRetail), 0x22);
  const Lookup cases[] = {
      {.name = "as remembered", .change = [](auto&, auto&, auto&) {}, .unchanged = true},
      {.name = "list links differ",
       .change = [](auto&, auto& b, auto&) { b[0] = b[3] = 0x99; },
       .unchanged = true},
      {.name = "an object byte differs",
       .change = [](auto&, auto& b, auto&) { b[4] = 0x99; },
       .unchanged = false},
      {.name = "the last object byte differs",
       .change = [](auto&, auto& b, auto&) { b.back() = 0x99; },
       .unchanged = false},
      {.name = "an extended byte differs",
       .change = [](auto&, auto&, auto& x) { x.back() = 0x99; },
       .unchanged = false},
      {.name = "the object differs",
       .change = [](auto& o, auto&, auto&) { o.anim_frame = 1; },
       .unchanged = false},
  };
  for (const Lookup& row : cases) {
    SCOPED_TRACE(row.name);
    DecodedRecords records(4);
    records.remember(2, decoded, kRetail, base, extended);
    GameObject object = decoded;
    std::vector<uint8_t> b = base;
    std::vector<uint8_t> x = extended;
    row.change(object, b, x);
    EXPECT_EQ(records.unchanged(2, object, kRetail, b, x), row.unchanged);
    EXPECT_FALSE(records.unchanged(1, object, kRetail, b, x)) << "another slot";
    // The same bytes under another layout must not match, since the layout decides what the bytes
    // mean.
    EXPECT_FALSE(records.unchanged(2, object, ObjectMemoryLayout::Enhanced, b, x));
  }
}

TEST(DecodedRecords, RecallGivesTheObjectBytesOfAnUnchangedObjectOnly) {
  GameObject decoded;
  decoded.world_x = 3;
  std::vector<uint8_t> base(base_record_size(kRetail));
  std::vector<uint8_t> extended(extended_record_size(kRetail));
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(i);
  // These ramps are not an encoding of `decoded`, so the bytes can only come back from memory, not
  // from encoding the object again.
  for (size_t i = 0; i < extended.size(); ++i) extended[i] = static_cast<uint8_t>(100 + i);
  DecodedRecords records(4);
  records.remember(3, decoded, kRetail, base, extended);

  // 0xEE occurs in neither ramp, so a byte that recall leaves alone stays recognisable.
  std::vector<uint8_t> b(base.size(), 0xEE);
  std::vector<uint8_t> x(extended.size(), 0xEE);
  ASSERT_TRUE(records.recall(3, decoded, kRetail, b, x));
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), std::vector<uint8_t>(4, 0xEE))
      << "the list links are the caller's";
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.end()),
            std::vector<uint8_t>(base.begin() + 4, base.end()));
  EXPECT_EQ(x, extended);

  GameObject moved = decoded;
  moved.world_x = 4;
  // The buffer already holds the recalled bytes, so a refused recall that wrote its links or
  // contents anyway would show up against this copy.
  std::vector<uint8_t> untouched = b;
  EXPECT_FALSE(records.recall(3, moved, kRetail, b, x));
  EXPECT_FALSE(records.recall(2, decoded, kRetail, b, x));
  EXPECT_EQ(b, untouched);
}

}  // namespace
}  // namespace zorvane::simulation
