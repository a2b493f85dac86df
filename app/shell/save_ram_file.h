// "zorvane-ov.srm": the OV edition's cartridge save RAM, the player's progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "app/shell/atomic_file.h"
#include "app/shell/rejected_file_keeper.h"

namespace zorvane::app {

inline constexpr size_t kZorvaneOvSaveRamSize = 65536;

// True when the file holds exactly 65536 bytes and all were read; `ram` is then replaced.
// Never throws.
bool load_zorvane_ov_save_ram(const std::filesystem::path& path, std::vector<uint8_t>& ram);
// Replaces the file whole with exactly 65536 bytes; any other size writes nothing, and a failed
// write keeps the old file. Never throws.
bool save_zorvane_ov_save_ram(const std::filesystem::path& path, std::span<const uint8_t> ram,
                              const AtomicFileIo& io = sdl_atomic_file_io());

// The driver's handle on the file: a file of any other size is the player's progress all the
// same, so before the first save over it it is kept beside it as "zorvane-ov.srm.rejected", and
// standard error and the start-up log say so.
class OvSaveRamFile {
 public:
  // `log` may be null; it must outlive the handle otherwise.
  OvSaveRamFile(std::filesystem::path path, StartupTrace* log,
                const AtomicFileIo& io = sdl_atomic_file_io());

  bool load(std::vector<uint8_t>& ram);
  // False when nothing was written (also when a refused file could not be kept).
  bool save(std::span<const uint8_t> ram);

  const std::filesystem::path& path() const { return file_.path(); }

 private:
  RejectedFileKeeper file_;
  AtomicFileIo io_;
};

}  // namespace zorvane::app
