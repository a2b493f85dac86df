/*
 * Checks the asset companion file, which packs two ROM images and two symbol texts, and the
 * manifest number that ties it to a game build. The layout is an 8-byte signature, the manifest,
 * four lengths, four part CRC-32s (44 bytes so far), the four parts, and a CRC-32 footer over what
 * precedes it. Tests encode sample_payload(), damage the bytes and compare the decoder's message,
 * which shows the order of its checks. Manifest tests compare the hash with a byte stream written
 * out by hand, then feed it through provide(), which shares the globals provided and asked with
 * them.
 */
#include "assets/runtime_bundle.h"

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/crc32.h"
#include "tests/support/damage.h"

namespace zorvane::assets {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kManifest = 0xC0FFEE01;

// The four parts differ in size and content, so swapped parts would show. The retail symbols are
// 37 bytes long (18 + 19), a number the damage test uses to find where the later parts start;
// change both together.
RuntimeBundlePayload sample_payload() {
  RuntimeBundlePayload payload;
  payload.retail_rom.resize(0x8000);
  for (size_t i = 0; i < payload.retail_rom.size(); ++i) {
    payload.retail_rom[i] = static_cast<uint8_t>(i * 13);
  }
  payload.retail_symbols = "GAMEFRAME\t$7e0123\nDO_STRAT_L\t$00c123\n";
  payload.ov_rom = Bytes(0x10000, 0xA5);
  payload.ov_symbols = "NUMBER_AL\t$000050\n";
  return payload;
}

void expect_same(const RuntimeBundlePayload& a, const RuntimeBundlePayload& b) {
  EXPECT_EQ(a.retail_rom, b.retail_rom);
  EXPECT_EQ(a.retail_symbols, b.retail_symbols);
  EXPECT_EQ(a.ov_rom, b.ov_rom);
  EXPECT_EQ(a.ov_symbols, b.ov_symbols);
}

std::string failure_of(const Bytes& file, uint32_t manifest = kManifest) {
  return zorvane::testing::failure_message([&] { decode_runtime_bundle(file, manifest); });
}

// Writes the low byte first, so 0x8001 becomes 01 80 00 00. The footer is left stale, which is
// fine for the length cases because they must fail before the checksum is looked at.
void store_u32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

using zorvane::testing::failure_message;
using zorvane::testing::repair_crc_footer;

TEST(RuntimeBundleTest, DecodesWhatItEncodes) {
  const RuntimeBundlePayload payload = sample_payload();
  const Bytes file = encode_runtime_bundle(payload, kManifest);
  // The 48 fixed bytes are the 44-byte header and the 4-byte footer.
  EXPECT_EQ(file.size(),
            48 + 0x8000 + payload.retail_symbols.size() + 0x10000 + payload.ov_symbols.size());
  expect_same(decode_runtime_bundle(file, kManifest), payload);
}

// The import hands the images' CRC-32s over from their patches: the file is the same.
TEST(RuntimeBundleTest, KnownImageChecksumsGiveTheSameFile) {
  const RuntimeBundlePayload payload = sample_payload();
  EXPECT_EQ(
      encode_runtime_bundle(payload, kManifest, crc32(payload.retail_rom), crc32(payload.ov_rom)),
      encode_runtime_bundle(payload, kManifest));
}

TEST(RuntimeBundleTest, EmptyPartsMakeA48ByteFile) {
  const Bytes file = encode_runtime_bundle({}, 0x04030201);
  // The manifest 0x04030201 is stored low byte first, hence 1, 2, 3, 4.
  Bytes expected = {'Z', 'R', 'V', 'N', 'A', 'S', '0', '1', 1, 2, 3, 4};
  // Zeros fill the four lengths and also the four part checksums, since the CRC-32 of no bytes is
  // 0.
  expected.resize(44, 0);
  const uint32_t crc = crc32(expected);
  for (int shift = 0; shift < 32; shift += 8)
    expected.push_back(static_cast<uint8_t>(crc >> shift));
  EXPECT_EQ(file, expected);
  expect_same(decode_runtime_bundle(file, 0x04030201), {});
}

// The messages pin the order of the checks: signature and overall size, manifest, declared
// lengths, actual file size, file checksum, part checksums. Several cases break more than one
// rule, so reordering the decoder changes which message they get.
TEST(RuntimeBundleTest, DamagedFilesFailWithTheirMessage) {
  const Bytes good = encode_runtime_bundle(sample_payload(), kManifest);
  const Bytes empty = encode_runtime_bundle({}, kManifest);

  Bytes wrong_letter = good;
  wrong_letter[7] = '2';
  Bytes other_version_bad_crc = good;
  // Flips a footer bit; together with a wrong manifest, the version message must still win.
  other_version_bad_crc.back() ^= 1;
  Bytes appended = empty;
  appended.push_back(0);
  Bytes overflowing = empty;
  // The four lengths sit at bytes 12, 16, 20 and 24. Added in 32 bits they wrap to 0xFFFFFFFC, and
  // with the 48 fixed bytes to 44, which would pass the limit, so the sum needs a wider type.
  for (size_t field = 12; field < 28; field += 4) store_u32(overflowing, field, 0xFFFFFFFF);
  Bytes over_limit = empty;
  // Each length fits on its own; only the total, one byte over the limit, is refused.
  store_u32(over_limit, 12, kRuntimeBundleMaxSize - 48);
  store_u32(over_limit, 24, 1);
  Bytes at_limit = empty;
  // The declared total is exactly the limit, so the length check passes and the 48-byte file then
  // fails on its real size.
  store_u32(at_limit, 20, kRuntimeBundleMaxSize - 48);
  Bytes longer = good;
  store_u32(longer, 12, 0x8001);
  Bytes bad_footer = good;
  bad_footer[good.size() - 2] ^= 0x10;

  struct Case {
    const char* name;
    Bytes file;
    uint32_t manifest;
    std::string message;
  };
  const std::string prefix = "Zorvane-Assets.BIN ";
  std::vector<Case> cases = {
      {"47 bytes", Bytes(empty.begin(), empty.end() - 1), kManifest,
       "is not a supported asset companion"},
      {"empty file", {}, kManifest, "is not a supported asset companion"},
      {"one letter wrong", wrong_letter, kManifest, "is not a supported asset companion"},
      {"over 64 MiB", Bytes(kRuntimeBundleMaxSize + 1), kManifest,
       "is not a supported asset companion"},
      {"other manifest", good, kManifest + 1, "was built for a different game version"},
      {"other manifest before checksums", other_version_bad_crc, kManifest + 1,
       "was built for a different game version"},
      {"lengths overflow 32 bits", overflowing, kManifest, "declares invalid asset sizes"},
      {"lengths beyond the limit", over_limit, kManifest, "declares invalid asset sizes"},
      {"lengths at the limit", at_limit, kManifest, "has an invalid file size"},
      {"byte appended", appended, kManifest, "has an invalid file size"},
      {"length one more", longer, kManifest, "has an invalid file size"},
      {"footer", bad_footer, kManifest, "failed its file checksum"},
  };
  // One byte flipped inside each part: first the file checksum catches it, and with the
  // footer repaired the part's own checksum does.
  const size_t part_starts[] = {44, 44 + 0x8000, 44 + 0x8000 + 37, 44 + 0x8000 + 37 + 0x10000};
  // The starts follow the order retail ROM, retail symbols, second ROM, second symbols, each one
  // offset by the sizes before it.
  for (const size_t at : part_starts) {
    Bytes flipped = good;
    flipped[at] ^= 0x40;
    cases.push_back({"part byte", flipped, kManifest, "failed its file checksum"});
    // Without a fresh footer the decoder would stop at the file checksum and the part's own check
    // would not be reached.
    repair_crc_footer(flipped);
    cases.push_back(
        {"part byte, footer repaired", flipped, kManifest, "contains a corrupt asset payload"});
  }
  Bytes header_crc = good;
  // Byte 40 belongs to the fourth part checksum: 28 + 3 * 4. The part itself is intact here.
  header_crc[40] ^= 1;
  repair_crc_footer(header_crc);
  cases.push_back(
      {"part checksum field", header_crc, kManifest, "contains a corrupt asset payload"});

  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(c.file, c.manifest), prefix + c.message) << c.name;
  }
}

