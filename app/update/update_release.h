// The release a code host describes, checked field by field before the update check trusts it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::app {

struct UpdateRelease {
  std::string version;       // the tag name without a leading "v"
  std::string page_url;      // the release page on the repository's web site
  std::string download_url;  // the accepted package; empty when none was accepted
  std::string sha256;        // 64 lower-case hexadecimal digits; empty when none
  uint64_t package_size = 0;
  bool newer = false;  // the release is newer than the installed version
};

// Three to five components; missing trailing ones are 0. Compared as an array (first component
// first), which is the order releases follow.
using UpdateVersion = std::array<uint32_t, 5>;

// "1.2.3", "v1.2.3.4", "0.0.8.8.3"; none for anything else (leading zeros, empty components,
// fewer than three or more than five components, values beyond 32 bits).
std::optional<UpdateVersion> parse_update_version(std::string_view text);

// The largest release description the check reads and accepts.
inline constexpr size_t kReleaseDescriptionMaxBytes = 1048576;

// Reads and validates the code host's description of the latest release. An empty package
// target examines no assets beyond their count. Every rejection is a std::runtime_error with a
// fixed message that the update service shows as its status.
UpdateRelease parse_update_release(std::string_view json, std::string_view installed_version,
                                   std::string_view package_target);

}  // namespace zorvane::app
