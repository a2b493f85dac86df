// Where the project's releases are published. One place for the addresses the update check
// fetches from and the release description must point back to.
#pragma once

#include <string_view>

namespace zorvane::app {

// The repository's web address; release pages and package downloads live below it.
inline constexpr std::string_view kReleaseRepositoryWebAddress =
    "https://code.zorvane.example/zorvane/zorvane-enhanced";
// The code host's description of the latest release, as JSON.
inline constexpr std::string_view kLatestReleaseApiAddress =
    "https://api.code.zorvane.example/repos/zorvane/zorvane-enhanced/releases/latest";
inline constexpr std::string_view kReleaseJsonMediaType = "application/json";

}  // namespace zorvane::app
