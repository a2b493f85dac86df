// The delta format byte for byte, its round trip on random frames, and malformed deltas.
#include "render/history/presentation_delta.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace zorvane::render {
namespace {

using Bytes = std::vector<uint8_t>;

// A frame of `words` 32-bit words, word k = base + k.
Bytes frame(size_t words, uint32_t base = 0x10000000) {
  Bytes bytes(words * 4);
  for (size_t k = 0; k < words; ++k) {
    const uint32_t value = base + static_cast<uint32_t>(k);
    // Copies the word in the host's byte order. The expected deltas list the low byte first, so
    // the tables assume a little-endian host.
    std::memcpy(&bytes[k * 4], &value, 4);
  }
  return bytes;
}

// `older` with word k XORed by xors[k].
Bytes changed(const Bytes& older, const std::vector<uint32_t>& xors) {
  // xors may be shorter than the frame, whose remaining words stay equal, but not longer: the loop
  // does not check against the end of older.
  Bytes bytes = older;
  for (size_t k = 0; k < xors.size(); ++k) {
    uint32_t value;
    std::memcpy(&value, &bytes[k * 4], 4);
    value ^= xors[k];
    std::memcpy(&bytes[k * 4], &value, 4);
  }
  return bytes;
}

TEST(PresentationDelta, EncodesEachCaseByteForByte) {
  struct Case {
    const char* name;
    std::vector<uint32_t> xors;  // per word; 0 = unchanged
    Bytes delta;
  };
  // A header is N * 4 + op, seven bits per byte with the low bits first and the top bit set while
  // more follow. Op 0 skips N words, op 1 applies one XOR value to N words, op 2 carries N XOR
  // values. Four unchanged words give 4 * 4 + 0 = 0x10; 64 give 256, hence 0x80 0x02; a run of
  // five gives 5 * 4 + 1 = 0x15; a literal of two gives 2 * 4 + 2 = 0x0A.
  const Case cases[] = {
      {"unchanged: one op-0 header", {0, 0, 0, 0}, {0x10}},
      {"64 unchanged words: a two-byte header", std::vector<uint32_t>(64, 0), {0x80, 0x02}},
      {"one word in the middle",
       {0, 0, 0x04030201, 0, 0},
       {0x08, 0x06, 0x01, 0x02, 0x03, 0x04, 0x08}},
      {"five words by one XOR: a run",
       {0, 0, 0xA0B0C0D0, 0xA0B0C0D0, 0xA0B0C0D0, 0xA0B0C0D0, 0xA0B0C0D0, 0, 0},
       {0x08, 0x15, 0xD0, 0xC0, 0xB0, 0xA0, 0x08}},
      {"two words by one XOR: a literal",
       {0, 0, 0x11, 0x11, 0, 0},
       {0x08, 0x0A, 0x11, 0, 0, 0, 0x11, 0, 0, 0, 0x08}},
      {"a literal steps over a pair and stops at an unchanged word",
       {1, 2, 2, 3, 0},
       {0x12, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x04}},
      {"a literal stops before three equal XORs",
       {1, 2, 2, 2},
       {0x06, 1, 0, 0, 0, 0x0D, 2, 0, 0, 0}},
      {"a run to the end", {7, 7, 7}, {0x0D, 7, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every word of the older frame differs from the next, so the expected bytes can come only
    // from the XORs and not from equal content.
    const Bytes older = frame(c.xors.size());
    const Bytes newer = changed(older, c.xors);
    EXPECT_THAT(encode_delta(older, newer), ::testing::ElementsAreArray(c.delta));
  }
}

TEST(PresentationDelta, BytesAfterTheLastWordAndTinyFramesAreNotCovered) {
  Bytes older = frame(1), newer = frame(1);
  older.push_back(1), older.push_back(2);
  newer.push_back(3), newer.push_back(4);
  // The one whole word is equal, giving 1 * 4 + 0 = 0x04; the two differing bytes after it leave
  // no trace in the delta.
  EXPECT_THAT(encode_delta(older, newer), ::testing::ElementsAre(0x04));
  EXPECT_TRUE(encode_delta(Bytes{1, 2, 3}, Bytes{4, 5, 6}).empty());
}

TEST(PresentationDelta, RoundTripsRandomFramesBothWays) {
  // A fixed seed, so a failing trial number names the same frames on the next run.
  std::mt19937 random(47);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const size_t words = 1 + random() % 300;
    // Zero to three bytes follow the last whole word, so most sizes are not a multiple of four.
    Bytes older(words * 4 + random() % 4);
    for (uint8_t& b : older) b = static_cast<uint8_t>(random());
    // Stretches of unchanged words, runs of one XOR and scattered changes.
    Bytes newer = older;
    size_t k = 0;
    while (k < words) {
      const size_t length = 1 + random() % 7;
      // The lowest bit is set so that x is not zero; a zero XOR would turn a run into unchanged
      // words.
      const uint32_t kind = random() % 3, x = static_cast<uint32_t>(random()) | 1;
      for (size_t n = 0; n < length && k < words; ++n, ++k) {
        // Kind 0 leaves the stretch unchanged, kind 1 repeats x, kind 2 draws a new XOR for each
        // word. With lengths of 1 to 7, repeats fall on both sides of the three words from which a
        // run is written.
        const uint32_t change = kind == 0 ? 0 : kind == 1 ? x : static_cast<uint32_t>(random());
        for (int b = 0; b < 4; ++b) newer[k * 4 + b] ^= static_cast<uint8_t>(change >> (8 * b));
      }
    }
    const Bytes delta = encode_delta(older, newer);
    Bytes forward = older;
    apply_delta(forward, delta);
    // Bytes past the last whole word are not carried.
    for (size_t b = words * 4; b < forward.size(); ++b) forward[b] = newer[b];
    EXPECT_EQ(forward, newer);
    // XOR undoes itself, so the same delta leads from the newer frame back to the older one.
    Bytes backward = newer;
    apply_delta(backward, delta);
    for (size_t b = words * 4; b < backward.size(); ++b) backward[b] = older[b];
    EXPECT_EQ(backward, older);
  }
}

TEST(PresentationDelta, AMalformedDeltaIsAppliedUpToItsFirstBadOperation) {
  struct Case {
    const char* name;
    Bytes delta;
    Bytes expected;  // the two-word frame {0, 0, ...} afterwards
  };
  // The frame holds two words. 0x07 is N = 1 with op 3, 0x02 is N = 0, and 0x0E is N = 3, one word
  // too many, of which nothing is applied. 0x86 followed by 0x80 bytes and a final 0x00 still
  // means 6, a literal of one word, and is accepted at ten bytes but not at eleven.
  const Case cases[] = {
      {"op 2 then a cut header", {0x06, 1, 2, 3, 4, 0x80}, {1, 2, 3, 4, 0, 0, 0, 0}},
      {"op 2 then op 3", {0x06, 1, 2, 3, 4, 0x07, 9, 9, 9, 9}, {1, 2, 3, 4, 0, 0, 0, 0}},
      {"N = 0", {0x02, 1, 2, 3, 4}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"N past the end", {0x0E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a cut literal", {0x06, 1, 2, 3, 4, 0x06, 5, 6}, {1, 2, 3, 4, 0, 0, 0, 0}},
      {"a cut run value", {0x04, 0x05, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"an eleven-byte header",
       {0x04, 0x86, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 1, 2, 3, 4},
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a padded ten-byte header is still one header",
       {0x04, 0x86, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 1, 2, 3, 4},
       {0, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On a zero frame a XOR leaves the payload itself, so the expected bytes show which operations
    // took effect.
    Bytes f(8, 0);
    apply_delta(f, c.delta);
    EXPECT_EQ(f, c.expected);
  }
  // Three bytes hold no whole word, so even a literal of one word reaches past the end and changes
  // nothing.
  Bytes tiny = {1, 2, 3};
  apply_delta(tiny, Bytes{0x06, 1, 1, 1, 1});
  EXPECT_EQ(tiny, (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace zorvane::render
