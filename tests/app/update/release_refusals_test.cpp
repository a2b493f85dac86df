/*
 * Pins the exact error text for release descriptions that must be turned down. The rows fall into
 * two tables: grammar_refusals holds texts that fail while being read as JSON, and field_refusals
 * holds readable JSON whose contents are unacceptable. Both go through expect_release_cases, which
 * calls parse_update_release and compares the message of the runtime error it throws. Because most
 * rows spoil a single part of an otherwise acceptable description, the message also shows which
 * check stopped it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/update/release_kit.h"

namespace zorvane::app {
namespace {

using namespace release_kit;

// Kept in short functions: one long initializer list is slow to compile.
std::vector<ReleaseCase> grammar_refusals() {
  // Several rows sit one step past a limit the accepting suite meets: 1,048,577 bytes, 33 levels
  // below the root, and 50,001 values, made of 49,994 zeros, their array and the description's own
  // 6. A bare nested_arrays(34) is a root with 33 levels below it, so it fails here too. The texts
  // with a NUL byte pass their length, 7 and 16, because a string built from the pointer alone
  // would end at the NUL; "{}" would then be read as a complete object and fail with a different
  // message.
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

// These texts are valid JSON, so each refusal comes from a check on contents. The root row shows
// the border with the other table: nested_arrays(33) is a root with 32 levels below it, which the
// reader accepts, and it then fails for not being an object. A wrong kind of value and a wrong
// value give different messages: a numeric tag is an invalid text field, while "v1.2" is text but
// an unsupported version. An installed version that cannot be read is reported just like a bad
// tag.
std::vector<ReleaseCase> field_refusals() {
  // The order of checks shows in the messages. A true draft ends the parse before prerelease is
  // looked at, so the unusable "?" there goes unnoticed. The asset count is checked even with an
  // empty target, which is why 129 zeros fail without one; rows about a single asset must set a
  // target, or the asset would not be examined. Size is judged by its written digits, so 1.0 is
  // refused although it equals 1, and 4294967297 is one above the largest size accepted. A digest
  // must be "sha256:" and 64 lower-case hexadecimal digits.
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

// A refusal that does not happen yields "(none)" and so differs from the expected text. Any
// exception other than a std::runtime_error passes through error_of and fails the test, which
// keeps the kind of exception part of what is checked.
TEST(ReleaseDescription, RefusesEachCase) {
  // Mismatches in these rows are recorded without stopping, so one run reports each failing row by
  // name. A row added to either table needs a non-empty error; with the default empty one it would
  // be treated as a description to accept.
  expect_release_cases(grammar_refusals());
  // Relies on the reader accepting the text first: a syntax slip in one of these rows would
  // surface as "Invalid release JSON" instead of the field's own message.
  expect_release_cases(field_refusals());
}

}  // namespace
}  // namespace zorvane::app