TEST(RuntimeBundleTest, WriterRefusesBundlesOver64MiB) {
  constexpr size_t kRoom = kRuntimeBundleMaxSize - 48;
  struct Case {
    const char* name;
    size_t retail_rom;
    size_t retail_symbols;
    size_t ov_rom;
    size_t ov_symbols;
    bool fits;
  };
  // The refused cases each total one byte too many, reached at a different part: kRoom - 5 + 6 and
  // kRoom - 30 + 31 both give kRoom + 1.
  const Case cases[] = {
      {"exactly 64 MiB", kRoom - 30, 10, 10, 10, true},
      {"first part alone", kRoom + 1, 0, 0, 0, false},
      {"second part", kRoom - 5, 6, 0, 0, false},
      {"last part", kRoom - 30, 10, 10, 11, false},
  };
  for (const Case& c : cases) {
    RuntimeBundlePayload payload;
    payload.retail_rom.resize(c.retail_rom);
    payload.retail_symbols.resize(c.retail_symbols);
    payload.ov_rom.resize(c.ov_rom);
    payload.ov_symbols.resize(c.ov_symbols);
    if (c.fits) {
      EXPECT_EQ(encode_runtime_bundle(payload, 1).size(), kRuntimeBundleMaxSize) << c.name;
      continue;
    }
    EXPECT_EQ(failure_message([&] { encode_runtime_bundle(payload, 1); }),
              "runtime asset bundle is too large")
        << c.name;
  }
}

