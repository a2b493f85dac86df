/*
 * Decodes streams that are read from their end towards lower addresses, and checks the output, the
 * stop address and the failure messages. CrunchBits collects the fields of a stream and lay_out
 * turns them into bytes; image_with then places these so that they end at a chosen image offset,
 * and address_of gives the matching address for decrunch_reverse. The last 8 bytes form a suffix
 * with the first data word, two unused bytes and the output length, and further 4-byte words lie
 * below it. Output is filled from its last byte down as well.
 */
#include "assets/decrunch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/assets/decrunch_test_encoder.h"

namespace zorvane::assets {
namespace {

using testing::CrunchBits;

constexpr size_t kBank = 0x8000;

// Each 32 KiB of image appears in the upper half of its own 64 KiB bank: offset 0x8123 is in bank
// 1, at address 0x018123.
uint32_t address_of(size_t offset) {
  return static_cast<uint32_t>(((offset >> 15) << 16) | 0x8000U | (offset & 0x7FFFU));
}

// An image of `size` bytes (a filler pattern) with `stream` ending at offset `end`.
RomImage image_with(const std::vector<uint8_t>& stream, size_t end, size_t size = 2 * kBank,
                    const std::vector<uint8_t>& below = {}) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
  }
  // The stream has to fit under `end`, with room for `below` beneath it, and `end` must not pass
  // the image size; otherwise the copies would write outside the vector.
  std::copy(stream.begin(), stream.end(),
            bytes.begin() + static_cast<ptrdiff_t>(end - stream.size()));
  std::copy(below.begin(), below.end(),
            bytes.begin() + static_cast<ptrdiff_t>(end - stream.size() - below.size()));
  return RomImage(std::move(bytes));
}

DecrunchResult decrunch_at(const std::vector<uint8_t>& stream, size_t end) {
  return decrunch_reverse(image_with(stream, end), address_of(end));
}

// FAIL returns from the function, so it must stay void. Exceptions of other types aren't caught
// and fail the calling test.
void expect_failure(const RomImage& rom, uint32_t address, const std::string& message) {
  try {
    decrunch_reverse(rom, address);
    FAIL() << "expected: " << message;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), message);
  }
}

void expect_failure(const CrunchBits& bits, uint16_t length, const std::string& message) {
  expect_failure(image_with(bits.lay_out(length), 0x1000), address_of(0x1000), message);
}

TEST(DecrunchReverse, SuffixAloneHoldsOneLiteral) {
  const std::vector<uint8_t> stream = CrunchBits().literals(std::vector<uint8_t>{0x5A}).lay_out(1);
  // The 3 count bits and 8 literal bits fit in the suffix word beside its marker.
  ASSERT_EQ(stream.size(), 8u);
  // At the very start of the image: no word below the suffix is ever needed.
  const DecrunchResult result = decrunch_at(stream, 8);
  EXPECT_EQ(result.bytes, std::vector<uint8_t>({0x5A}));
  EXPECT_EQ(result.stop_address, 0x008000u);
}

TEST(DecrunchReverse, LiteralsFillFromTheEnd) {
  const auto stream = CrunchBits().literals(std::vector<uint8_t>{0x12, 0x34}).lay_out(2);
  EXPECT_EQ(decrunch_at(stream, 0x100).bytes, std::vector<uint8_t>({0x34, 0x12}));
}

TEST(DecrunchReverse, BackReferencesCopyFromAbove) {
  struct Case {
    uint32_t offset;
    std::vector<uint8_t> expected;  // empty: the reference is invalid
  };
  const Case cases[] = {
      {1, {0x34, 0x34, 0x34, 0x12}},
      {2, {0x34, 0x12, 0x34, 0x12}},
      {0, {}},
      {3, {}},  // reaches past the end of the output
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    CrunchBits bits;
    // The 2-bit 0 selects length 2. Output bytes 3 and 2 hold 0x12 and 0x34, so offset 1 fills
    // index 1 from index 2 and index 0 from index 1, while offset 3 would read index 4 of a 4-byte
    // output.
    bits.literals(std::vector<uint8_t>{0x12, 0x34}).put(0, 2).put(c.offset, 8);
    if (c.expected.empty()) {
      expect_failure(bits, 4, "invalid decrunch back-reference");
    } else {
      EXPECT_EQ(decrunch_at(bits.lay_out(4), 0x100).bytes, c.expected);
    }
  }
}

TEST(DecrunchReverse, EightBitLengthFormAcceptsFourAndAbove) {
  for (uint32_t length = 0; length <= 255; ++length) {
    SCOPED_TRACE(length);
    CrunchBits bits;
    bits.literals(std::vector<uint8_t>{0x77}).put(3, 2).put(3, 2).put(length, 8).offset_code(1);
    if (length < 4) {
      // A closing literal after the short reference: were the length accepted, the stream
      // would decode cleanly, so only the length check can refuse it.
      bits.literals(std::vector<uint8_t>{0x55});
      expect_failure(bits, static_cast<uint16_t>(length + 2), "invalid decrunch back-reference");
    } else {
      const auto total = static_cast<uint16_t>(1 + length);
      EXPECT_EQ(decrunch_at(bits.lay_out(total), 0x400).bytes, std::vector<uint8_t>(total, 0x77));
    }
  }
}

