// The rows of the native pre-game menu's pages, in the order the cursor walks them. Pages 0, 2, 3
// and 5 share one space of row ids; pages 1, 4, 6 and 7 number their rows themselves. The
// options menu draws the rows in this order too.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "simulation/game/game_flow.h"

namespace zorvane::simulation {

inline constexpr std::array<uint8_t, 14> main_menu_order = {0, 1,  2,  3,  43, 4,  5,
                                                            6, 20, 21, 47, 14, 15, 16};
inline constexpr std::array<uint8_t, 16> options_menu_order = {16, 15, 9, 0, 1,  2,  3,  4,
                                                               5,  6,  7, 8, 12, 14, 17, 11};
inline constexpr std::array<uint8_t, 13> two_d_menu_order = {8,  18, 36, 37, 38, 39, 40,
                                                             41, 13, 24, 44, 46, 23};
inline constexpr std::array<uint8_t, 17> three_d_menu_order = {42, 7,  11, 9,  30, 78, 17, 79, 80,
                                                               81, 12, 22, 35, 33, 34, 45, 23};
inline constexpr std::array<uint8_t, 8> cheats_menu_order = {0, 1, 2, 3, 4, 5, 7, 6};
inline constexpr std::array<uint8_t, 32> global_menu_order = {
    29, 72, 32, 71, 76, 77, 10, 65, 66, 28, 70, 27, 73, 74, 61, 62,
    67, 63, 68, 48, 49, 50, 52, 53, 54, 55, 56, 57, 69, 59, 60, 23};
inline constexpr std::array<uint8_t, 7> stereo_menu_order = {0, 1, 2, 3, 4, 6, 5};
inline constexpr std::array<uint8_t, 4> updates_menu_order = {0, 1, 2, 3};

// The order table of a page; an empty span for a value outside the enumeration.
constexpr std::span<const uint8_t> pregame_menu_order(PregamePage page) {
  switch (page) {
    case PregamePage::kMain:
      return main_menu_order;
    case PregamePage::kOptions:
      return options_menu_order;
    case PregamePage::kTwoDOptions:
      return two_d_menu_order;
    case PregamePage::kThreeDOptions:
      return three_d_menu_order;
    case PregamePage::kCheats:
      return cheats_menu_order;
    case PregamePage::kGlobalEnhancements:
      return global_menu_order;
    case PregamePage::kStereoscopic:
      return stereo_menu_order;
    case PregamePage::kGameUpdates:
      return updates_menu_order;
  }
  return {};
}

}  // namespace zorvane::simulation
