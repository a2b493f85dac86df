/*
 * Turns the release description into an UpdateRelease, or throws at the first rule it breaks. The
 * flags, tag, page address and asset count are checked in turn, and the tag has to parse as a
 * version before its text goes into an address. With a package target, the assets are then
 * searched by exact name, and a match must also have the right address, state, size and digest
 * form. The addresses in the result are built here from constants and the tag; those in the JSON
 * are just compared with them.
 */
#include "app/update/update_release.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/update/release_json.h"
#include "app/update/update_repository.h"

namespace zorvane::app {

namespace {

constexpr size_t kMaxReleaseAssets = 128;
constexpr uint64_t kMaxPackageSize = uint64_t{1} << 32;
constexpr std::string_view kDigestPrefix = "sha256:";
constexpr size_t kSha256Digits = 64;

[[noreturn]] void reject(const char* message) {
  throw std::runtime_error(message);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_lower_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f');
}

// Refuses a leading zero so that each number has one spelling: "0" passes, "08" does not.
std::optional<uint32_t> parse_component(std::string_view digits) {
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing however long the text is:
    // 4294967295 passes, 4294967296 does not.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The reference points into the given value, so that value must outlive its use.
const std::string& text_field(const Json& value) {
  if (value.kind != JsonKind::kString) reject("Invalid release text field");
  return value.text;
}

std::string_view without_v(std::string_view tag) {
  if (tag.starts_with('v')) tag.remove_prefix(1);
  return tag;
}

uint64_t package_size(const Json& size) {
  const std::string& digits = size.text;
  // Decimal digits only: no sign, fraction or exponent; at most ten digits fit the limit.
  if (size.kind != JsonKind::kNumber || digits.empty() || digits.size() > 10 ||
      !std::all_of(digits.begin(), digits.end(), is_digit)) {
    reject("Invalid update size");
  }
  // Ten digits at most cannot overflow std::stoull. The limit itself, 4294967296, is still
  // accepted.
  const uint64_t value = std::stoull(digits);
  if (value < 1 || value > kMaxPackageSize) reject("Invalid update size");
  return value;
}

// The digest's 64 lower-case hexadecimal digits.
std::string package_digest(const Json& digest) {
  const std::string& text = text_field(digest);
  // The length test, 7 + 64 = 71 characters, has to come first: it keeps the iterator offset below
  // inside the text.
  if (text.size() != kDigestPrefix.size() + kSha256Digits || !text.starts_with(kDigestPrefix) ||
      !std::all_of(text.begin() + kDigestPrefix.size(), text.end(), is_lower_hex)) {
    reject("Invalid update checksum");
  }
  return text.substr(kDigestPrefix.size());
}

void accept_package(const Json& asset, const std::string& tag, const std::string& package_name,
                    UpdateRelease& release) {
  // A filled download_url also marks that a package was accepted earlier in the loop.
  if (!release.download_url.empty()) reject("Duplicate release package");
  const std::string expected =
      std::string(kReleaseRepositoryWebAddress) + "/releases/download/" + tag + "/" + package_name;
  if (text_field(asset.at("browser_download_url")) != expected) {
    reject("Unexpected release download");
  }
  if (text_field(asset.at("state")) != "uploaded") reject("Unexpected release download");
  release.package_size = package_size(asset.at("size"));
  // A package without a digest cannot be verified after download, so it is not offered.
  const Json* digest = asset.find("digest");
  // A null digest counts as a missing one. The address is set last, after the digest has passed,
  // so a filled download_url implies a filled sha256.
  if (digest != nullptr && digest->kind != JsonKind::kNull) {
    release.sha256 = package_digest(*digest);
    release.download_url = expected;
  }
}

}  // namespace

std::optional<UpdateVersion> parse_update_version(std::string_view text) {
  text = without_v(text);
  if (text.empty()) return std::nullopt;
  UpdateVersion version{};
  size_t count = 0;
  while (true) {
    const size_t dot = text.find('.');
    // Stops a sixth component before it would be written past the array. "1.2.3" fills three
    // places and leaves {1, 2, 3, 0, 0}; "1.2.3." fails on its empty last component.
    if (count == version.size()) return std::nullopt;
    const std::optional<uint32_t> component = parse_component(text.substr(0, dot));
    if (!component) return std::nullopt;
    version[count++] = *component;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (count < 3) return std::nullopt;
  return version;
}

UpdateRelease parse_update_release(std::string_view json, std::string_view installed_version,
                                   std::string_view package_target) {
  // The size is checked before parsing, so an oversized text never reaches the JSON reader.
  if (json.empty() || json.size() > kReleaseDescriptionMaxBytes) reject("Invalid release JSON");
  const Json root = read_release_json(json);

  if (root.at("draft").flag() || root.at("prerelease").flag()) reject("Release is not stable");

  const std::string& tag = text_field(root.at("tag_name"));
  const std::optional<UpdateVersion> released = parse_update_version(tag);
  const std::optional<UpdateVersion> installed = parse_update_version(installed_version);
  if (!released || !installed) reject("Unsupported release version");

  UpdateRelease release;
  release.version = std::string(without_v(tag));
  // By now the tag is known to hold digits, dots and perhaps a leading "v", so it can be appended
  // to the address as it is.
  release.page_url = std::string(kReleaseRepositoryWebAddress) + "/releases/tag/" + tag;
  if (text_field(root.at("html_url")) != release.page_url) reject("Unexpected release repository");
  release.newer = *released > *installed;

  const Json& assets = root.at("assets");
  if (assets.kind != JsonKind::kArray || assets.values.size() > kMaxReleaseAssets) {
    reject("Invalid release assets");
  }
  if (package_target.empty()) return release;

  // The name uses the version without "v", while the download path keeps the tag as written: tag
  // "v1.2.3" gives a name starting "ZorvaneEnhanced-1.2.3-" under "/releases/download/v1.2.3/".
  const std::string package_name =
      "ZorvaneEnhanced-" + release.version + "-" + std::string(package_target);
  for (const Json& asset : assets.values) {
    // An asset without a text name rejects the whole release, even if another asset matches.
    if (text_field(asset.at("name")) != package_name) continue;
    accept_package(asset, tag, package_name, release);
  }
  return release;
}

}  // namespace zorvane::app