TEST(DecrunchReverse, LengthAndLiteralCountForms) {
  // The literal counts sit on both sides of each change of form: 6 and 7, 22 and 23, 1023 and
  // 1024.
  struct Case {
    size_t literals;
    size_t length;
  };
  // Every literal-count form (3-bit, 4-bit, 10-bit, 18-bit) and every length form.
  const Case cases[] = {{1, 2},    {6, 3},     {7, 4},     {22, 5}, {23, 6},
                        {1023, 7}, {1024, 10}, {5000, 11}, {3, 200}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.literals << " literals, length " << c.length);
    std::vector<uint8_t> literals(c.literals);
    for (auto& byte : literals) byte = static_cast<uint8_t>(random());
    const auto total = static_cast<uint16_t>(c.literals + c.length);
    const auto stream = CrunchBits().literals(literals).back_reference(c.length, 1).lay_out(total);
    const DecrunchResult result = decrunch_at(stream, 0x7000);
    // Output grows downward, so the last literal is the lowest one and offset 1 repeats it below,
    // at the front of the result.
    std::vector<uint8_t> expected(c.length, literals.back());
    expected.insert(expected.end(), literals.rbegin(), literals.rend());
    EXPECT_EQ(result.bytes, expected);
  }
}

TEST(DecrunchReverse, EmptyLongLiteralCountIsFollowedByABackReference) {
  CrunchBits bits;
  bits.literals(std::vector<uint8_t>{0xC3}).back_reference(2, 1);
  // The 7 in 3 bits, the flag 1 and the 0 in 10 bits lead on to the 18-bit count, which is 0 too.
  // No literals follow, so the total is 1 + 2 + 0 + 2 = 5.
  bits.put(7, 3).put(1, 1).put(0, 10).put(0, 18).back_reference(2, 1);
  EXPECT_EQ(decrunch_at(bits.lay_out(5), 0x200).bytes, std::vector<uint8_t>(5, 0xC3));
}

TEST(DecrunchReverse, UnderflowAtTheStartOfTheImage) {
  CrunchBits bits;
  bits.literals(std::vector<uint8_t>{1, 2, 3, 4});  // 35 bits: one word beyond the suffix
  // With 3 data bits placed in the suffix word, the 32 literal bits fill exactly one word below
  // it.
  const auto stream = bits.lay_out(4, 3);
  ASSERT_EQ(stream.size(), 12u);
  const std::vector<uint8_t> suffix(stream.begin() + 4, stream.end());
  const std::vector<uint8_t> word(stream.begin(), stream.begin() + 4);
  // The suffix starts at image offset 0 here, so the word it still needs would lie below the
  // image.
  expect_failure(image_with(suffix, 8), address_of(8), "crunched stream underflow");
  const DecrunchResult result =
      decrunch_reverse(image_with(suffix, 12, 2 * kBank, word), address_of(12));
  EXPECT_EQ(result.bytes, std::vector<uint8_t>({4, 3, 2, 1}));
  EXPECT_EQ(result.stop_address, 0x008000u);
}

TEST(DecrunchReverse, UnusedSuffixBytesHaveNoEffect) {
  const CrunchBits bits = testing::crunch(std::vector<uint8_t>{9, 9, 9, 9, 1, 2, 9, 9, 9, 9});
  const DecrunchResult reference = decrunch_at(bits.lay_out(10, -1, 0x0000), 0x300);
  // Only bytes 4 and 5 of the suffix change, between the data word and the length.
  for (const uint16_t unused : {0xFFFF, 0x1234, 0x8000}) {
    const DecrunchResult result = decrunch_at(bits.lay_out(10, -1, unused), 0x300);
    EXPECT_EQ(result.bytes, reference.bytes);
    EXPECT_EQ(result.stop_address, reference.stop_address);
  }
}

TEST(DecrunchReverse, StopAddressFollowsTheLastWordLoaded) {
  struct Case {
    size_t suffix_offset;  // image offset of byte E-8
    int words;             // words loaded below the suffix
    uint32_t expected;
  };
  const Case cases[] = {
      {0x10000, 0, 0x028000}, {0x10000, 1, 0x01FFFC}, {0x10000, 2, 0x01FFF8},
      {0x8123, 0, 0x018123},  {0x8123, 3, 0x018117},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.suffix_offset << " words " << c.words);
    // The first literal run whose stream needs exactly that many words.
    const size_t wanted = 8 + 4 * static_cast<size_t>(c.words);
    std::vector<uint8_t> stream;
    // The stream starts empty, so at least one layout is made; the assertion ends the loop if no
    // run gives the wanted size.
    for (size_t count = 1; stream.size() != wanted; ++count) {
      ASSERT_LT(count, 64u);
      stream = CrunchBits()
                   .literals(std::vector<uint8_t>(count, 0x3C))
                   .lay_out(static_cast<uint16_t>(count), 31);
    }
    const size_t end = c.suffix_offset + 8;
    const DecrunchResult result =
        decrunch_reverse(image_with(stream, end, 4 * kBank), address_of(end));
    EXPECT_EQ(result.stop_address, c.expected);
  }
}

