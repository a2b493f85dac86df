// One row's pixel writes collected and handed to the framebuffer as a single masked row, so that
// a per-pixel layer road expands its row once at render scales above 1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"

namespace zorvane::render {

// Columns [first, end) of one logical row at a time. A later write to a column replaces an
// earlier one, which leaves the planes as writing both would. With a recorder every write goes
// straight through, so the recorded commands keep their number and order.
//
// A road that works out a whole row at once fills colours() instead (one entry per column, 0
// where nothing is written) and hands it over with end_filled_row(); a row is written one way or
// the other, never both.
class RowWriter {
 public:
  RowWriter(Framebuffer& target, int64_t first, int64_t end)
      : target_(target), first_(first), direct_(target.recorder != nullptr) {
    const auto columns = static_cast<size_t>(end > first ? end - first : 0);
    colours_.resize(columns);
    if (!direct_) written_.resize(columns);
  }

  void begin_row(int32_t y) { y_ = y; }

  // x lies in [first, end).
  void set(int64_t x, uint8_t index) {
    if (direct_) return target_.set(static_cast<int32_t>(x), y_, index);
    const auto at = static_cast<size_t>(x - first_);
    colours_[at] = index;
    written_[at] = 1;
  }

  void end_row() {
    if (direct_) return;
    target_.set_masked_row(static_cast<int32_t>(first_), y_, colours_, written_);
    std::fill(written_.begin(), written_.end(), uint8_t{0});
  }

  // Entry x - first is column x.
  uint8_t* colours() { return colours_.data(); }

  // Writes the filled row as a set() of each non-zero entry, left to right, would (with a
  // recorder, that is what it records).
  void end_filled_row() { target_.set_indexed_row(static_cast<int32_t>(first_), y_, colours_); }

 private:
  Framebuffer& target_;
  int64_t first_;
  bool direct_;
  int32_t y_ = 0;
  std::vector<uint8_t> colours_;
  std::vector<uint8_t> written_;
};

}  // namespace zorvane::render
