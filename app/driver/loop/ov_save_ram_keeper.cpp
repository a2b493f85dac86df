/*
 * Mirrors the cartridge RAM in a shared buffer and rewrites the whole file when the contents
 * change.
 */
#include "app/driver/loop/ov_save_ram_keeper.h"
#include "diagnostics/trace.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace zorvane::app {

OvSaveRamKeeper::OvSaveRamKeeper(std::filesystem::path path, std::vector<uint8_t>& buffer,
                                 bool persist, Writer writer)
    : path_(std::move(path)), buffer_(buffer), persist_(persist), writer_(std::move(writer)) {}

void OvSaveRamKeeper::update(std::span<const uint8_t> ram) {
  if (std::equal(ram.begin(), ram.end(), buffer_.begin(), buffer_.end())) return;
  // Updated before the write, so after a failure the same RAM compares equal and is not retried
  // every tick.
  buffer_.assign(ram.begin(), ram.end());
  write();
}

void OvSaveRamKeeper::flush() {
  if (dirty_) write();
}

void OvSaveRamKeeper::write() {
  // Without persistence dirty_ stays false, so flush does nothing.
  if (!persist_) return;
  dirty_ = !writer_(path_, buffer_);
  if (dirty_ && !warned_) {
    warned_ = true;
    diagnostics::warning("could not save Zorvane OV cartridge RAM to " +
                         diagnostics::quoted(path_.string()));
  }
}

}  // namespace zorvane::app
