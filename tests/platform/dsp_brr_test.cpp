// BRR sample decoding: range shifts, the four filters, clamping and the 16-bit wrap.
#include <gtest/gtest.h>

#include "platform/spc/dsp_brr.h"

namespace {

struct BrrCase {
  const char* what;
  int nybble;
  int header;
  int previous;  // doubled, as kept by the hardware
  int older;
  int expected;  // doubled
};

const BrrCase kBrrCases[] = {
    {"range 12, filter 0, +7", 7, 0xC0, 0, 0, 28672},
    {"range 12, filter 0, -8", -8, 0xC0, 0, 0, -32768},
    {"range 0 halves: -1 stays -1", -1, 0x00, 0, 0, -2},
    {"range 0 halves: +1 becomes 0", 1, 0x00, 0, 0, 0},
    {"range 1, +1", 1, 0x10, 0, 0, 2},
    {"range 13 invalid, positive -> 0", 7, 0xD0, 0, 0, 0},
    {"range 15 invalid, negative -> -2048", -1, 0xF0, 0, 0, -4096},
    {"end/loop bits do not matter", 7, 0xC3, 0, 0, 28672},
    // Filter 1: s + p1 * 15/16 (p1 = 1000 gives 937).
    {"filter 1", 0, 0x04, 2000, 0, 1874},
    {"filter 1 negative", 0, 0x04, -2000, 0, -1876},
    // Filter 2: s + p1 * 61/32 - p2 * 15/16 (p1 = 1000, p2 = 500: 1906 - 469 = 1437).
    {"filter 2", 0, 0x08, 2000, 1000, 2874},
    // Filter 3: s + p1 * 115/64 - p2 * 13/16 (p1 = 1000, p2 = 500: 1797 - 407, rounded down twice:
    // 1389).
    {"filter 3", 0, 0x0C, 2000, 1000, 2778},
    // Above +32767 clamps, and the doubling then wraps the sign bit away.
    {"clamp then wrap", 7, 0xC8, 32766, 0, -2},
    {"clamp low", -8, 0xC8, -32768, 0, 0},
};

TEST(DspBrr, DecodesTheTableOfCases) {
  for (const BrrCase& c : kBrrCases) {
    EXPECT_EQ(tavi_spc::decode_brr_sample(c.nybble, static_cast<std::uint8_t>(c.header), c.previous,
                                          c.older),
              c.expected)
        << c.what;
  }
}

TEST(DspBrr, Filter1SettlesOnAConstantInput) {
  // A run of +1 at range 4 (+8) with filter 1 converges near 8 * 16 = 128 (gain 1 / (1 - 15/16)).
  int previous = 0;
  int older = 0;
  for (int i = 0; i < 400; ++i) {
    const int sample = tavi_spc::decode_brr_sample(1, 0x44, previous, older);
    older = previous;
    previous = sample;
  }
  EXPECT_NEAR(previous / 2, 128, 16);
}

}  // namespace
