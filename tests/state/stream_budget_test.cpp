// The reader's budget: what each field costs and where reading stops.
#include "state/stream.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "tests/state/stream_kit.h"

namespace zorvane::state {
namespace {

using namespace stream_kit;

TEST(StreamTest, VectorsAreChargedTheirElementSize) {
  struct Case {
    const char* name;
    uint64_t charged;
    uint64_t expected;
  };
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
  input.resize(input.size() + 3'500'000 * 8);
  // Alone the vector fits the budget (28,000,000 bytes); after the map's 40,000,000 it does not.
  Reader reader(input);
  std::unordered_map<uint32_t, uint8_t> map_back;
  reader.value(map_back);
  EXPECT_EQ(map_back.size(), map.size());
  std::vector<uint64_t> vector_back;
  EXPECT_EQ(failure_message([&] { reader.value(vector_back); }),
            "invalid save-state vector length");
}

TEST(StreamTest, BudgetMayBeSmallerButNeverLarger) {
  const Bytes input = encode(std::vector<uint16_t>{1, 2, 3});
  std::vector<uint16_t> back;
  EXPECT_EQ(failure_message([&] { Reader(input, 5).value(back); }),
            "invalid save-state vector length");
  Reader exact(input, 6);
  exact.value(back);
  EXPECT_EQ(exact.budget(), 0U);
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
    EXPECT_EQ(failure_message([&] { detail::checked_count(size_t{1} << 32, message); }), message);
  }
}

}  // namespace
}  // namespace zorvane::state
