/*
 * Pins crc32 to known values for short texts and byte blocks, then uses it as the yardstick for
 * crc32_combine, whose result for two parts must equal the checksum of both laid end to end.
 */
#include "assets/crc32.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace zorvane::assets {
namespace {

// The span points into the text itself, so that text has to outlive it.
std::span<const uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Crc32Test, MatchesPublishedValues) {
  struct Case {
    std::string_view text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000U},
      {"a", 0xE8B7BE43U},
      {"123456789", 0xCBF43926U},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339U},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crc32(text_bytes(c.text)), c.crc) << '"' << c.text << '"';
  }
}

TEST(Crc32Test, BinaryBlocks) {
  std::vector<uint8_t> counting(256);
  for (size_t i = 0; i < counting.size(); ++i) {
    counting[i] = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(crc32(std::vector<uint8_t>(32, 0x00)), 0x190A55ADU);
  EXPECT_EQ(crc32(std::vector<uint8_t>(32, 0xFF)), 0xFF6CAB0BU);
  EXPECT_EQ(crc32(counting), 0x29058C73U);
}

// crc32_combine gets the length of the second part because the first checksum must be carried past
// that many bytes. With an empty second part that distance is 0 and the first checksum comes back
// unchanged; with an empty first part the second's does.
TEST(Crc32Test, CombinedChecksumsEqualTheChecksumOfTheWhole) {
  struct Case {
    std::string_view first;
    std::string_view second;
  };
  const Case cases[] = {
      {"", ""},
      {"", "123456789"},
      {"123456789", ""},
      {"1234", "56789"},
      {"The quick brown fox ", "jumps over the lazy dog"},
  };
  for (const Case& c : cases) {
    const std::string whole = std::string(c.first) + std::string(c.second);
    EXPECT_EQ(
        crc32_combine(crc32(text_bytes(c.first)), crc32(text_bytes(c.second)), c.second.size()),
        crc32(text_bytes(whole)))
        << '"' << c.first << "\" + \"" << c.second << '"';
  }
  // An image-sized second part, as the bundle reader combines them.
  const std::vector<uint8_t> first(3, 0x5A);
  const std::vector<uint8_t> second(1 << 20, 0xA5);
  std::vector<uint8_t> whole(first);
  whole.insert(whole.end(), second.begin(), second.end());
  EXPECT_EQ(crc32_combine(crc32(first), crc32(second), second.size()), crc32(whole));
}

}  // namespace
}  // namespace zorvane::assets
