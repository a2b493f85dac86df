// Builders of release descriptions and the table row the release-description suites share.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/update/update_release.h"
#include "app/update/update_repository.h"

namespace zorvane::app::release_kit {

inline const std::string kWeb(kReleaseRepositoryWebAddress);
inline constexpr const char* kTarget = "linux-x86_64";
inline constexpr const char* kPackage = "ZorvaneEnhanced-1.2.3-linux-x86_64";
inline const std::string kDigits(64, 'a');

inline std::string quoted(const std::string& text) {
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
inline std::string with_asset(const Asset& asset) {
  return Description{.assets = "[" + asset.text() + "]"}.text();
}

inline std::string repeated(const std::string& element, size_t count) {
  std::string list = "[";
  for (size_t i = 0; i < count; ++i) list += (i == 0 ? "" : ",") + element;
  return list + "]";
}

inline std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A valid description padded with spaces to exactly `size` bytes.
inline std::string padded(size_t size) {
  std::string json = Description{}.text();
  return json + std::string(size - json.size(), ' ');
}

// The description holds 6 values (the object and five members); `total` counts them all.
inline std::string with_value_count(size_t total) {
  return Description{.extra = ", \"pad\": " + repeated("0", total - 6 - 1)}.text();
}

struct ReleaseCase {
  const char* name{};
  std::string json{};
  // Literal fields are plain pointers: a table of strings costs seconds of compile time.
  const char* installed = "0.0.8.8.3";
  const char* target = "";
  const char* error = "";  // empty: accepted
  const char* version = "1.2.3";
  bool newer = true;
  std::string download_url{};
  std::string sha256{};
  uint64_t package_size = 0;
  std::string page_url = kWeb + "/releases/tag/v1.2.3";
};

inline const std::string kDownload = kWeb + "/releases/download/v1.2.3/" + kPackage;

// The text of the runtime error `action` throws, or "(none)". A plain try block: gmock's
// exception matchers cost seconds of compile time apiece under the sanitizers.
template <typename Action>
std::string error_of(Action&& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(none)";
}

// Runs each row: a row with an error must be refused with exactly that text, any other row
// must be accepted with the fields it names.
inline void expect_release_cases(const std::vector<ReleaseCase>& cases) {
  for (const ReleaseCase& row : cases) {
    SCOPED_TRACE(row.name);
    if (*row.error != 0) {
      EXPECT_EQ(error_of([&] { parse_update_release(row.json, row.installed, row.target); }),
                row.error);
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

}  // namespace zorvane::app::release_kit
