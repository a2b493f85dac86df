/*
 * Checks the parser of the retail revision table and the resources embedded in the build. The
 * parser tests use tables written here, while the resource tests apply the embedded patches to
 * generated demo cartridges and compare the results with the generated runtime images. The tests
 * that need the demo set first compare CRC-32s and skip themselves if the build carries another
 * set.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "assets/bps_patch.h"
#include "assets/crc32.h"
#include "assets/import/embedded_resources.h"
#include "tools/demo_resources/demo_cartridge.h"

namespace zorvane::assets {
namespace {

// Rows are out of order and mix CRLF with LF, a tab with runs of spaces, and a last line with
// trailing spaces and no newline. The value ffffffff is the largest a 32-bit CRC can hold.
constexpr const char* kTable =
    "# comment line\r\n"
    "\r\n"
    "8 Orbathen (Germany)\r\n"
    "1 Zorvane (USA) (Rev 2)\n"
    "2 Zorvane (Japan)\n"
    "3\tZorvane (Japan) (Rev 1)\n"
    "4 Zorvane (USA)\n"
    "5 Zorvane (USA) (Rev 1)\n"
    "6 Orbathen (Europe)\n"
    "ffffffff   Orbathen (Europe) (Rev 1)  ";

TEST(RetailRevisions, ParsesTheCrcColumnByName) {
  const RetailRevisionTable table = parse_retail_revisions(kTable);
  // Rows come back in a fixed order, not the order of the text: the German row is first in the
  // text but lands at index 7. Row 0 has patch id 0, and row n after it has 119 + n, so row 7 has
  // 126.
  const uint32_t crcs[] = {1, 2, 3, 4, 5, 6, 0xFFFFFFFF, 8};
  const uint8_t patches[] = {0, 120, 121, 122, 123, 124, 125, 126};
  EXPECT_EQ(table[0].name, "Zorvane (USA) (Rev 2)");
  EXPECT_EQ(table[7].name, "Orbathen (Germany)");
  for (size_t row = 0; row < table.size(); ++row) {
    EXPECT_EQ(table[row].crc32, crcs[row]) << table[row].name;
    EXPECT_EQ(table[row].patch_id, patches[row]) << table[row].name;
  }
}

TEST(RetailRevisions, RejectsIncompleteOrDamagedTables) {
  const std::string table = kTable;
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string prefix = "the retail revision table is invalid: ";
  // The first case cuts the German row out; the others append a line, which needs the leading
  // newline because the table ends without one. A repeated name is rejected even though its CRC
  // differs, 9 against 4. The value 123456789 has nine hex digits and does not fit 32 bits.
  const Case cases[] = {
      {table.substr(0, table.find("8 Orbathen")) + table.substr(table.find("1 Zorvane")),
       prefix + "\"Orbathen (Germany)\" is missing"},
      {table + "\n9 Zorvane (USA)", prefix + "\"Zorvane (USA)\" is listed twice"},
      {table + "\n9 Zorvane (Brazil)", prefix + "unknown revision \"Zorvane (Brazil)\""},
      {table + "\nxyz Zorvane (USA)", prefix + "bad CRC-32 in line \"xyz Zorvane (USA)\""},
      {table + "\n123456789 Zorvane (USA)",
       prefix + "bad CRC-32 in line \"123456789 Zorvane (USA)\""},
  };
  for (const Case& c : cases) {
    try {
      parse_retail_revisions(c.text);
      // ADD_FAILURE records the failure without leaving the function, so the remaining cases still
      // run.
      ADD_FAILURE() << "expected: " << c.message;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(EmbeddedAssets, UnknownIdsAreMissing) {
  // The same unknown id is reported in two ways: embedded_resource returns an empty span, and
  // embedded_asset throws. Id 0 is also the patch id of revision row 0, which has no patch.
  for (const int id : {0, 100, 103, 127, 999, -1}) {
    EXPECT_TRUE(embedded_resource(id).empty()) << id;
    try {
      embedded_asset(id);
      ADD_FAILURE() << id;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "embedded Zorvane asset resource is missing");
    }
  }
}

// The build's default resource set is the demo cartridge's; a build given a real resource folder
// skips these.
bool demo_set_embedded() {
  // Row 0 describes the canonical image, so its CRC-32 identifies which cartridge the set was made
  // for.
  return embedded_retail_revisions()[0].crc32 == crc32(tools::demo::canonical_cartridge());
}

TEST(EmbeddedAssets, DemoSetDerivesTheRuntimeImages) {
  if (!demo_set_embedded()) GTEST_SKIP() << "the build carries another resource set";
  const std::vector<uint8_t> canonical = tools::demo::canonical_cartridge();
  EXPECT_EQ(apply_bps_patch(canonical, embedded_asset(kRetailRuntimePatch)),
            tools::demo::retail_runtime_image());
  EXPECT_EQ(apply_bps_patch(canonical, embedded_asset(kOvRuntimePatch)),
            tools::demo::ov_runtime_image());
  const auto symbols = embedded_asset(kRetailRuntimeSymbols);
  EXPECT_EQ(std::string(symbols.begin(), symbols.end()), tools::demo::retail_symbols());
  const RetailRevisionTable table = embedded_retail_revisions();
  for (int revision = 0; revision < tools::demo::kOtherRevisionCount; ++revision) {
    // Row 0 is the canonical revision, so other revision n is found in row n + 1.
    const RetailRevision& row = table[1 + static_cast<size_t>(revision)];
    const std::vector<uint8_t> image = tools::demo::other_revision_cartridge(revision);
    EXPECT_EQ(row.crc32, crc32(image)) << row.name;
    EXPECT_EQ(apply_bps_patch(image, embedded_asset(row.patch_id)), canonical) << row.name;
  }
  // The demo set carries its own backdrop pictures, 200-237, as PNG files.
  for (const int id : {200, 237}) {
    const std::span<const uint8_t> picture = embedded_asset(id);
    // The assertion ends the test before a picture that is too short is indexed. Eight bytes is
    // the length of the PNG signature, whose letters start at index 1.
    ASSERT_GE(picture.size(), 8U) << id;
    EXPECT_EQ(picture[1], 'P') << id;
    EXPECT_EQ(picture[2], 'N') << id;
    EXPECT_EQ(picture[3], 'G') << id;
  }
  EXPECT_THROW(embedded_asset(238), std::runtime_error);
}

}  // namespace
}  // namespace zorvane::assets
