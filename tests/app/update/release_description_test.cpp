#include "app/update/update_release.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/update/release_json.h"
#include "app/update/update_repository.h"

namespace zorvane::app {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

const std::string kWeb(kReleaseRepositoryWebAddress);
constexpr const char* kTarget = "linux-x86_64";
constexpr const char* kPackage = "ZorvaneEnhanced-1.2.3-linux-x86_64";
const std::string kDigits(64, 'a');

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// One package asset; every field is JSON text, so a row can put any value in any place.
struct Asset {
  std::string name = quoted(kPackage);
  std::string url = quoted(kWeb + "/releases/download/v1.2.3/" + kPackage);
  std::string state = quoted("uploaded");
  std::string size = "1024";
  std::optional<std::string> digest = quoted("sha256:" + kDigits);

  std::string text() const {
    std::string json = "{\"name\": " + name + ", \"browser_download_url\": " + url +
                       ", \"state\": " + state + ", \"size\": " + size;
    if (digest) json += ", \"digest\": " + *digest;
    return json + "}";
  }
};

// The code host's description of release v1.2.3; `extra` adds members the reader must get
// through (or trip over) before the fields are checked.
struct Description {
  std::optional<std::string> draft = "false";
  std::optional<std::string> prerelease = "false";
  std::string tag = quoted("v1.2.3");
  std::string html_url = quoted(kWeb + "/releases/tag/v1.2.3");
  std::optional<std::string> assets = "[]";
  std::string extra{};

