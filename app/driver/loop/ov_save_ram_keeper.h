// Keeps the OV edition's cartridge save RAM on disk: after every logic tick the driver hands it
// the simulation's RAM, and a change is written at once. A copy counts as saved only once its
// write succeeded, so a failed write is tried again at the next change and at the run's end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace zorvane::app {

class OvSaveRamKeeper {
 public:
  // Writes the whole RAM to the file; false when nothing was written.
  using Writer = std::function<bool(const std::filesystem::path&, std::span<const uint8_t>)>;

  // `buffer` is the process's copy handed to the next OV run; it is kept equal to the RAM seen
  // last, written or not. `persist` is false in test runs (nothing is written then).
  OvSaveRamKeeper(std::filesystem::path path, std::vector<uint8_t>& buffer, bool persist,
                  Writer writer);

  // The RAM after a tick (or at the run's start). Writes when it differs from the RAM seen last;
  // the first failure of the run prints one warning line.
  void update(std::span<const uint8_t> ram);
  // At the run's end: writes again when the last write failed.
  void flush();

  // The last write failed: the file is behind the RAM.
  bool dirty() const { return dirty_; }

 private:
  void write();

  std::filesystem::path path_;
  std::vector<uint8_t>& buffer_;
  bool persist_;
  Writer writer_;
  bool dirty_ = false;
  bool warned_ = false;
};

}  // namespace zorvane::app
