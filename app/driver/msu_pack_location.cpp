/*
 * Builds the list of places a music pack may lie in and picks one from it. List order is priority,
 * since the choice stops at the first regular file.
 */
#include "app/driver/msu_pack_location.h"

#include <system_error>

#include "assets/import/companion_file.h"
#include "audio/msu/msu1_pack_format.h"

namespace zorvane::app {

std::vector<std::filesystem::path> msu_pack_candidates(
    const std::filesystem::path& executable_directory,
    const std::optional<std::filesystem::path>& documents,
    const std::filesystem::path& data_directory) {
  const char* name = audio::msu_pack::kFileName;
  // The second entry climbs three parents: from /apps/Z.app/Contents/MacOS it looks in /apps.
  std::vector<std::filesystem::path> candidates = {
      executable_directory / name,
      executable_directory.parent_path().parent_path().parent_path() / name,
  };
  if (documents && !documents->empty()) {
    candidates.push_back(*documents / "Zorvane Enhanced" / name);
  }
  candidates.push_back(data_directory / name);
  for (std::filesystem::path& candidate : candidates) {
    candidate = assets::resolve_companion_case(candidate);
  }
  return candidates;
}

std::filesystem::path choose_msu_pack(const std::vector<std::filesystem::path>& candidates) {
  for (const std::filesystem::path& candidate : candidates) {
    // With an error code, a path that cannot be queried counts as no match instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  // front() needs a non-empty list; msu_pack_candidates gives at least three entries.
  return candidates.front();
}

}  // namespace zorvane::app