  std::string text() const {
    std::string json = "{";
    if (draft) json += "\"draft\": " + *draft + ", ";
    if (prerelease) json += "\"prerelease\": " + *prerelease + ", ";
    json += "\"tag_name\": " + tag + ", \"html_url\": " + html_url;
    if (assets) json += ", \"assets\": " + *assets;
    return json + extra + "}";
  }
};

// The description with one asset.
std::string with_asset(const Asset& asset) {
  return Description{.assets = "[" + asset.text() + "]"}.text();
}

std::string repeated(const std::string& element, size_t count) {
  std::string list = "[";
  for (size_t i = 0; i < count; ++i) list += (i == 0 ? "" : ",") + element;
  return list + "]";
}

std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A valid description padded with spaces to exactly `size` bytes.
std::string padded(size_t size) {
  std::string json = Description{}.text();
  return json + std::string(size - json.size(), ' ');
}

// The description holds 6 values (the object and five members); `total` counts them all.
std::string with_value_count(size_t total) {
  return Description{.extra = ", \"pad\": " + repeated("0", total - 6 - 1)}.text();
}

struct ReleaseCase {
  const char* name{};
  std::string json{};
  std::string installed = "0.0.8.8.3";
  std::string target{};
  std::string error{};  // empty: accepted
  std::string version = "1.2.3";
  bool newer = true;
  std::string download_url{};
  std::string sha256{};
  uint64_t package_size = 0;
  std::string page_url = kWeb + "/releases/tag/v1.2.3";
};

const std::string kDownload = kWeb + "/releases/download/v1.2.3/" + kPackage;

// Kept in several short functions: one long initializer list is slow to compile.
std::vector<ReleaseCase> accepted_cases() {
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

std::vector<ReleaseCase> grammar_refusals() {
  return {
      {.name = "empty text", .json = "", .error = "Invalid release JSON"},
      {.name = "whitespace only", .json = "  \n", .error = "Invalid release JSON"},
      {.name = "1 MiB and one byte", .json = padded(1048577), .error = "Invalid release JSON"},
      {.name = "repeated key",
       .json = Description{.extra = ", \"draft\": false"}.text(),
       .error = "Invalid release JSON"},
      {.name = "number with leading zero",
       .json = Description{.extra = ", \"n\": 01"}.text(),
       .error = "Invalid release JSON"},
      {.name = "33 levels below the root",
       .json = Description{.extra = ", \"deep\": " + nested_arrays(33)}.text(),
       .error = "Invalid release JSON"},
      {.name = "34 nested arrays", .json = nested_arrays(34), .error = "Invalid release JSON"},
      {.name = "50,001 values", .json = with_value_count(50001), .error = "Invalid release JSON"},
      {.name = "trailing comma in array",
       .json = Description{.extra = ", \"n\": [1,]"}.text(),
       .error = "Invalid release JSON"},
      {.name = "trailing comma in object",
       .json = Description{.extra = ","}.text(),
       .error = "Invalid release JSON"},
      {.name = "text after the value",
       .json = Description{}.text() + " {}",
       .error = "Invalid release JSON"},
      {.name = "two values", .json = "1 2", .error = "Invalid release JSON"},
      {.name = "control character in string",
       .json = Description{.extra = ", \"s\": \"a\x01\""}.text(),
       .error = "Invalid release JSON"},
      {.name = "unknown escape",
       .json = Description{.extra = ", \"s\": \"\\x41\""}.text(),
       .error = "Invalid release JSON"},
      {.name = "short unicode escape",
       .json = Description{.extra = ", \"s\": \"\\u00e\""}.text(),
       .error = "Invalid release JSON"},
      {.name = "lone low surrogate",
       .json = Description{.extra = ", \"s\": \"\\udc00\""}.text(),
       .error = "Invalid release JSON"},
      {.name = "high surrogate without its pair",
       .json = Description{.extra = ", \"s\": \"\\ud800x\""}.text(),
       .error = "Invalid release JSON"},
      {.name = "unquoted key",
       .json = Description{.extra = ", s: 1"}.text(),
       .error = "Invalid release JSON"},
      {.name = "literal in the wrong case",
       .json = Description{.draft = "False"}.text(),
       .error = "Invalid release JSON"},
      {.name = "literal cut short",
       .json = Description{.extra = ", \"n\": nul"}.text(),
       .error = "Invalid release JSON"},
      {.name = "number without fraction digits",
       .json = Description{.extra = ", \"n\": 1."}.text(),
       .error = "Invalid release JSON"},
      {.name = "number with plus sign",
       .json = Description{.extra = ", \"n\": +1"}.text(),
       .error = "Invalid release JSON"},
      {.name = "exponent without digits",
       .json = Description{.extra = ", \"n\": 1e"}.text(),
       .error = "Invalid release JSON"},
      {.name = "comment",
       .json = Description{.extra = " /* note */"}.text(),
       .error = "Invalid release JSON"},
      {.name = "byte-order mark",
       .json = "\xEF\xBB\xBF" + Description{}.text(),
       .error = "Invalid release JSON"},
      {.name = "text after a NUL byte",
       .json = std::string("{}\0junk", 7),
       .error = "Invalid release JSON"},
      {.name = "number and bytes after a NUL byte",
       .json = std::string("123\0\xff\xfe garbage {", 16),
       .error = "Invalid release JSON"},
  };
}

std::vector<ReleaseCase> field_refusals() {
  return {
      {.name = "root is not an object",
       .json = nested_arrays(33),
       .error = "Incomplete release metadata"},
      {.name = "no draft",
       .json = Description{.draft = std::nullopt}.text(),
       .error = "Incomplete release metadata"},
      {.name = "draft false, no prerelease",
       .json = Description{.prerelease = std::nullopt}.text(),
       .error = "Incomplete release metadata"},
      {.name = "draft as text",
       .json = Description{.draft = quoted("false")}.text(),
       .error = "Invalid release flag"},
      {.name = "prerelease as number",
       .json = Description{.prerelease = "0"}.text(),
       .error = "Invalid release flag"},
      {.name = "draft",
       .json = Description{.draft = "true"}.text(),
       .error = "Release is not stable"},
      {.name = "draft, prerelease not read",
       .json = Description{.draft = "true", .prerelease = quoted("?")}.text(),
       .error = "Release is not stable"},
      {.name = "prerelease",
       .json = Description{.prerelease = "true"}.text(),
       .error = "Release is not stable"},
      {.name = "tag as number",
       .json = Description{.tag = "123"}.text(),
       .error = "Invalid release text field"},
      {.name = "two-component tag",
       .json = Description{.tag = quoted("v1.2")}.text(),
       .error = "Unsupported release version"},
      {.name = "unreadable installed version",
       .json = Description{}.text(),
       .installed = "dev",
       .error = "Unsupported release version"},
      {.name = "html_url of another repository",
       .json = Description{.html_url = quoted(
                               "https://code.zorvane.example/someone/else/releases/tag/v1.2.3")}
                   .text(),
       .error = "Unexpected release repository"},
      {.name = "html_url as null",
       .json = Description{.html_url = "null"}.text(),
       .error = "Invalid release text field"},
      {.name = "no assets",
       .json = Description{.assets = std::nullopt}.text(),
       .error = "Incomplete release metadata"},
      {.name = "assets as object",
       .json = Description{.assets = "{}"}.text(),
       .error = "Invalid release assets"},
      {.name = "129 assets",
       .json = Description{.assets = repeated("0", 129)}.text(),
       .error = "Invalid release assets"},
      {.name = "asset that is not an object",
       .json = Description{.assets = "[0]"}.text(),
       .target = kTarget,
       .error = "Incomplete release metadata"},
      {.name = "asset name as number",
       .json = with_asset(Asset{.name = "7"}),
       .target = kTarget,
       .error = "Invalid release text field"},
      {.name = "package twice",
       .json = Description{.assets = "[" + Asset{}.text() + "," + Asset{}.text() + "]"}.text(),
       .target = kTarget,
       .error = "Duplicate release package"},
      {.name = "download elsewhere",
       .json = Description{.assets = "[" +
                                     Asset{.url = quoted("https://elsewhere.example/" +
                                                         std::string(kPackage))}
                                         .text() +
                                     "]"}
                   .text(),
       .target = kTarget,
       .error = "Unexpected release download"},
      {.name = "download address as number",
       .json = with_asset(Asset{.url = "1"}),
       .target = kTarget,
       .error = "Invalid release text field"},
      {.name = "package not uploaded",
       .json = with_asset(Asset{.state = quoted("starter")}),
       .target = kTarget,
       .error = "Unexpected release download"},
      {.name = "size 0",
       .json = with_asset(Asset{.size = "0"}),
       .target = kTarget,
       .error = "Invalid update size"},
      {.name = "size 1.0",
       .json = with_asset(Asset{.size = "1.0"}),
       .target = kTarget,
       .error = "Invalid update size"},
      {.name = "size 4294967297",
       .json = with_asset(Asset{.size = "4294967297"}),
       .target = kTarget,
       .error = "Invalid update size"},
      {.name = "negative size",
       .json = with_asset(Asset{.size = "-5"}),
       .target = kTarget,
       .error = "Invalid update size"},
      {.name = "size as text",
       .json = with_asset(Asset{.size = quoted("1024")}),
       .target = kTarget,
       .error = "Invalid update size"},
      {.name = "digest in upper case",
       .json =
           Description{.assets = "[" +
                                 Asset{.digest = quoted("sha256:" + std::string(64, 'A'))}.text() +
                                 "]"}
               .text(),
       .target = kTarget,
       .error = "Invalid update checksum"},
      {.name = "digest one digit short",
       .json =
           Description{.assets = "[" +
                                 Asset{.digest = quoted("sha256:" + std::string(63, 'a'))}.text() +
                                 "]"}
               .text(),
       .target = kTarget,
       .error = "Invalid update checksum"},
      {.name = "digest of another kind",
       .json = with_asset(Asset{.digest = quoted("sha512:" + kDigits)}),
       .target = kTarget,
       .error = "Invalid update checksum"},
      {.name = "digest as number",
       .json = with_asset(Asset{.digest = "5"}),
       .target = kTarget,
       .error = "Invalid release text field"},
  };
}

TEST(ReleaseDescription, AcceptsOrRejectsEachCase) {
  std::vector<ReleaseCase> cases = accepted_cases();
  for (std::vector<ReleaseCase> group : {grammar_refusals(), field_refusals()}) {
    cases.insert(cases.end(), group.begin(), group.end());
  }
  for (const ReleaseCase& row : cases) {
    SCOPED_TRACE(row.name);
    if (!row.error.empty()) {
      EXPECT_THAT([&] { parse_update_release(row.json, row.installed, row.target); },
                  ThrowsMessage<std::runtime_error>(StrEq(row.error)));
      continue;
    }
    UpdateRelease release;
    ASSERT_NO_THROW(release = parse_update_release(row.json, row.installed, row.target));
    EXPECT_EQ(release.version, row.version);
    EXPECT_EQ(release.page_url, row.page_url);
    EXPECT_EQ(release.newer, row.newer);
    EXPECT_EQ(release.download_url, row.download_url);
    EXPECT_EQ(release.sha256, row.sha256);
    EXPECT_EQ(release.package_size, row.package_size);
  }
}

struct VersionCase {
  const char* text{};
  std::optional<UpdateVersion> expected{};
};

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
    EXPECT_EQ(parse_update_version(row.text), row.expected) << '"' << row.text << '"';
  }
}

TEST(ReleaseDescription, ReaderKeepsMembersByKeyAndTextAsWritten) {
  const Json root = read_release_json(R"({"b": [1.50, -0, true], "a": "\u00e9", "c": null})");
  ASSERT_EQ(root.kind, JsonKind::kObject);
  EXPECT_THAT(root.keys, ::testing::ElementsAre("a", "b", "c"));
  EXPECT_EQ(root.at("a").text, "\xC3\xA9");
  const Json& list = root.at("b");
  ASSERT_EQ(list.values.size(), 3u);
  EXPECT_EQ(list.values[0].text, "1.50");
  EXPECT_EQ(list.values[1].text, "-0");
  EXPECT_TRUE(list.values[2].flag());
  EXPECT_EQ(root.at("c").kind, JsonKind::kNull);
  EXPECT_THAT([&] { root.at("d"); },
              ThrowsMessage<std::runtime_error>(StrEq("Incomplete release metadata")));
  EXPECT_THAT([&] { root.at("c").flag(); },
              ThrowsMessage<std::runtime_error>(StrEq("Invalid release flag")));
}

}  // namespace
}  // namespace zorvane::app
