#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zorvane::state {

// Writes a save-state file so that the target holds either its old or its complete new
// contents: the bytes go to a private temporary folder beside the target, then are renamed
// into place. The temporary folder is removed whether the write succeeds or not. Bytes the
// system does not take (a full disk) fail with "Cannot write save-state file "<target>": " and
// the system's reason.
void write_atomic(const std::filesystem::path& target, std::span<const uint8_t> bytes);

// Removes the temporary folders that writes cut short (the process killed half-way) left in
// `folder`: each ".zkv-state-" folder holding nothing but its "state.tmp", neither touched for
// `age` (a write in progress is left alone). Returns how many went; never throws.
size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                std::chrono::seconds age = std::chrono::minutes(10));

// Reads a whole save-state file (1 byte to the largest container).
std::vector<uint8_t> read_file(const std::filesystem::path& path);

}  // namespace zorvane::state
