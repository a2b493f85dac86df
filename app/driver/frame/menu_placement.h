// Which rectangles of background layer 2's map are unique landmarks on each screen (so the wide
// margins do not show them twice), and where the enhanced pre-game menu's landscape begins.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "render/layers/background_region.h"

namespace zorvane::app {

// At most 16 regions, held in place so that the lists written every frame never allocate.
class RegionList {
 public:
  static constexpr size_t kCapacity = 16;
  // Throws std::out_of_range past the capacity, the list unchanged.
  void push_back(const render::BackgroundUniqueRegion& region) {
    items_.at(count_) = region;
    ++count_;
  }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const render::BackgroundUniqueRegion& operator[](size_t i) const { return items_[i]; }
  std::span<const render::BackgroundUniqueRegion> span() const { return {items_.data(), count_}; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.begin() + static_cast<ptrdiff_t>(count_); }
  bool operator==(const RegionList& other) const {
    return std::equal(span().begin(), span().end(), other.span().begin(), other.span().end());
  }

 private:
  std::array<render::BackgroundUniqueRegion, kCapacity> items_{};
  size_t count_ = 0;
};

// A region as the tables write it: the rectangle, then the packed colour word (bits 0-7 lowest
// colour, 8-15 highest colour, 16-23 fill) and the offset word with its flag bits.
render::BackgroundUniqueRegion unique_region(int32_t left, int32_t top, int32_t right,
                                             int32_t bottom, uint32_t colours, uint32_t offset);

// The regions of enhanced-menu screen `screen`; empty for screens without landmarks.
RegionList menu_screen_regions(uint8_t screen, bool environment_on);

// The current background's regions outside the enhanced menu. Each flag says the map machine's
// current background is that script (a missing script never matches).
struct BackgroundMatches {
  bool bg_1_4 = false;
  bool bg_1_14 = false;
  bool bg_3_2 = false;
  bool intro = false;
};
RegionList background_regions(const BackgroundMatches& matches, bool ov_edition);

// The enhanced menu's landscape origin line for `screen`; none for screens without landscape.
std::optional<int32_t> menu_landscape_origin(uint8_t screen);

// What the enhanced menu's placement trace reports of one frame.
struct MenuPlacementValues {
  uint8_t screen = 255;
  uint8_t bg_mode = 0;
  double alpha = 0;
  uint16_t previous_x = 0;  // the two ticks' captured horizontal scrolls
  uint16_t current_x = 0;
  int32_t ppu_x = 0;  // the current tick's picture-unit scroll registers
  int32_t ppu_y = 0;
  int32_t interpolated_x = 0;
  int32_t interpolated_y = 0;
  int32_t displayed_x = 0;
  int32_t displayed_y = 0;
  std::optional<int32_t> origin{};
};

// "ov-menu-placement: choice=... origin=..." (origin -1 when the screen has none).
std::string menu_placement_line(const MenuPlacementValues& values);

}  // namespace zorvane::app