TEST(DecrunchReverse, WindowEndsSixtyFourKiBBelowTheEnd) {
  // 18-bit literal counts: N literals take N + 12 bytes (marker alone in the first word).
  const size_t end = 0x18000;
  for (const size_t literals : {size_t{65524}, size_t{65528}}) {
    SCOPED_TRACE(literals);
    std::vector<uint8_t> data(literals);
    std::mt19937 random(static_cast<unsigned>(literals));
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    CrunchBits bits;
    bits.literals(data);
    // The count takes 3 + 1 + 10 + 18 = 32 bits, one word, so 65524 literals give 65524 + 4 + 8 =
    // 65536 bytes, just the window. With 65528 the stream is 65540 bytes and its lowest word falls
    // outside.
    const auto stream = bits.lay_out(static_cast<uint16_t>(literals), 0);
    ASSERT_EQ(stream.size(), literals + 12);
    const RomImage rom = image_with(stream, end, 4 * kBank);
    if (stream.size() <= 0x10000) {
      const DecrunchResult result = decrunch_reverse(rom, address_of(end));
      EXPECT_EQ(result.bytes, std::vector<uint8_t>(data.rbegin(), data.rend()));
      EXPECT_EQ(result.stop_address, 0x018000u);
    } else {
      // The bytes below the window are in the image, but are never read.
      expect_failure(rom, address_of(end), "crunched stream underflow");
    }
  }
}

TEST(DecrunchReverse, MalformedSuffixes) {
  struct Case {
    std::vector<uint8_t> suffix;
    size_t end;
    const char* message;
  };
  // The first case has 4 bytes where a suffix needs 8. In the second the 0xFF bytes are in the
  // unused field, so they don't count as a marker; the third shows that the marker is tested
  // before the zero length.
  const Case cases[] = {
      {{0, 0, 0, 1}, 4, "crunched stream is too short"},
      {{0, 0, 0, 0, 0xFF, 0xFF, 0, 4}, 0x100, "crunched stream has no suffix marker"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0x100, "crunched stream has no suffix marker"},
      {{0, 0, 0, 1, 0, 0, 0, 0}, 0x100, "invalid decrunched length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    expect_failure(image_with(c.suffix, c.end), address_of(c.end), c.message);
  }
  CrunchBits run;
  run.literals(std::vector<uint8_t>{1, 2, 3});
  expect_failure(run, 2, "raw decrunch run exceeds output");
}

TEST(DecrunchReverse, AddressesOutsideTheImage) {
  const RomImage rom = image_with({}, 0x100);
  // 0x1234 lies in the lower half of its bank, where address_of never points, and 0x208000 would
  // be offset 0x100000 of a 64 KiB image.
  EXPECT_THROW(decrunch_reverse(rom, 0x1234), std::out_of_range);
  EXPECT_THROW(decrunch_reverse(rom, 0x208000), std::out_of_range);
}

TEST(DecrunchReverse, RoundTripsCompressedData) {
  std::mt19937 random(20261216);
  for (int iteration = 0; iteration < 120; ++iteration) {
    SCOPED_TRACE(iteration);
    // Short alphabets and copied segments give matches of every length and distance.
    const size_t size = 1 + random() % 1500;
    const uint32_t alphabet = 1 + random() % 64;
    std::vector<uint8_t> data;
    while (data.size() < size) {
      if (data.size() > 8 && random() % 3 == 0) {
        const size_t from = random() % data.size();
        const size_t count = std::min<size_t>(1 + random() % 300, size - data.size());
        // The copy may run past the old end into bytes it has just added: with 10 bytes, from = 8
        // and count = 5 it reads indexes 8 to 12 and repeats two bytes.
        for (size_t i = 0; i < count; ++i) data.push_back(data[from + i % (data.size() - from)]);
      } else {
        data.push_back(static_cast<uint8_t>(random() % alphabet));
      }
    }
    const CrunchBits bits = testing::crunch(data);
    // The range is -1 to 31, as the marker takes one of the suffix word's 32 bits.
    const int head = static_cast<int>(random() % 33) - 1;
    const auto stream =
        bits.lay_out(static_cast<uint16_t>(data.size()), head, static_cast<uint16_t>(random()));
    const size_t end = stream.size() + random() % (3 * kBank);
    const DecrunchResult result =
        decrunch_reverse(image_with(stream, end, 4 * kBank), address_of(end));
    ASSERT_EQ(result.bytes, data);
    // The whole stream has been loaded by now, so decoding stops at its first byte.
    EXPECT_EQ(result.stop_address, address_of(end - stream.size()));
  }
}

}  // namespace
}  // namespace zorvane::assets
