/*
 * Checks that patches from the BPS writer tools turn a source into its target, and that broken
 * ones are refused with an exact message. Patches come from the writer's own matching, from
 * BpsPatchBuilder calls that spell out the actions, or from raw header bytes closed by
 * finish_bps_patch. A body edited after finishing has to be closed again, because a stale patch
 * checksum would hide the damage under test. One table of round trips feeds several tests, some of
 * which pick entries by position.
 */
#include "assets/bps_patch.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/crc32.h"
#include "tests/support/damage.h"
#include "tools/bps/bps_writer.h"

namespace zorvane::assets {
namespace {

using Bytes = std::vector<uint8_t>;
using tools::BpsPatchBuilder;

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Reads two digits at a time, so "4250" gives 0x42, 0x50. A digit left over at the end is dropped.
Bytes from_hex(std::string_view hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The generator is taken by reference, so each call moves it on and the order of calls fixes the
// data. A small alphabet makes repeats likely; it is a divisor and must not be 0.
Bytes random_bytes(std::mt19937& random, size_t size, int alphabet = 256) {
  Bytes bytes(size);
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(random() % alphabet);
  }
  return bytes;
}

std::string failure_of(std::span<const uint8_t> source, std::span<const uint8_t> patch) {
  return zorvane::testing::failure_message([&] { apply_bps_patch(source, patch); });
}

// Gives the signature and the raw bytes after it, without the 12-byte footer that finish_bps_patch
// adds.
Bytes body(std::initializer_list<uint8_t> after_signature) {
  Bytes bytes = bytes_of("BPS1");
  bytes.insert(bytes.end(), after_signature);
  return bytes;
}

struct RoundTrip {
  const char* name;
  Bytes source;
  Bytes target;
};

// Entries 1 and 2 are fetched by index in other tests, so new cases belong at the end. The fixed
// seed gives the same data on each call.
std::vector<RoundTrip> round_trips() {
  std::mt19937 random(1234);
  const Bytes rom = random_bytes(random, 0x4000, 16);
  Bytes edited = rom;
  for (size_t i = 100; i < edited.size(); i += 997) {
    // ROM bytes are below 16 here, so the XOR gives 0x50 to 0x5F and an edited byte can't match
    // any original one.
    edited[i] ^= 0x5A;
  }
  Bytes shifted(rom.begin() + 300, rom.end());
  shifted.insert(shifted.end(), rom.begin(), rom.begin() + 300);
  Bytes grown = rom;
  grown.insert(grown.begin() + 0x2000, 0x800, 0xFF);
  return {
      {"identical", rom, rom},
      {"scattered edits", rom, edited},
      {"rotated", rom, shifted},
      {"padded", rom, grown},
      {"truncated", rom, Bytes(rom.begin(), rom.begin() + 0x1234)},
      {"from nothing", {}, bytes_of("abcabcabcabcabcabcxyz")},
      {"to nothing", rom, {}},
      {"both empty", {}, {}},
      {"one byte", {7}, {8}},
      {"long run", {}, Bytes(5000, 0xEA)},
      {"unrelated", random_bytes(random, 3000), random_bytes(random, 2000)},
  };
}

TEST(BpsPatchTest, WriterPatchesApplyToTheirTarget) {
  for (const RoundTrip& c : round_trips()) {
    const Bytes patch = tools::make_bps_patch(c.source, c.target);
    EXPECT_EQ(apply_bps_patch(c.source, patch), c.target) << c.name;
  }
}

// The form that takes the source's CRC-32 and hands the target's on gives the same target.
TEST(BpsPatchTest, KnownSourceChecksumFormReturnsTheTargetChecksum) {
  for (const RoundTrip& c : round_trips()) {
    const Bytes patch = tools::make_bps_patch(c.source, c.target);
    const PatchedImage patched = apply_bps_patch(c.source, crc32(c.source), patch);
    EXPECT_EQ(patched.bytes, c.target) << c.name;
    EXPECT_EQ(patched.crc, crc32(c.target)) << c.name;
  }
  const RoundTrip edited = round_trips()[1];
  const Bytes patch = tools::make_bps_patch(edited.source, edited.target);
  // The source bytes are right and only the supplied checksum is off by one bit, so the refusal
  // shows that the argument itself is compared.
  EXPECT_EQ(zorvane::testing::failure_message(
                [&] { apply_bps_patch(edited.source, crc32(edited.source) ^ 1, patch); }),
            "BPS source checksum mismatch; this patch requires a different ROM");
  EXPECT_EQ(zorvane::testing::failure_message(
                [&] { apply_bps_patch(edited.source, 0, bytes_of("BPS")); }),
            "invalid BPS patch: missing BPS1 signature");
}

// Bounds the patch size, since a writer that emitted only literals would still pass the round
// trips. Signature and footer alone take 16 bytes.
TEST(BpsPatchTest, WriterUsesCopiesForRepeatedData) {
  const RoundTrip rotated = round_trips()[2];
  // One source copy per half of the rotation, not thousands of literal bytes.
  EXPECT_LT(tools::make_bps_patch(rotated.source, rotated.target).size(), 64U);
  // A run of one byte becomes one literal and a target copy of itself.
  EXPECT_LT(tools::make_bps_patch({}, Bytes(5000, 0xEA)).size(), 32U);
}

TEST(BpsPatchTest, MetadataIsSkipped) {
  const Bytes source = bytes_of("source bytes");
  const Bytes target = bytes_of("target bytes");
  const Bytes metadata = bytes_of("<metadata/>");
  EXPECT_EQ(apply_bps_patch(source, tools::make_bps_patch(source, target, metadata)), target);
}

// Seven bits go in each byte, low group first, with the top bit set on the last byte. One is
// subtracted before each further group, so no value has a second, longer form: 128 gives 0x00,
// then (128 >> 7) - 1 = 0, written as 0x80.
TEST(BpsPatchTest, NumbersHaveOneEncodingEach) {
  struct Case {
    uint64_t value;
    Bytes encoding;
  };
  const Case cases[] = {
      {0, {0x80}},         {1, {0x81}},         {127, {0xFF}},         {128, {0x00, 0x80}},
      {255, {0x7F, 0x80}}, {256, {0x00, 0x81}}, {16511, {0x7F, 0xFF}}, {16512, {0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    Bytes written;
    tools::append_bps_number(written, c.value);
    EXPECT_EQ(written, c.encoding) << c.value;

    // Read back as a source size: a source of that length with an empty target applies.
    const Bytes source(c.value, 0x11);
    Bytes patch = bytes_of("BPS1");
    for (const uint8_t byte : c.encoding) patch.push_back(byte);
    // These are a target size and a metadata size of 0. The target checksum below is 0 because
    // that is the CRC-32 of no bytes.
    patch.insert(patch.end(), {0x80, 0x80});
    EXPECT_TRUE(apply_bps_patch(source, tools::finish_bps_patch(patch, crc32(source), 0)).empty())
        << c.value;
  }
}

TEST(BpsPatchTest, LargestNumbersAreReadWithoutOverflow) {
  // As metadata sizes they parse, then fail because the patch does not hold that much.
  const uint64_t values[] = {uint64_t{1} << 63, UINT64_MAX, UINT64_MAX - 1,
                             (uint64_t{1} << 63) + 12345};
  for (const uint64_t value : values) {
    // Source and target sizes of 0 come first, so the number appended next is read as the metadata
    // size. Adding UINT64_MAX to a read position would wrap, so the size has to be weighed against
    // the bytes left.
    Bytes patch = body({0x80, 0x80});
    tools::append_bps_number(patch, value);
    EXPECT_EQ(failure_of({}, tools::finish_bps_patch(patch, 0, 0)),
              "invalid BPS patch: metadata exceeds patch size")
        << value;
  }
}

TEST(BpsPatchTest, EmptyTargetWithoutActions) {
  EXPECT_TRUE(apply_bps_patch({}, BpsPatchBuilder(0, 0).finish(0, 0)).empty());
  const Bytes source = bytes_of("abc");
  EXPECT_TRUE(apply_bps_patch(source, BpsPatchBuilder(3, 0).finish(crc32(source), 0)).empty());
}

TEST(BpsPatchTest, TargetCopyRepeatsBytesItHasJustWritten) {
  const Bytes one = {0x42};
  const Bytes expected(5, 0x42);
  // The copy asks for 4 bytes when only 1 has been written, so it must go forward a byte at a time
  // and read its own output.
  const Bytes patch =
      BpsPatchBuilder(0, 5).target_read(one).target_copy(0, 4).finish(0, crc32(expected));
  EXPECT_EQ(apply_bps_patch({}, patch), expected);
}

// Source and target copies keep separate cursors that start at 0, and each offset is added to
// where the previous copy of that kind ended. With one shared cursor the first target copy would
// start at 3 + 3 = 6, the end of the output so far, and be refused.
TEST(BpsPatchTest, CursorsMoveRelativelyAndAdvance) {
  const Bytes source = bytes_of("0123456789");
  const Bytes expected = bytes_of(
      "789012"
      "0127");
  const Bytes patch = BpsPatchBuilder(10, 10)
                          .source_copy(7, 3)    // 789, cursor 10
                          .source_copy(-10, 3)  // 012, cursor 3
                          .target_copy(3, 3)    // 012 from the output, cursor 6
                          .target_copy(-6, 1)   // 7
                          .finish(crc32(source), crc32(expected));
  EXPECT_EQ(apply_bps_patch(source, patch), expected);
}

struct Failure {
  const char* name;
  Bytes source;
  Bytes patch;
  std::string message;
};

std::string invalid(const char* what) {
  return std::string("invalid BPS patch: ") + what;
}

std::vector<Failure> failures() {
  const Bytes abcd = bytes_of("abcd");
  const uint32_t abcd_crc = crc32(abcd);
  const Bytes valid = tools::make_bps_patch(abcd, bytes_of("abXd"));
  Bytes bad_checksum = valid;
  bad_checksum.back() ^= 1;
  // The checksum isn't renewed after this edit, so the expected message also shows the signature
  // being tested before the patch checksum.
  Bytes wrong_signature = valid;
  wrong_signature[3] = '2';
  Bytes wrong_letter = tools::finish_bps_patch(body({0x80, 0x80, 0x80}), 0, 0);
  wrong_letter[0] = 'b';
  Bytes extra = BpsPatchBuilder(4, 4).source_read(4).finish(abcd_crc, abcd_crc);
  extra.insert(extra.end() - 12, 0x00);
  // Drops the old footer and writes a new one over the longer body. The extra byte comes after the
  // target is full, so no action reads it.
  extra = tools::finish_bps_patch(Bytes(extra.begin(), extra.end() - 12), abcd_crc, abcd_crc);
  Bytes short_literal = BpsPatchBuilder(0, 10).finish(0, 0);
  short_literal.resize(short_literal.size() - 12);
  // An action number holds the length minus one above two bits of action type: (9 << 2) | 1 = 37,
  // type 1 being the target read. Only 3 of the promised literal bytes follow.
  tools::append_bps_number(short_literal, (9 << 2) | 1);  // target read of 10 bytes
  short_literal.insert(short_literal.end(), {1, 2, 3});
  short_literal = tools::finish_bps_patch(short_literal, 0, 0);
  const Bytes x = {'x'};

  // In the overflow rows, nine 0x00 bytes already add up to 2^7 + 2^14 + ... + 2^63 from the
  // implied ones, so a tenth byte of 0x80 would fit, while 0x81 adds another 2^63. In the rows
  // where a move overflows, the cursor stands at 2 or 1 before INT64_MAX is added, so the sum
  // would leave the signed range. A target checksum of 0 does no harm in rows refused while
  // parsing, since it is compared later.
  return {
      {"15 bytes", {}, Bytes(15, 0), invalid("missing BPS1 signature")},
      {"fourth letter", abcd, wrong_signature, invalid("missing BPS1 signature")},
      {"first letter", {}, wrong_letter, invalid("missing BPS1 signature")},
      {"patch checksum", abcd, bad_checksum, invalid("patch checksum mismatch")},
      {"another rom", bytes_of("abce"), valid,
       "BPS source checksum mismatch; this patch requires a different ROM"},
      {"declared size", abcd, BpsPatchBuilder(5, 0).finish(abcd_crc, 0),
       "BPS source size mismatch; this patch requires a different ROM"},
      {"end in header",
       {},
       tools::finish_bps_patch(body({0x80}), 0, 0),
       invalid("unexpected end of patch")},
      {"end inside a number",
       {},
       tools::finish_bps_patch(body({0x80, 0x80, 0x00}), 0, 0),
       invalid("unexpected end of patch")},
      {"tenth byte 0x81",
       {},
       tools::finish_bps_patch(body({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81}), 0, 0),
       invalid("integer overflow")},
      {"tenth byte without stop bit",
       {},
       tools::finish_bps_patch(body({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80}), 0, 0),
       invalid("integer overflow")},
      {"nine full groups",
       {},
       tools::finish_bps_patch(body({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x80}),
                               0, 0),
       invalid("integer overflow")},
      {"metadata",
       {},
       tools::finish_bps_patch(body({0x80, 0x80, 0x85, 1, 2, 3, 4}), 0, 0),
       invalid("metadata exceeds patch size")},
      {"no actions", abcd, BpsPatchBuilder(4, 4).finish(abcd_crc, abcd_crc),
       invalid("missing action data")},
      {"actions run out", abcd, BpsPatchBuilder(4, 4).source_read(2).finish(abcd_crc, abcd_crc),
       invalid("missing action data")},
      {"action too long", abcd, BpsPatchBuilder(4, 2).source_read(3).finish(abcd_crc, 0),
       invalid("action exceeds target size")},
      {"source read past the end", abcd, BpsPatchBuilder(4, 6).source_read(5).finish(abcd_crc, 0),
       invalid("source-read action exceeds source size")},
      {"source read after the source", abcd,
       BpsPatchBuilder(4, 6).target_read(bytes_of("12345")).source_read(1).finish(abcd_crc, 0),
       invalid("source-read action exceeds source size")},
      {"literal past patch data",
       {},
       short_literal,
       invalid("target-read action exceeds patch data")},
      {"source copy below 0", abcd, BpsPatchBuilder(4, 4).source_copy(-1, 1).finish(abcd_crc, 0),
       invalid("source-copy action exceeds source size")},
      {"source copy beyond source", abcd,
       BpsPatchBuilder(4, 4).source_copy(5, 1).finish(abcd_crc, 0),
       invalid("source-copy action exceeds source size")},
      {"source copy too long", abcd, BpsPatchBuilder(4, 4).source_copy(2, 3).finish(abcd_crc, 0),
       invalid("source-copy action exceeds source size")},
      {"source copy move overflows", abcd,
       BpsPatchBuilder(4, 4).source_copy(1, 1).source_copy(INT64_MAX, 1).finish(abcd_crc, 0),
       invalid("source-copy action exceeds source size")},
      {"target copy of nothing",
       {},
       BpsPatchBuilder(0, 4).target_copy(0, 4).finish(0, 0),
       invalid("target-copy action starts outside target data")},
      {"target copy below 0",
       {},
       BpsPatchBuilder(0, 4).target_read(x).target_copy(-1, 1).finish(0, 0),
       invalid("target-copy action starts outside target data")},
      {"target copy at the end",
       {},
       BpsPatchBuilder(0, 4).target_read(x).target_copy(1, 1).finish(0, 0),
       invalid("target-copy action starts outside target data")},
      {"target copy move overflows",
       {},
       BpsPatchBuilder(0, 4)
           .target_read(x)
           .target_copy(0, 1)
           .target_copy(INT64_MAX, 1)
           .finish(0, 0),
       invalid("target-copy action starts outside target data")},
      {"byte before footer", abcd, extra, invalid("unused data before checksums")},
      {"byte after empty target",
       {},
       tools::finish_bps_patch(body({0x80, 0x80, 0x80, 0x00}), 0, 0),
       invalid("unused data before checksums")},
      {"target checksum", abcd, BpsPatchBuilder(4, 4).source_read(4).finish(abcd_crc, 0),
       invalid("target checksum mismatch")},
      {"empty target checksum",
       {},
       BpsPatchBuilder(0, 0).finish(0, 1),
       invalid("target checksum mismatch")},
      {"target beyond 64 MiB",
       {},
       BpsPatchBuilder(0, (uint64_t{64} << 20) + 1).finish(0, 0),
       invalid("target size exceeds 64 MiB")},
      {"target beyond every vector",
       {},
       BpsPatchBuilder(0, UINT64_MAX).finish(0, 0),
       invalid("target size exceeds 64 MiB")},
      // 31 bytes with valid patch and source checksums declaring a 3 GiB target that a single
      // target copy would fill byte by byte.
      {"3 GiB target from 31 bytes",
       {},
       from_hex("4250533180007f7e7e8a8081417b7e7e7eae80000000000000000017a09a5a"),
       invalid("target size exceeds 64 MiB")},
  };
}

TEST(BpsPatchTest, DamagedPatchesFailWithTheirMessage) {
  for (const Failure& c : failures()) {
    // Whole messages are compared, so a patch that breaks more than one rule also fixes which
    // check comes first.
    EXPECT_EQ(failure_of(c.source, c.patch), c.message) << c.name;
  }
}

TEST(BpsPatchTest, TargetOfExactly64MiBApplies) {
  constexpr uint64_t kSize = uint64_t{64} << 20;
  const Bytes target(kSize, 0x5A);
  const Bytes first = {0x5A};
  // One literal and one copy of 67108863 bytes fill the target exactly to the limit; the failure
  // table holds the case one byte larger.
  const Bytes patch = BpsPatchBuilder(0, kSize)
                          .target_read(first)
                          .target_copy(0, kSize - 1)
                          .finish(crc32(std::span<const uint8_t>()), crc32(target));
  EXPECT_EQ(apply_bps_patch({}, patch), target);
}

// Seeded random damage to writer patches; the checksums are repaired in most rounds so the
// body parser sees the damage. Every outcome must be a target or a runtime error.
TEST(BpsPatchTest, SurvivesRandomDamage) {
  std::mt19937 random(20261216);
  std::vector<std::pair<Bytes, Bytes>> seeds;
  for (const RoundTrip& c : round_trips()) {
    if (c.source.size() <= 4096 && c.target.size() <= 4096) {
      seeds.emplace_back(c.source, tools::make_bps_patch(c.source, c.target));
    }
  }
  const Bytes small_source = random_bytes(random, 64, 4);
  Bytes small_target = small_source;
  small_target.insert(small_target.begin() + 10, 40, 0x03);
  seeds.emplace_back(small_source, tools::make_bps_patch(small_source, small_target));

  int applied = 0;
  for (int round = 0; round < 6000; ++round) {
    const auto& [source, original] = seeds[random() % seeds.size()];
    Bytes patch = original;
    zorvane::testing::damage(patch, random);
    // Three rounds in four get a new footer. Under 16 bytes there is no room for signature and
    // footer, and below 12 the resize would wrap around.
    if (random() % 4 != 0 && patch.size() >= 16) {
      // Keep the original target checksum, so a harmless edit can still apply.
      const uint32_t target_crc = crc32(std::span<const uint8_t>(original).last(8).first(4));
      patch.resize(patch.size() - 12);
      patch = tools::finish_bps_patch(patch, crc32(source), target_crc);
    }
    // Just std::runtime_error is caught; another exception type, such as std::out_of_range or
    // std::bad_alloc, leaves the test body and fails it.
    try {
      apply_bps_patch(source, patch);
      ++applied;
    } catch (const std::runtime_error&) {
    }
  }
  // At least one round has to be refused; with all 6000 applied, the damage would have gone
  // unnoticed.
  EXPECT_LT(applied, 6000);
}

}  // namespace
}  // namespace zorvane::assets