// The length leaves out the terminating zero. The span only points at the text, which works here
// because string literals live as long as the program.
std::span<const uint8_t> text_span(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text)};
}

TEST(RuntimeBundleTest, ManifestHashesLengthsAndNormalisedTexts) {
  const Bytes binary = {1, '\r', '\n'};
  const RuntimeManifestResource resources[] = {{text_span("a\r\nb\rc\n"), true}, {binary, false}};
  // Each resource is hashed as a 4-byte length, low byte first, then its bytes. For text both come
  // after line endings become LF: the 8 bytes given shrink to 6. The binary one keeps its CR LF
  // and its length of 3.
  const Bytes stream = {6, 0, 0, 0, 'a', '\n', 'b', '\n', 'c', '\n', 3, 0, 0, 0, 1, '\r', '\n'};
  EXPECT_EQ(runtime_asset_manifest(resources), crc32(stream));
  EXPECT_EQ(runtime_asset_manifest({}), 0U);

  struct Case {
    const char* name;
    RuntimeManifestResource a;
    RuntimeManifestResource b;
    bool same;
  };
  // In "X\r\r\n" the first CR stands alone and the second pairs with the LF, so the result has two
  // line ends, not one or three.
  const Case cases[] = {
      {"CRLF text", {text_span("X $1\r\nY $2\r\n"), true}, {text_span("X $1\nY $2\n"), true}, true},
      {"CR text", {text_span("X $1\rY $2\r"), true}, {text_span("X $1\nY $2\n"), true}, true},
      {"CR CR LF text", {text_span("X\r\r\n"), true}, {text_span("X\n\n"), true}, true},
      {"CRLF binary", {text_span("X $1\r\n"), false}, {text_span("X $1\n"), false}, false},
      {"text differs", {text_span("X $1\n"), true}, {text_span("X $2\n"), true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime_asset_manifest({&c.a, 1}) == runtime_asset_manifest({&c.b, 1}), c.same)
        << c.name;
  }
}

// The provider is a plain function pointer, so the fixture it reads is file-level.
std::map<int, Bytes> provided;
// Ids in the order provide() was asked for them; cleared before a run whose order is checked.
std::vector<int> asked;

// An unknown id gives an empty span, which the caller treats as a missing resource. The spans
// point into the map's vectors, so those must not change while a manifest is being computed.
std::span<const uint8_t> provide(int id) {
  asked.push_back(id);
  const auto it = provided.find(id);
  return it == provided.end() ? std::span<const uint8_t>() : std::span<const uint8_t>(it->second);
}

constexpr int kIds[] = {101, 102, 108, 109, 120, 121, 122, 123, 124, 125, 126};

TEST(RuntimeBundleTest, CompanionManifestCoversTheElevenResourcesInOrder) {
  provided.clear();
  for (const int id : kIds) {
    // The + 1 keeps each resource non-empty, as an empty one would count as missing. Id 101 gets
    // 101 % 7 + 1 = 4 bytes.
    provided[id] = Bytes(static_cast<size_t>(id % 7 + 1), static_cast<uint8_t>(id));
  }
  provided[102] = Bytes{'A', '\r', '\n'};
  provided[109] = Bytes{'B', '\r'};
  asked.clear();
  const uint32_t id = runtime_companion_manifest(provide);
  EXPECT_EQ(asked, std::vector<int>(std::begin(kIds), std::end(kIds)));

  std::vector<RuntimeManifestResource> resources;
  for (const int resource : kIds) {
    // Only 102 and 109 count as text, so swapping CR LF for LF in 102 keeps the manifest below.
    resources.push_back({provided[resource], resource == 102 || resource == 109});
  }
  EXPECT_EQ(id, runtime_asset_manifest(resources));

  provided[102] = Bytes{'A', '\n'};
  EXPECT_EQ(runtime_companion_manifest(provide), id);
  // 101 is binary, so one more byte has to change the result.
  provided[101].push_back(0);
  EXPECT_NE(runtime_companion_manifest(provide), id);
}

TEST(RuntimeBundleTest, CompanionManifestStopsAtTheFirstMissingResource) {
  provided.clear();
  for (const int id : kIds) provided[id] = Bytes{1};
  provided.erase(109);
  asked.clear();
  EXPECT_EQ(failure_message([] { runtime_companion_manifest(provide); }),
            "Missing runtime manifest resource: 109");
  // Nothing after 109 is requested once it turns out to be missing.
  EXPECT_EQ(asked, (std::vector<int>{101, 102, 108, 109}));

  EXPECT_EQ(failure_message<std::invalid_argument>([] { runtime_companion_manifest(nullptr); }),
            "Missing runtime resource provider");
}

// Seeded damage, half of it behind a repaired footer: every outcome is a payload or a
// runtime error, never a read outside the file.
TEST(RuntimeBundleTest, SurvivesRandomDamage) {
  RuntimeBundlePayload small;
  small.retail_rom = {1, 2, 3};
  small.retail_symbols = "A $1\n";
  small.ov_rom = {4};
  const Bytes original = encode_runtime_bundle(small, kManifest);
  // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 random(4242);
  int decoded = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes file = original;
    zorvane::testing::damage(file, random);
    // With a repaired footer the damage gets past the file checksum to the part checksums behind
    // it.
    if (random() % 2 == 0) repair_crc_footer(file);
    try {
      decode_runtime_bundle(file, kManifest);
      ++decoded;
    } catch (const std::runtime_error&) {
    }
  }
  // Some rounds may decode, but if all of them did, the damage or the checks would not be working.
  EXPECT_LT(decoded, 20000);
}

}  // namespace
}  // namespace zorvane::assets
