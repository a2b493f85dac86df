/*
 * Pins down the save-state stream from both ends: the exact bytes a Writer gives for a field, and
 * the values, error texts and remaining budget a Reader leaves behind. Small helpers encode one
 * value, read it back and compare, or turn a throwing read into its message. The limit tests place
 * sizes and budgets near a boundary, so that the check under test is the one that refuses. The
 * last test damages a whole record at random.
 */
#include "state/stream.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/damage.h"

namespace zorvane::state {
namespace {

using Bytes = std::vector<uint8_t>;
using zorvane::testing::failure_message;

// Shaped like the console's audio-port write: a record element of a vector.
struct PortWrite {
  uint8_t port = 0;
  uint8_t value = 0;
  // Named padding fills the gap before clock, so the struct is 8 bytes with no hidden ones; ten
  // records are charged 80 below.
  uint16_t pad = 0;
  uint32_t clock = 0;
  bool operator==(const PortWrite&) const = default;
};
// The order in std::tie is the order in the stream, so a moved or omitted member changes the
// encoding. Self may deduce as const, so one list serves both writing and reading.
template <typename Self>
auto state_fields(Self& write) {
  return std::tie(write.port, write.value, write.pad, write.clock);
}

enum class Mode8 : uint8_t { kA = 0, kB = 0xC3 };
enum class Mode32 : int32_t { kA = 0, kB = -2 };

template <typename T>
Bytes encode(const T& field) {
  Writer writer;
  writer.value(field);
  return writer.take_bytes();
}

// Checks both directions against literal bytes, since a round trip alone would pass if writer and
// reader shared the same mistake. T has to be default-constructible and comparable with ==.
template <typename T>
void expect_encoding(const T& field, const Bytes& expected) {
  const Bytes written = encode(field);
  EXPECT_EQ(written, expected) << ::testing::PrintToString(field);
  T back{};
  Reader reader(written);
  reader.value(back);
  EXPECT_EQ(back, field) << ::testing::PrintToString(field);
  EXPECT_EQ(reader.remaining(), 0U);
}

std::string failure_of(const Bytes& input, const std::function<void(Reader&)>& read) {
  return failure_message([&] {
    Reader reader(input);
    read(reader);
  });
}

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
  // 1.5 is 0x3FF8000000000000 as an IEEE double, stored low byte first.
  expect_encoding(1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
  expect_encoding(Mode8::kB, {0xC3});
  expect_encoding(Mode32::kB, {0xFE, 0xFF, 0xFF, 0xFF});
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
  // Presence and value are separate bytes, which keeps an absent bool (00) distinct from a present
  // false (01 00).
  expect_encoding(std::optional<bool>{}, {0x00});
  expect_encoding(std::optional<bool>{false}, {0x01, 0x00});
  expect_encoding(std::optional<bool>{true}, {0x01, 0x01});
  // Key 7 is listed first, yet key 3 comes first in the bytes: entries are written in ascending
  // key order.
  expect_encoding(std::unordered_map<uint32_t, uint16_t>{{7, 0xAAAA}, {3, 0xBBBB}},
                  {2, 0, 0, 0, 3, 0, 0, 0, 0xBB, 0xBB, 7, 0, 0, 0, 0xAA, 0xAA});
  expect_encoding(std::unordered_map<uint32_t, Bytes>{}, {0, 0, 0, 0});
}

TEST(StreamTest, RecordsAreTheirFieldsInArgumentOrder) {
  Writer writer;
  writer(uint8_t{1}, uint16_t{0x0302}, true, std::optional<uint8_t>{}, Bytes{9});
  // Nothing in these bytes marks where one field ends or what type it has, so a reader must ask
  // for the same types in the same order.
  EXPECT_EQ(writer.bytes(), (Bytes{1, 2, 3, 1, 0, 1, 0, 0, 0, 9}));

  uint8_t a = 0;
  uint16_t b = 0;
  bool c = false;
  // Starts with a value so that reading an absent optional has to clear it.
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
  // The fraction is non-zero with the quiet bit clear: a signalling NaN, which a conversion on the
  // way could quieten. NaN never equals itself, so the check compares bits.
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
  // Both maps hold the same 500 pairs; opposite insertion orders and at least 4096 buckets here
  // make their iteration orders likely to differ, which the encoding must hide.
  descending.rehash(4096);
  EXPECT_EQ(encode(ascending), encode(descending));
}

TEST(StreamTest, DamagedInputFailsWithItsMessage) {
  struct Case {
    const char* name;
    Bytes input;
    std::function<void(Reader&)> read;
    std::string message;
  };
  // The argument only picks the type to read. It is captured by copy, and mutable lets the read
  // write into that copy.
  const auto read_as = [](auto field) {
    return [field](Reader& reader) mutable { reader.value(field); };
  };
  using U16Map = std::unordered_map<uint32_t, uint16_t>;
  // Counts are checked before elements, and against bytes: five claimed with four left is a bad
  // length, while three uint16 with four bytes left pass and fail later as truncated. A map is
  // held to two bytes per entry at that stage, so 3 entries against 5 bytes are refused. Keys must
  // rise strictly: 7 then 3 fails, and so does 3 then 3.
  const Case cases[] = {
      {"bool 2", {0x02}, read_as(false), "invalid save-state boolean"},
      {"bool 0xFF", {0xFF}, read_as(false), "invalid save-state boolean"},
      {"presence byte 2",
       {0x02, 0x34, 0x12},
       read_as(std::optional<uint16_t>{}),
       "invalid save-state boolean"},
      {"optional bool value 3",
       {0x01, 0x03},
       read_as(std::optional<bool>{}),
       "invalid save-state boolean"},
      {"empty input", {}, read_as(uint8_t{}), "truncated save state"},
      {"u32 of three bytes", {1, 2, 3}, read_as(uint32_t{}), "truncated save state"},
      {"double of seven bytes", Bytes(7), read_as(0.0), "truncated save state"},
      {"array element", {1, 0, 2}, read_as(std::array<uint16_t, 2>{}), "truncated save state"},
      {"byte array", Bytes(5), read_as(std::array<uint8_t, 6>{}), "truncated save state"},
      {"vector count", {3, 0, 0}, read_as(std::vector<uint16_t>{}), "truncated save state"},
      {"vector elements",
       {3, 0, 0, 0, 1, 0, 2, 0},
       read_as(std::vector<uint16_t>{}),
       "truncated save state"},
      {"vector count beyond input",
       {5, 0, 0, 0, 1, 2, 3, 4},
       read_as(Bytes{}),
       "invalid save-state vector length"},
      {"vector count 2^32-1",
       {0xFF, 0xFF, 0xFF, 0xFF},
       read_as(std::vector<uint64_t>{}),
       "invalid save-state vector length"},
      {"map count", {1, 0}, read_as(U16Map{}), "truncated save state"},
      {"map count beyond half the input",
       {3, 0, 0, 0, 1, 0, 0, 0, 0},
       read_as(U16Map{}),
       "invalid save-state map length"},
      {"map value", {1, 0, 0, 0, 7, 0, 0, 0, 1}, read_as(U16Map{}), "truncated save state"},
      {"map keys descending",
       {2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 3, 0, 0, 0, 2, 0},
       read_as(U16Map{}),
       "noncanonical save-state map"},
      {"map keys repeated",
       {2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 3, 0, 0, 0, 2, 0},
       read_as(U16Map{}),
       "noncanonical save-state map"},
      {"record",
       {1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7},
       read_as(std::vector<PortWrite>{}),
       "truncated save state"},
      {"trailing byte",
       {1, 2},
       [](Reader& r) {
         uint8_t b;
         r.value(b);
         r.expect_end();
       },
       "save state has trailing fields"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(c.input, c.read), c.message) << c.name;
  }
}

TEST(StreamTest, FailedScalarReadLeavesThePosition) {
  const Bytes input = {1, 2, 3};
  Reader reader(input);
  uint32_t wide = 0;
  // Four bytes are wanted and three are there; the failure must consume none, so the next read
  // starts at the first byte and gives 0x0201.
  EXPECT_THROW(reader.value(wide), std::runtime_error);
  EXPECT_EQ(reader.remaining(), 3U);
  uint16_t narrow = 0;
  reader.value(narrow);
  EXPECT_EQ(narrow, 0x0201);
}

TEST(StreamTest, FailedVectorReadKeepsTheOldContentsButSpendsTheBudget) {
  // The count says three elements but only two follow. The charge of 3 x 2 = 6 bytes is taken
  // before the elements are read and is not given back, while the destination is replaced only
  // when the read succeeds.
  const Bytes input = {3, 0, 0, 0, 1, 0, 2, 0};
  Reader reader(input);
  std::vector<uint16_t> destination = {9, 9};
  EXPECT_THROW(reader.value(destination), std::runtime_error);
  EXPECT_EQ(destination, (std::vector<uint16_t>{9, 9}));
  EXPECT_EQ(reader.budget(), kReaderBudget - 6);
}

TEST(StreamTest, EmptyVectorReplacesTheOldOneWithoutAllocating) {
  const Bytes input = {0, 0, 0, 0};
  std::vector<uint16_t> destination(100, 7);
  Reader reader(input);
  reader.value(destination);
  EXPECT_TRUE(destination.empty());
  // Clearing the vector would normally keep room for 100 elements; a capacity of 0 shows the old
  // storage was given up.
  EXPECT_EQ(destination.capacity(), 0U);
  EXPECT_EQ(reader.budget(), kReaderBudget);
}

// What reading `field` back charges against a fresh reader's budget.
template <typename T>
uint64_t charge_of(const T& field) {
  const Bytes input = encode(field);
  Reader reader(input);
  T back{};
  reader.value(back);
  return kReaderBudget - reader.budget();
}

TEST(StreamTest, VectorsAreChargedTheirElementSize) {
  struct Case {
    const char* name;
    uint64_t charged;
    uint64_t expected;
  };
  // The charge counts memory, not encoded bytes: an entry of uint32 to uint8 takes 5 bytes in the
  // stream but is charged 40, so two make 80. Fixed-size fields cost nothing.
  const Case cases[] = {
      {"bytes", charge_of(Bytes(10)), 10},
      {"int16", charge_of(std::vector<int16_t>(10)), 20},
      {"uint32", charge_of(std::vector<uint32_t>(10)), 40},
      {"uint32 triples", charge_of(std::vector<std::array<uint32_t, 3>>(10)), 120},
      {"records", charge_of(std::vector<PortWrite>(10)), 80},
      {"map entries", charge_of(std::unordered_map<uint32_t, uint8_t>{{1, 1}, {2, 2}}), 80},
      // A node holding a vector takes 48 bytes with its bucket, then the blob its three.
      {"map of blobs", charge_of(std::unordered_map<uint32_t, Bytes>{{1, {1, 2, 3}}}), 51},
      {"scalars and arrays", charge_of(std::array<uint32_t, 4>{}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.charged, c.expected) << c.name;
  }
}

TEST(StreamTest, CountWithinInputButBeyondBudgetFails) {
  // 2^24 + 1 elements of four bytes: the input holds them, the budget (2^26 / 4) does not.
  Bytes input(4 + (size_t{1} << 24) + 4);
  // After the count, 2^24 + 4 bytes remain, enough to pass the check of count against bytes, so
  // the length error has to come from the budget.
  const uint32_t count = (1U << 24) + 1;
  std::memcpy(input.data(), &count, 4);
  EXPECT_EQ(failure_of(input,
                       [](Reader& r) {
                         std::vector<uint32_t> v;
                         r.value(v);
                       }),
            "invalid save-state vector length");
}

TEST(StreamTest, LargeMapFailsOnTheBudgetAlone) {
  // 1,700,000 entries of uint32 to uint16: 10,200,004 bytes hold them, 40 x 1,700,000 > 2^26.
  Bytes input(10'200'004);
  // The entries are all zero bytes, so their keys repeat; getting the length message rather than
  // the noncanonical one shows that the budget is checked before the entries are read.
  const uint32_t count = 1'700'000;
  std::memcpy(input.data(), &count, 4);
  EXPECT_EQ(failure_of(input,
                       [](Reader& r) {
                         std::unordered_map<uint32_t, uint16_t> m;
                         r.value(m);
                       }),
            "invalid save-state map length");
}

TEST(StreamTest, MapEntriesAreChargedWhatTheyReallyTake) {
  // An entry holding a vector takes a 40-byte node and a bucket pointer: 48 bytes, not 40.
  std::unordered_map<uint32_t, std::vector<uint8_t>> map;
  // The vectors are empty, so the whole charge comes from the entries themselves.
  for (uint32_t key = 0; key < 160; ++key) map.emplace(key, std::vector<uint8_t>{});
  Writer writer;
  writer(map);
  const Bytes input = writer.take_bytes();
  std::unordered_map<uint32_t, std::vector<uint8_t>> back;
  // 160 x 40 = 6,400 would fit; the entries really take 7,680 bytes.
  EXPECT_EQ(failure_message([&] { Reader(input, 6'400).value(back); }),
            "invalid save-state map length");
  Reader reader(input, 160 * 48);
  reader.value(back);
  EXPECT_EQ(back.size(), 160U);
  EXPECT_EQ(reader.budget(), 0U);
  // Small values keep the fixed 40-byte charge.
  EXPECT_EQ(kMapEntryChargeOf<uint16_t>, 40U);
}

TEST(StreamTest, OneBudgetServesEveryFieldOfAReader) {
  std::unordered_map<uint32_t, uint8_t> map;
  for (uint32_t key = 0; key < 1'000'000; ++key) map.emplace(key, 0);
  Writer writer;
  writer(map, uint32_t{3'500'000});
  Bytes input = writer.take_bytes();
  // The count of 3,500,000 is the last thing written, so the appended zero bytes become the
  // elements of a uint64 vector.
  input.resize(input.size() + 3'500'000 * 8);
  // Alone the vector fits the budget (28,000,000 bytes); after the map's 40,000,000 it does not.
  Reader reader(input);
  std::unordered_map<uint32_t, uint8_t> map_back;
  reader.value(map_back);
  EXPECT_EQ(map_back.size(), map.size());
  std::vector<uint64_t> vector_back;
  // 67,108,864 - 40,000,000 leaves 27,108,864, less than the 28,000,000 needed.
  EXPECT_EQ(failure_message([&] { reader.value(vector_back); }),
            "invalid save-state vector length");
}

TEST(StreamTest, BudgetMayBeSmallerButNeverLarger) {
  const Bytes input = encode(std::vector<uint16_t>{1, 2, 3});
  std::vector<uint16_t> back;
  // Three uint16 values cost 6 bytes: a budget of 5 refuses them, and 6 is used up exactly.
  EXPECT_EQ(failure_message([&] { Reader(input, 5).value(back); }),
            "invalid save-state vector length");
  Reader exact(input, 6);
  exact.value(back);
  EXPECT_EQ(exact.budget(), 0U);
  // A larger request is cut down to kReaderBudget rather than refused.
  EXPECT_EQ(Reader(input, UINT64_MAX).budget(), kReaderBudget);
}

TEST(StreamTest, ReaderInputIsLimitedTo64MiB) {
  Bytes input(kReaderBudget);
  EXPECT_NO_THROW(Reader{input});
  input.push_back(0);
  EXPECT_EQ(failure_message([&] { Reader{input}; }), "save state is too large");
}

TEST(StreamTest, CountsMustFit32Bits) {
  EXPECT_EQ(detail::checked_count(UINT32_MAX, "x"), UINT32_MAX);
  for (const char* message : {"save-state vector is too large", "save-state map is too large"}) {
    // Calling the check directly avoids building a container of 2^32 elements.
    EXPECT_EQ(failure_message([&] { detail::checked_count(size_t{1} << 32, message); }), message);
  }
}

// A record as the owners write one: every kind of field once.
struct Sample {
  // The members match the writer call in the damage test in type and order; a new one needs the
  // same place in both the write and the read.
  std::vector<uint16_t> words;
  std::optional<bool> flag;
  std::array<int8_t, 6> bytes{};
  std::unordered_map<uint32_t, Bytes> blobs;
  std::vector<PortWrite> writes;
  double level = 0;
  Mode8 mode = Mode8::kA;
};

// Seeded damage to a valid record: every outcome is a value or a runtime error, and ASan
// checks that no read leaves the input.
TEST(StreamTest, SurvivesRandomDamage) {
  Writer writer;
  writer(std::vector<uint16_t>{1, 2, 3, 0xFFFF}, std::optional<bool>{true},
         std::array<int8_t, 6>{1, 2, 3, 4, 5, 6},
         std::unordered_map<uint32_t, Bytes>{{1, {1, 2}}, {9, {}}, {70000, {3}}},
         std::vector<PortWrite>{{1, 2, 0, 3}, {4, 5, 0, 6}}, 0.25, Mode8::kB);
  const Bytes original = writer.take_bytes();

  // A fixed seed repeats the same damage in each run, so a failure can be reproduced.
  std::mt19937 random(7);
  int loaded = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes input = original;
    zorvane::testing::damage(input, random);
    Sample sample;
    // Only runtime_error is caught; another exception, such as bad_alloc from a huge count, fails
    // the test.
    try {
      Reader reader(input);
      reader(sample.words, sample.flag, sample.bytes, sample.blobs, sample.writes, sample.level,
             sample.mode);
      reader.expect_end();
      ++loaded;
    } catch (const std::runtime_error&) {
    }
  }
  // If every round loaded, the damage would not have tripped a single check.
  EXPECT_LT(loaded, 20000);
}

}  // namespace
}  // namespace zorvane::state
