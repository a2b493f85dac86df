// Damaged input: every failure has its message and leaves what it must.
#include "state/stream.h"

#include <array>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "tests/state/stream_kit.h"

namespace zorvane::state {
namespace {

using namespace stream_kit;

TEST(StreamTest, DamagedInputFailsWithItsMessage) {
  struct Case {
    const char* name;
    Bytes input;
    std::function<void(Reader&)> read;
    std::string message;
  };
  // Builds a read function from a sample value whose type selects the decoding. The lambda is
  // mutable because it reads into its own copy.
  const auto read_as = [](auto field) {
    return [field](Reader& reader) mutable { reader.value(field); };
  };
  using U16Map = std::unordered_map<uint32_t, uint16_t>;
  // A count is checked against the remaining input before elements are read, and the message tells
  // which step failed. Three uint16 with 4 bytes left pass, as 3 <= 4, and then run out:
  // "truncated". Five bytes with 4 left fail on the count itself. A map count of 3 with 5 bytes
  // left exceeds 5 / 2 = 2. Map keys must strictly ascend, so 7 then 3 and 3 then 3 are both
  // refused.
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
      {"byte view count", {3, 0, 0}, [](Reader& r) { r.byte_view(); }, "truncated save state"},
      {"byte view beyond input",
       {5, 0, 0, 0, 1, 2, 3, 4},
       [](Reader& r) { r.byte_view(); },
       "invalid save-state vector length"},
      {"raw block", Bytes(5),
       [](Reader& r) {
         // A block has no count of its own; the destination's 6 bytes decide how much is read, and
         // the input holds 5.
         std::array<uint8_t, 6> block{};
         r.block(block);
       },
       "truncated save state"},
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
         // The read itself succeeds; it takes this call to notice the second byte.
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
  EXPECT_THROW(reader.value(wide), std::runtime_error);
  // The failed 4-byte read consumed nothing, so the 2-byte read below starts at the first byte: 01
  // 02 gives 0x0201.
  EXPECT_EQ(reader.remaining(), 3U);
  uint16_t narrow = 0;
  reader.value(narrow);
  EXPECT_EQ(narrow, 0x0201);
}

TEST(StreamTest, FailedVectorReadKeepsTheOldContentsButSpendsTheBudget) {
  // The count of 3 is accepted because 4 bytes follow, but the elements need 6.
  const Bytes input = {3, 0, 0, 0, 1, 0, 2, 0};
  Reader reader(input);
  std::vector<uint16_t> destination = {9, 9};
  EXPECT_THROW(reader.value(destination), std::runtime_error);
  // The old contents survive, so elements must not be read straight into the destination.
  EXPECT_EQ(destination, (std::vector<uint16_t>{9, 9}));
  // The charge of 3 x 2 = 6 bytes is made before the elements are read and is not given back on
  // failure.
  EXPECT_EQ(reader.budget(), kReaderBudget - 6);
}

// A byte view and a raw block read what a byte vector and a byte array of the same bytes read,
// and a view spends the budget a vector would.
TEST(StreamTest, ByteViewsAndBlocksReadLikeByteVectorsAndArrays) {
  for (const Bytes& field : {Bytes{}, Bytes{7}, Bytes{1, 2, 3, 4, 5}}) {
    const Bytes input = encode(field);
    Reader as_vector(input);
    Bytes copy;
    as_vector.value(copy);
    Reader as_view(input);
    // The view is used while `input` is still alive; it stands for the bytes read, not for a
    // buffer of its own.
    const std::span<const uint8_t> view = as_view.byte_view();
    EXPECT_EQ(Bytes(view.begin(), view.end()), copy);
    EXPECT_EQ(as_view.budget(), as_vector.budget());
    EXPECT_EQ(as_view.remaining(), 0U);
  }
  // An array is encoded without a count, so these are just the three bytes that block() expects.
  const Bytes input = encode(std::array<uint8_t, 3>{9, 8, 7});
  Reader reader(input);
  std::array<uint8_t, 3> block{};
  reader.block(block);
  EXPECT_EQ(block, (std::array<uint8_t, 3>{9, 8, 7}));
  EXPECT_EQ(reader.remaining(), 0U);
}

TEST(StreamTest, EmptyVectorReplacesTheOldOneWithoutAllocating) {
  const Bytes input = {0, 0, 0, 0};
  std::vector<uint16_t> destination(100, 7);
  Reader reader(input);
  reader.value(destination);
  EXPECT_TRUE(destination.empty());
  // clear() would keep room for the 100 old elements; a capacity of 0 shows that the vector itself
  // was replaced.
  EXPECT_EQ(destination.capacity(), 0U);
  EXPECT_EQ(reader.budget(), kReaderBudget);
}

// A record as the owners write one: every kind of field once.
struct Sample {
  // The fields are read in this order, which must match the order of the writer call in the test
  // below, since the encoding carries no names or types.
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
  // Includes a blob without bytes and a key above 65535, so damage can also strike a zero count
  // and a key that needs its third byte.
  writer(std::vector<uint16_t>{1, 2, 3, 0xFFFF}, std::optional<bool>{true},
         std::array<int8_t, 6>{1, 2, 3, 4, 5, 6},
         std::unordered_map<uint32_t, Bytes>{{1, {1, 2}}, {9, {}}, {70000, {3}}},
         std::vector<PortWrite>{{1, 2, 0, 3}, {4, 5, 0, 6}}, 0.25, Mode8::kB);
  const Bytes original = writer.take_bytes();

  // The fixed seed gives the same damage in every run, so a failing round can be repeated.
  std::mt19937 random(7);
  int loaded = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes input = original;
    zorvane::testing::damage(input, random);
    // Fresh in each round, so nothing loaded from earlier damage carries over.
    Sample sample;
    try {
      // Only runtime_error is caught below. A bad_alloc or length_error from a damaged count would
      // escape and fail the test.
      Reader reader(input);
      reader(sample.words, sample.flag, sample.bytes, sample.blobs, sample.writes, sample.level,
             sample.mode);
      // Without this, input that decodes but has bytes left over would count as loaded.
      reader.expect_end();
      ++loaded;
    } catch (const std::runtime_error&) {
    }
  }
  // Some damage only changes a value, such as a byte of `level`, and still loads, so no exact
  // count is expected; but if all rounds loaded, the checks would have caught nothing.
  EXPECT_LT(loaded, 20000);
}

}  // namespace
}  // namespace zorvane::state
