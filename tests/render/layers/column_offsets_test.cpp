// Mode 2's column offsets of layer 2: the 32 entries in the game area, straight extrapolation on
// either side, and the least-squares line of full-width frames with its unwrapping and rounding.
#include "render/layers/column_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace zorvane::render {
namespace {

constexpr int32_t kNone = ColumnOffsets::kNone;
// The bit that makes an entry count for layer 2; the tests put the offset itself into the bits
// below.
constexpr uint16_t kApplies = 0x4000;

// Entry j of the table, 0 where it does not apply.
using Entries = std::function<uint16_t(uint32_t)>;

// Writes the 32 entries low byte first and leaves the rest of the memory zero, so nothing but the
// table can supply an offset.
Vram table(const Entries& entries) {
  Vram vram{};
  for (uint32_t j = 0; j < 32; ++j) {
    const uint16_t entry = entries(j);
    vram[ColumnOffsets::kTableAddress + 2 * j] = static_cast<uint8_t>(entry);
    vram[ColumnOffsets::kTableAddress + 2 * j + 1] = static_cast<uint8_t>(entry >> 8);
  }
  return vram;
}

// Entry j is 100 + 2j, from 100 to 162.
const Entries kRising = [](uint32_t j) { return static_cast<uint16_t>(kApplies | (100 + 2 * j)); };
const Entries kThroughZero = [](uint32_t j) { return static_cast<uint16_t>(kApplies | (2 * j)); };
// Four entries that cross the 256-row map height, the rest of the table not for layer 2.
const Entries kWrapping = [](uint32_t j) -> uint16_t {
  const uint16_t values[] = {250, 254, 2, 6};
  // The other entries hold 77 without the 0x4000 bit, so a 77 in a result would show that an entry
  // not for layer 2 was used.
  return j < 4 ? kApplies | values[j] : 0x2000 | 77;
};
const Entries kSingle = [](uint32_t j) -> uint16_t { return j == 10 ? kApplies | 500 : 0; };
// 8190 and 8191 are -2 and -1 modulo 8192, for the cases that reduce or sign-extend the first
// entry.
const Entries kNegative = [](uint32_t j) -> uint16_t {
  return j == 0 ? kApplies | 8190 : j == 1 ? kApplies | 8191 : 0;
};

const ColumnOffsets::Rules kNarrow{};
// Differs from kWideTerrain in how far entries are unwrapped and in where negative halves go.
const ColumnOffsets::Rules kWide{
    .wide = true, .unwrap_range = 256, .negative_halves_towards_zero = true};
const ColumnOffsets::Rules kWideTerrain{.wide = true, .unwrap_range = 8192};

TEST(ColumnOffsets, ValuesPerColumn) {
  struct Case {
    const char* name;
    Entries entries;
    ColumnOffsets::Rules rules;
    std::vector<std::pair<int64_t, int32_t>> values;  // (k, offset)
  };
  // Entry j covers k from 8 + 8j to 15 + 8j, so k = 263 reads entry 31. The wide line passes
  // through entry j at k = 8 + 8j: kRising gives 98 + k / 4, so k = 2 is 98.5 and rounds to 99.
  // kThroughZero gives -1.5 at k = 2, which is -1 or -2 by the rounding rule, returned modulo 8192
  // as 8191 or 8190. Unwrapped, 250, 254, 2, 6 become 250, 254, 258, 262, hence 246 at k = 0. A
  // single 500 becomes 500 - 256 = 244.
  const Case cases[] = {
      {.name = "entries in the game area",
       .entries = kRising,
       .rules = kNarrow,
       .values = {{8, 100}, {15, 100}, {16, 102}, {263, 162}}},
      {.name = "left of the table: the first entry, then the slope from two columns on",
       .entries = kRising,
       .rules = kNarrow,
       .values = {{7, 100}, {0, 100}, {-8, 100}, {-9, 98}, {-16, 98}, {-24, 96}}},
      {.name = "right of the table: the last entry plus the slope",
       .entries = kRising,
       .rules = kNarrow,
       .values = {{264, 164}, {272, 166}}},
      {.name = "entries not for layer 2 give none",
       .entries = kWrapping,
       .rules = kNarrow,
       .values = {{24, 2}, {40, kNone}, {264, kNone}, {0, 250}, {-16, 331}}},
      {.name = "no entry applies",
       .entries = [](uint32_t) -> uint16_t { return 0x2000 | 40; },
       .rules = kWide,
       .values = {{0, kNone}, {100, kNone}, {-50, kNone}}},
      {.name = "wide: a least-squares line through the entries",
       .entries = kRising,
       .rules = kWide,
       .values = {{0, 98}, {8, 100}, {-40, 88}, {2, 99}, {400, 198}}},
      {.name = "wide: negative halves round towards zero without terrain",
       .entries = kThroughZero,
       .rules = kWide,
       .values = {{2, 8191}, {6, 0}, {-4, 8189}}},
      {.name = "wide with terrain: halves round away from zero",
       .entries = kThroughZero,
       .rules = kWideTerrain,
       .values = {{2, 8190}, {6, 8191}}},
      {.name = "wide: entries unwrapped against the map height",
       .entries = kWrapping,
       .rules = kWide,
       .values = {{0, 246}, {40, 266}}},
      {.name = "wide: one entry gives a flat line at its value modulo the range",
       .entries = kSingle,
       .rules = kWide,
       .values = {{-100, 244}, {0, 244}, {900, 244}}},
      {.name = "wide: the first entry reduced modulo the range",
       .entries = kNegative,
       .rules = kWide,
       .values = {{0, 253}, {8, 254}}},
      {.name = "wide: the first entry sign-extended for a surface band",
       .entries = kNegative,
       .rules = {.wide = true,
                 .unwrap_range = 256,
                 .sign_extend_first = true,
                 .negative_halves_towards_zero = true},
       .values = {{0, 8189}, {8, 8190}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vram vram = table(c.entries);
    const ColumnOffsets offsets(vram, c.rules);
    // The column is added to the message because one case checks several columns and the trace
    // names only the case.
    for (const auto& [k, expected] : c.values) EXPECT_EQ(offsets.value(k), expected) << "k " << k;
  }
}

}  // namespace
}  // namespace zorvane::render
