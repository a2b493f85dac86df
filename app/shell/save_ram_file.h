// "zorvane-ov.srm": the OV edition's cartridge save RAM, the player's progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "app/shell/atomic_file.h"

namespace zorvane::app {

inline constexpr size_t kZorvaneOvSaveRamSize = 65536;

// True when the file holds exactly 65536 bytes and all were read; `ram` is then replaced.
// Never throws.
bool load_zorvane_ov_save_ram(const std::filesystem::path& path, std::vector<uint8_t>& ram);
// Replaces the file whole with exactly 65536 bytes; any other size writes nothing, and a failed
// write keeps the old file. Never throws.
bool save_zorvane_ov_save_ram(const std::filesystem::path& path, std::span<const uint8_t> ram,
                              const AtomicFileIo& io = sdl_atomic_file_io());

}  // namespace zorvane::app
