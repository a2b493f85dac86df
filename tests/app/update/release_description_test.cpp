/*
 * Exercises the accepting side of the release reader and the two smaller readers beneath it.
 * accepted_cases builds JSON texts with the builders from release_kit, and expect_release_cases
 * passes each to parse_update_release and compares the resulting fields. Separate tests feed
 * parse_update_version and read_release_json directly, to pin the version grammar and the form in
 * which parsed values are kept.
 */
#include "app/update/update_release.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/update/release_json.h"
#include "tests/app/update/release_kit.h"

namespace zorvane::app {
namespace {

using namespace release_kit;

// Kept in several short functions: one long initializer list is slow to compile.
std::vector<ReleaseCase> accepted_cases() {
  // Rows name what differs from ReleaseCase's defaults: installed 0.0.8.8.3, release 1.2.3, newer,
  // and an empty target for which assets are not examined. A package without a digest still
  // reports target and size, but leaves the address and checksum empty. In the skipped-asset row,
  // notes.txt has a number as its address, which passes because the name rules it out first. The
  // limits are inclusive: 50,000 values are 49,993 padding zeros, the array holding them and the
  // description's own 6.
  return {
      // Accepted descriptions and what they give.
      {.name = "plain release", .json = Description{}.text()},
      {.name = "tag equal to the installed version is not newer",
       .json = Description{.tag = quoted("v0.0.8.8.3"),
                           .html_url = quoted(kWeb + "/releases/tag/v0.0.8.8.3")}
                   .text(),
       .version = "0.0.8.8.3",
       .newer = false,
       .page_url = kWeb + "/releases/tag/v0.0.8.8.3"},
      {.name = "tag without v, older than installed",
       .json = Description{.tag = quoted("0.0.8.8.2"),
                           .html_url = quoted(kWeb + "/releases/tag/0.0.8.8.2")}
                   .text(),
       .version = "0.0.8.8.2",
       .newer = false,
       .page_url = kWeb + "/releases/tag/0.0.8.8.2"},
      {.name = "package with digest is accepted",
       .json = with_asset(Asset{}),
       .target = kTarget,
       .download_url = kDownload,
       .sha256 = kDigits,
       .package_size = 1024},
      {.name = "other assets are skipped",
       .json = Description{.assets = "[" + Asset{.name = quoted("notes.txt"), .url = "0"}.text() +
                                     "," + Asset{}.text() + "]"}
                   .text(),
       .target = kTarget,
       .download_url = kDownload,
       .sha256 = kDigits,
       .package_size = 1024},
      {.name = "package without digest is not offered",
       .json = with_asset(Asset{.digest = std::nullopt}),
       .target = kTarget,
       .package_size = 1024},
      {.name = "package with null digest is not offered",
       .json = with_asset(Asset{.digest = "null"}),
       .target = kTarget,
       .package_size = 1024},
      {.name = "largest package size",
       .json = with_asset(Asset{.size = "4294967296"}),
       .target = kTarget,
       .download_url = kDownload,
       .sha256 = kDigits,
       .package_size = 4294967296},
      {.name = "128 assets, empty target: not examined",
       .json = Description{.assets = repeated("0", 128)}.text()},
      {.name = "members not named are ignored",
       .json = Description{.extra = ", \"body\": null, \"id\": 17"}.text()},

      // The reader's grammar, through a member the parser ignores.
      {.name = "escapes decode",
       .json =
           Description{.tag = quoted("\\u0076\\u0031.2.3"),
                       .extra = ", \"body\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00E9\\ud83d\\ude00\""}
               .text()},
      {.name = "numbers as JSON writes them",
       .json = Description{.extra = ", \"n\": [-0, 0.5, 1e5, 1E+5, -2.25e-3, 18446744073709551616]"}
                   .text()},
      {.name = "empty containers, literals and whitespace",
       .json = " \t\r\n" +
               Description{.extra = ", \"e\": {}, \"f\": [], \"g\": [true, null]"}.text() +
               "\n\t "},
      {.name = "32 levels of nesting below the root",
       .json = Description{.extra = ", \"deep\": " + nested_arrays(32)}.text()},
      {.name = "50,000 values", .json = with_value_count(50000)},
      {.name = "exactly 1 MiB", .json = padded(1048576)},
      {.name = "repeated keys in different objects",
       .json = Description{.extra = ", \"a\": {\"x\": 1}, \"b\": {\"x\": 1}"}.text()},
  };
}

// An unexpected throw ends expect_release_cases at that row, so rows after it are not run until it
// is mended.
TEST(ReleaseDescription, AcceptsEachCase) {
  expect_release_cases(accepted_cases());
}

struct VersionCase {
  const char* text{};
  // Empty when the text must be refused.
  std::optional<UpdateVersion> expected{};
};

// Three to five components are accepted and absent ones count as 0, so "v1.2.3" equals 1.2.3.0.0.
// One lower-case v may lead. Each component must fit 32 bits, hence 4294967295 passes and
// 4294967296 does not, and leading zeros, signs, spaces and trailing characters refuse the whole
// text.
TEST(ReleaseDescription, ReadsVersionNumbers) {
  const VersionCase cases[] = {
      {"v1.2.3", UpdateVersion{1, 2, 3, 0, 0}},
      {"1.2.3.4", UpdateVersion{1, 2, 3, 4, 0}},
      {"0.0.8.8.3", UpdateVersion{0, 0, 8, 8, 3}},
      {"4294967295.0.0", UpdateVersion{4294967295u, 0, 0, 0, 0}},
      {"10.20.30", UpdateVersion{10, 20, 30, 0, 0}},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4.5.6", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.-3", std::nullopt},
      {"1.2.3a", std::nullopt},
      {"V1.2.3", std::nullopt},
      {"vv1.2.3", std::nullopt},
      {"4294967296.0.0", std::nullopt},
      {" 1.2.3", std::nullopt},
  };
  for (const VersionCase& row : cases) {
    // The quotes make an empty text or a leading space visible in a failure message.
    EXPECT_EQ(parse_update_version(row.text), row.expected) << '"' << row.text << '"';
  }
}

TEST(ReleaseDescription, ReaderKeepsMembersByKeyAndTextAsWritten) {
  const Json root = read_release_json(R"({"b": [1.50, -0, true], "a": "\u00e9", "c": null})");
  ASSERT_EQ(root.kind, JsonKind::kObject);
  EXPECT_EQ(root.keys, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(root.at("a").text, "\xC3\xA9");
  const Json& list = root.at("b");
  // Must stop the test on a mismatch, because the lines below index the list.
  ASSERT_EQ(list.values.size(), 3u);
  EXPECT_EQ(list.values[0].text, "1.50");
  EXPECT_EQ(list.values[1].text, "-0");
  EXPECT_TRUE(list.values[2].flag());
  EXPECT_EQ(root.at("c").kind, JsonKind::kNull);
  // A missing key and a value of the wrong kind are reported by throwing, with the same texts that
  // parse_update_release lets through to its caller.
  EXPECT_EQ(error_of([&] { root.at("d"); }), "Incomplete release metadata");
  EXPECT_EQ(error_of([&] { root.at("c").flag(); }), "Invalid release flag");
}

}  // namespace
}  // namespace zorvane::app
