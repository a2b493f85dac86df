/*
 * Pins down the frame that pack() puts around a save-state payload and unpack() takes off again:
 * 20 header bytes (eight letters, format tag, cartridge, payload length), the payload, then a CRC
 * of everything before it. Some expected bytes are spelled out by hand, so a change that pack()
 * and unpack() make together still fails here. ContainerWriter and NestedContainer build the same
 * frame in place and are held to pack()'s output byte for byte. The damage tests fix the order of
 * unpack()'s checks as well as their messages.
 */
#include "state/container.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/crc32.h"
#include "tests/support/damage.h"

namespace zorvane::state {
namespace {

using Bytes = std::vector<uint8_t>;

// Its four bytes all differ, so a wrong byte order shows: the frame must hold 0D F0 AD 1B.
constexpr uint32_t kCartridge = 0x1BADF00D;

std::string container_failure(const Bytes& container, uint32_t format, uint32_t cartridge) {
  // The returned view is dropped, only the outcome counts. A call that succeeds yields "<no
  // exception>", which the intact case below relies on.
  return zorvane::testing::failure_message([&] { unpack(container, format, cartridge); });
}

TEST(ContainerTest, EmptyPayloadGivesTheBareFrame) {
  const Bytes container = pack(kRunSection, kCartridge, {});
  Bytes expected = {'Z',  'K',  'V',  'S',  'T',  'A',  'T', 'E', 0x01, 0x4E,
                    0x55, 0x52, 0x0D, 0xF0, 0xAD, 0x1B, 0,   0,   0,    0};
  // Taken while `expected` holds just the 20 header bytes: the checksum covers the header but not
  // itself. It is then appended low byte first.
  const uint32_t crc = assets::crc32(expected);
  for (int shift = 0; shift < 32; shift += 8)
    expected.push_back(static_cast<uint8_t>(crc >> shift));
  EXPECT_EQ(container, expected);
  EXPECT_TRUE(unpack(container, kRunSection, kCartridge).empty());
}

TEST(ContainerTest, RegistryTagsSpellTheirSections) {
  struct Case {
    uint32_t tag;
    uint32_t value;
    const char* letters;
  };
  // Written out as numbers because the tag is stored in the container and unpack() refuses a
  // different one: changing a value would shut out states already saved. 0x52554E01 is 'R' 0x52,
  // 'U' 0x55, 'N' 0x4E, then version 1.
  const Case cases[] = {
      {kRunSection, 0x52554E01, "RUN"}, {kGameSection, 0x47414D01, "GAM"},
      {kMapSection, 0x4D415001, "MAP"}, {kCpuSection, 0x43505501, "CPU"},
      {kMsuSection, 0x4D535501, "MSU"}, {kSpcSection, 0x53504301, "SPC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.tag, c.value) << c.letters;
    const Bytes container = pack(c.tag, 0, {});
    // Little-endian: the version first, then the letters in reverse order.
    EXPECT_EQ(container[8], 1) << c.letters;
    EXPECT_EQ(container[9], c.letters[2]);
    EXPECT_EQ(container[10], c.letters[1]);
    EXPECT_EQ(container[11], c.letters[0]);
  }
}

TEST(ContainerTest, PayloadIsAViewIntoTheContainer) {
  const Bytes payload = {1, 2, 3, 4, 5};
  const Bytes container = pack(kMapSection, kCartridge, payload);
  ASSERT_EQ(container.size(), payload.size() + 24);
  const std::span<const uint8_t> view = unpack(container, kMapSection, kCartridge);
  // The same address means nothing was copied, so the view is usable only while the container
  // lives and keeps its buffer.
  EXPECT_EQ(view.data(), container.data() + 20);
  EXPECT_EQ(Bytes(view.begin(), view.end()), payload);

  // Nested: a container inside another's payload.
  const Bytes outer = pack(kRunSection, kCartridge, container);
  const auto inner = unpack(outer, kRunSection, kCartridge);
  // begin() and end() come from two separate calls; they form one range because both views point
  // into `outer`.
  EXPECT_EQ(Bytes(unpack(inner, kMapSection, kCartridge).begin(),
                  unpack(inner, kMapSection, kCartridge).end()),
            payload);
}

TEST(ContainerTest, DamagedContainersFailWithTheirMessage) {
  // Offsets used below: 0-7 letters, 8-11 tag, 12-15 cartridge, 16-19 length, 20-23 payload, 24-27
  // checksum.
  const Bytes good = pack(kGameSection, kCartridge, Bytes{10, 20, 30, 40});
  ASSERT_EQ(good.size(), 28U);
  Bytes appended = good;
  appended.push_back(0);
  Bytes flipped = good;
  // Turns the payload byte 20 into 21. Identity and length still agree, so only the checksum can
  // notice.
  flipped[21] ^= 0x01;
  Bytes bad_crc_wrong_magic = good;
  // The checksum is broken as well: getting the identity message proves that the letters are
  // compared first.
  bad_crc_wrong_magic[27] ^= 0xFF;
  bad_crc_wrong_magic[0] = 'X';
  Bytes bad_crc_other_cartridge = good;
  bad_crc_other_cartridge[27] ^= 0xFF;
  Bytes short_length = good;
  // Claims 3 where 4 payload bytes follow. The checksum covers this field and is now stale too, so
  // the length has to be compared before it.
  short_length[16] = 3;
  Bytes bad_crc = good;
  bad_crc[good.size() - 4] ^= 0x80;

  struct Case {
    const char* name;
    Bytes container;
    uint32_t format;
    uint32_t cartridge;
    std::string message;
  };
  // The first two sizes lie one outside the limits: 23 is below the bare 24-byte frame, 67,108,889
  // is above 64 MiB + 24. Both buffers are all zero, so their message also shows that the size is
  // checked before the letters.
  const Case cases[] = {
      {"23 bytes", Bytes(23), kGameSection, kCartridge, "invalid save-state length"},
      {"over the limit", Bytes(67'108'889), kGameSection, kCartridge, "invalid save-state length"},
      {"another tag", good, kMapSection, kCartridge,
       "save state belongs to another format or cartridge"},
      {"another cartridge", bad_crc_other_cartridge, kGameSection, kCartridge + 1,
       "save state belongs to another format or cartridge"},
      {"magic before checksum", bad_crc_wrong_magic, kGameSection, kCartridge,
       "save state belongs to another format or cartridge"},
      {"byte appended", appended, kGameSection, kCartridge, "truncated or extended save state"},
      {"length field", short_length, kGameSection, kCartridge, "truncated or extended save state"},
      {"payload byte flipped", flipped, kGameSection, kCartridge, "save-state checksum mismatch"},
      {"stored checksum", bad_crc, kGameSection, kCartridge, "save-state checksum mismatch"},
      {"intact", good, kGameSection, kCartridge, "<no exception>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(container_failure(c.container, c.format, c.cartridge), c.message) << c.name;
  }
}

TEST(ContainerTest, PayloadOver64MiBIsRefused) {
  const Bytes largest(kMaxPayloadSize);
  EXPECT_EQ(pack(kSpcSection, 0, largest).size(), kMaxContainerSize);
  const Bytes too_large(kMaxPayloadSize + 1);
  EXPECT_EQ(zorvane::testing::failure_message([&] { pack(kSpcSection, 0, too_large); }),
            "save state is too large");
}

TEST(ContainerTest, WrittenInPlaceEqualsPacked) {
  const std::vector<uint16_t> words = {1, 2, 0xBEEF};
  Writer payload;
  payload(uint32_t{0x12345678}, words, true);
  // The payload is 4 + (4 + 3 x 2) + 1 = 15 bytes, so the rooms are none, too small, exact and
  // ample; the result must not depend on them.
  for (const size_t room : {size_t{0}, size_t{3}, payload.bytes().size(), size_t{4096}}) {
    ContainerWriter in_place(room);
    in_place(uint32_t{0x12345678}, words, true);
    EXPECT_EQ(in_place.finish(kMapSection, kCartridge),
              pack(kMapSection, kCartridge, payload.bytes()))
        << "room " << room;
  }
  ContainerWriter empty;
  EXPECT_EQ(empty.finish(kRunSection, kCartridge), pack(kRunSection, kCartridge, {}));
}

TEST(ContainerTest, NestedInPlaceEqualsAPackedVectorField) {
  const std::vector<uint16_t> words = {7, 0xFFFF};
  Writer inner;
  inner(words, uint8_t{9});
  Writer packed;
  // The reference: a packed container stored as an ordinary byte vector, its 4-byte count in
  // front. The 9 inner bytes become 33 packed and 37 as a field.
  packed(uint32_t{0xAABBCCDD}, pack(kCpuSection, kCartridge, inner.bytes()), true);

  Writer nested;
  nested(uint32_t{0xAABBCCDD});
  // What the outer writer receives from here until finish() is the inner payload, so the closing
  // `true` has to wait for finish().
  NestedContainer section(nested);
  nested(words, uint8_t{9});
  section.finish(kCpuSection, kCartridge);
  nested(true);
  EXPECT_EQ(nested.bytes(), packed.bytes());
  EXPECT_EQ(NestedContainer::field_size(inner.bytes().size()),
            packed.bytes().size() - 4 - 1);  // less the fields around it
}

TEST(ContainerTest, InPlacePayloadOver64MiBIsRefused) {
  ContainerWriter too_large;
  // Nothing catches an exception here, so writing the oversized block must succeed; the limit is
  // enforced by finish().
  too_large.block(Bytes(kMaxPayloadSize + 1));
  EXPECT_EQ(zorvane::testing::failure_message([&] { too_large.finish(kSpcSection, 0); }),
            "save state is too large");
}

// Seeded damage, including damage hidden behind a repaired checksum: an unpack either fails
// or returns a view that lies inside the container.
TEST(ContainerTest, SurvivesRandomDamage) {
  const Bytes original = pack(kCpuSection, kCartridge, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::mt19937 random(99);
  for (int round = 0; round < 20000; ++round) {
    Bytes container = original;
    zorvane::testing::damage(container, random);
    // An unrepaired checksum stops damage that passed the earlier checks; repairing it in about
    // half the rounds lets altered payloads reach the returned view.
    if (random() % 2 == 0) zorvane::testing::repair_crc_footer(container);
    try {
      const auto view = unpack(container, kCpuSection, kCartridge);
      EXPECT_GE(view.data(), container.data());
      EXPECT_LE(view.data() + view.size(), container.data() + container.size());
    } catch (const std::runtime_error&) {
    }
  }
}

}  // namespace
}  // namespace zorvane::state
