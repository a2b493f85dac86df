// Which rectangles of background layer 2's map are unique landmarks on each screen (so the wide
// margins do not show them twice), and where the enhanced pre-game menu's landscape begins.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/layers/background_region.h"

namespace zorvane::app {

// A region as the tables write it: the rectangle, then the packed colour word (bits 0-7 lowest
// colour, 8-15 highest colour, 16-23 fill) and the offset word with its flag bits.
render::BackgroundUniqueRegion unique_region(int32_t left, int32_t top, int32_t right,
                                             int32_t bottom, uint32_t colours, uint32_t offset);

// The regions of enhanced-menu screen `screen`; empty for screens without landmarks.
std::vector<render::BackgroundUniqueRegion> menu_screen_regions(uint8_t screen,
                                                                bool environment_on);

// The current background's regions outside the enhanced menu. Each flag says the map machine's
// current background is that script (a missing script never matches).
struct BackgroundMatches {
  bool bg_1_4 = false;
  bool bg_1_14 = false;
  bool bg_3_2 = false;
  bool intro = false;
};
std::vector<render::BackgroundUniqueRegion> background_regions(const BackgroundMatches& matches,
                                                               bool ov_edition);

// The enhanced menu's landscape origin line for `screen`; none for screens without landscape.
std::optional<int32_t> menu_landscape_origin(uint8_t screen);

}  // namespace zorvane::app
