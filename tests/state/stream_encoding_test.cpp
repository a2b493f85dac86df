// Field encodings: each kind of field, records, NaN, maps.
#include "state/stream.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "tests/state/stream_kit.h"

namespace zorvane::state {
namespace {

using namespace stream_kit;

// Numbers are stored low byte first, negatives in two's complement: int8 -2 is 256 - 2 = 0xFE.
TEST(StreamTest, EachKindOfFieldHasItsEncoding) {
  expect_encoding(false, {0x00});
  expect_encoding(true, {0x01});
  expect_encoding(uint8_t{0xAB}, {0xAB});
  expect_encoding(int8_t{-2}, {0xFE});
  expect_encoding(uint16_t{0x1234}, {0x34, 0x12});
  expect_encoding(int16_t{-2}, {0xFE, 0xFF});
  expect_encoding(uint32_t{0x12345678}, {0x78, 0x56, 0x34, 0x12});
  expect_encoding(int32_t{-1}, {0xFF, 0xFF, 0xFF, 0xFF});
  expect_encoding(uint64_t{0x0102030405060708}, {8, 7, 6, 5, 4, 3, 2, 1});
  // 1.5 has the bit pattern 0x3FF8000000000000, stored low byte first.
  expect_encoding(1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
  expect_encoding(Mode8::kB, {0xC3});
  expect_encoding(Mode32::kB, {0xFE, 0xFF, 0xFF, 0xFF});
  // An array's length is part of its type, so no count is written; vectors and maps start with a
  // 4-byte count.
  expect_encoding(std::array<uint16_t, 2>{0x0102, 0x0304}, {0x02, 0x01, 0x04, 0x03});
  expect_encoding(std::array<int8_t, 6>{1, -1, 2, -2, 3, -3}, {1, 0xFF, 2, 0xFE, 3, 0xFD});
  expect_encoding(std::vector<uint16_t>{1, 2, 3}, {3, 0, 0, 0, 1, 0, 2, 0, 3, 0});
  expect_encoding(std::vector<uint16_t>{}, {0, 0, 0, 0});
  expect_encoding(Bytes{0xDE, 0xAD}, {2, 0, 0, 0, 0xDE, 0xAD});
  expect_encoding(std::vector<std::array<uint32_t, 3>>{{1, 2, 3}},
                  {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
  expect_encoding(std::vector<PortWrite>{{2, 0x7F, 0, 0x010203}},
                  {1, 0, 0, 0, 2, 0x7F, 0, 0, 3, 2, 1, 0});
  expect_encoding(std::optional<uint16_t>{}, {0x00});
  expect_encoding(std::optional<uint16_t>{0x1234}, {0x01, 0x34, 0x12});
  // Absent, false and true must stay three distinct encodings, so the value follows a presence
  // byte instead of sharing it.
  expect_encoding(std::optional<bool>{}, {0x00});
  expect_encoding(std::optional<bool>{false}, {0x01, 0x00});
  expect_encoding(std::optional<bool>{true}, {0x01, 0x01});
  // Listed with 7 first but stored with 3 first: entries are written in ascending key order.
  expect_encoding(std::unordered_map<uint32_t, uint16_t>{{7, 0xAAAA}, {3, 0xBBBB}},
                  {2, 0, 0, 0, 3, 0, 0, 0, 0xBB, 0xBB, 7, 0, 0, 0, 0xAA, 0xAA});
  expect_encoding(std::unordered_map<uint32_t, Bytes>{}, {0, 0, 0, 0});
}

TEST(StreamTest, RecordsAreTheirFieldsInArgumentOrder) {
  Writer writer;
  writer(uint8_t{1}, uint16_t{0x0302}, true, std::optional<uint8_t>{}, Bytes{9});
  // A record adds no framing: 1, then 02 03, true, the absent optional's single 0, and the
  // vector's count and byte.
  EXPECT_EQ(writer.bytes(), (Bytes{1, 2, 3, 1, 0, 1, 0, 0, 0, 9}));

  uint8_t a = 0;
  uint16_t b = 0;
  bool c = false;
  // Starts out filled, so the absent field has to clear it.
  std::optional<uint8_t> d = 5;
  Bytes e;
  Reader reader(writer.bytes());
  reader(a, b, c, d, e);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0x0302);
  EXPECT_TRUE(c);
  EXPECT_FALSE(d.has_value());
  EXPECT_EQ(e, Bytes{9});
  EXPECT_NO_THROW(reader.expect_end());
}

TEST(StreamTest, NanRoundTripsBitForBit) {
  // A signaling NaN: arithmetic on it could set the quiet bit and change the pattern. Bits are
  // compared because a NaN is unequal even to itself.
  const uint64_t pattern = 0x7FF4000000C0FFEEULL;
  const double nan = std::bit_cast<double>(pattern);
  double back = 0;
  Reader(encode(nan)).value(back);
  EXPECT_EQ(std::bit_cast<uint64_t>(back), pattern);
  const double infinity = -std::numeric_limits<double>::infinity();
  Reader(encode(infinity)).value(back);
  EXPECT_EQ(back, infinity);
}

TEST(StreamTest, EqualMapsGiveEqualBytesWhateverTheirHistory) {
  std::unordered_map<uint32_t, uint32_t> ascending;
  std::unordered_map<uint32_t, uint32_t> descending;
  for (uint32_t key = 0; key < 500; ++key) {
    ascending[key * 7919] = key;
    descending[(499 - key) * 7919] = 499 - key;
  }
  // Same pairs, but another insertion order and at least 4096 buckets, so iteration order may
  // differ while the bytes must not.
  descending.rehash(4096);
  EXPECT_EQ(encode(ascending), encode(descending));
}

}  // namespace
}  // namespace zorvane::state
