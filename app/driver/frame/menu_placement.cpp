/*
 * Builds lists of layer 2 map rectangles, chosen by menu screen number or by the background script
 * in force, and formats the placement trace line. Both choosers make their entries through
 * unique_region, which unpacks the table's colour word. The background chooser borrows the lists
 * of screens 20, 27 and 31, so a change to one of those also shows outside the menu. Lists are
 * returned by value, and one that outgrew RegionList's 16 places would throw while being built.
 */
#include "app/driver/frame/menu_placement.h"

#include <array>
#include <sstream>

#include "render/backdrops/backdrop_choice_tables.h"
#include "render/backdrops/backdrop_regions.h"

namespace zorvane::app {
namespace {

struct Rect {
  int32_t left, top, right, bottom;
};

// This is used as the whole offset word: one flag bit over an offset of 0.
constexpr uint32_t kAlwaysWord = 0x20000000;

// The atlas keeps whole-pixel corners as floats.
Rect rect_of(const render::AtlasRect& r) {
  // The casts drop fractions, which loses nothing as long as the corners are whole pixels.
  return {static_cast<int32_t>(r.x0), static_cast<int32_t>(r.y0), static_cast<int32_t>(r.x1),
          static_cast<int32_t>(r.y1)};
}

constexpr std::array<Rect, 6> kScreen9 = {{{16, 168, 32, 184},
                                           {48, 184, 64, 200},
                                           {368, 184, 384, 200},
                                           {384, 216, 416, 248},
                                           {416, 200, 432, 216},
                                           {496, 104, 512, 120}}};

render::BackgroundUniqueRegion region(const Rect& r, uint32_t colours, uint32_t offset) {
  return unique_region(r.left, r.top, r.right, r.bottom, colours, offset);
}

// The same two rectangles serve menu screen 20 and the 1-4 background; only the offset word
// differs, 0x100 against 0x40000100, which adds a flag bit.
RegionList two_islands(uint32_t offset) {
  RegionList out;
  out.push_back(unique_region(80, 264, 128, 312, 0xFFF00, offset));
  out.push_back(unique_region(160, 320, 240, 352, 0xFFF00, offset));
  return out;
}

}  // namespace

render::BackgroundUniqueRegion unique_region(int32_t left, int32_t top, int32_t right,
                                             int32_t bottom, uint32_t colours, uint32_t offset) {
  render::BackgroundUniqueRegion r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  // Each cast keeps the low eight bits of what is left. 0xEFF00 gives lowest colour 0, highest
  // colour 255 and fill 14, while 0x1FF00 gives the same range with fill 1.
  r.colour_min = static_cast<uint8_t>(colours);
  r.colour_max = static_cast<uint8_t>(colours >> 8);
  r.fill = static_cast<uint8_t>(colours >> 16);
  // The word is reinterpreted as signed, so 0xFFFFFF00 in the tables means -256 and 0x100 means
  // 256.
  r.offset = static_cast<int32_t>(offset);
  return r;
}

RegionList menu_screen_regions(uint8_t screen, bool environment_on) {
  RegionList out;
  switch (screen) {
    case 9:
      for (const Rect& r : kScreen9) out.push_back(region(r, 0x1FF00, 0));
      break;
    case 18:
      // The face planet's landmarks; the first 13 act everywhere while the enhanced scenery is on.
      for (size_t i = 0; i < render::kFacePlanetRegions.size(); ++i) {
        // Entries from index 13 on keep offset word 0 whatever the scenery setting, so the order
        // of the landmark table matters.
        const bool always = environment_on && i < 13;
        out.push_back(
            region(rect_of(render::kFacePlanetRegions[i]), 0xEFF00, always ? kAlwaysWord : 0));
      }
      break;
    case 19:
      // With the enhanced scenery on, the flag word replaces the offset of -256 instead of being
      // combined with it.
      out.push_back(
          unique_region(320, 88, 440, 208, 0xFFF00, environment_on ? kAlwaysWord : 0xFFFFFF00));
      break;
    case 20:
      out = two_islands(0x100);
      break;
    case 25:
      out.push_back(unique_region(336, 320, 392, 384, 0xFFF00, 0xFFFFFF00));
      break;
    case 27:
      out.push_back(unique_region(56, 360, 168, 472, 0xFFF00, 0x100));
      break;
    case 28:
      // This is the rectangle of screen 19, but its offset does not depend on the scenery setting.
      out.push_back(unique_region(320, 88, 440, 208, 0xFFF00, 0xFFFFFF00));
      break;
    case 31:
      out.push_back(unique_region(88, 328, 160, 408, 0xFFF00, 0x100));
      break;
    case 32:
      out.push_back(unique_region(88, 264, 144, 304, 0x1FF00, 0x100));
      break;
    default:
      break;
  }
  return out;
}

RegionList background_regions(const BackgroundMatches& matches, bool ov_edition) {
  // Later rules override earlier ones.
  RegionList out;
  // Each rule replaces the whole list and does not add to it: with both bg_1_4 and intro set, only
  // the single region of screen 31 is returned. The false passed for the scenery has no effect,
  // since screens 20, 27 and 31 do not read it.
  if (matches.bg_1_4 && !ov_edition) out = two_islands(0x40000100);
  if ((matches.bg_1_4 || matches.bg_1_14) && ov_edition) out = menu_screen_regions(20, false);
  if (matches.bg_3_2) out = menu_screen_regions(27, false);
  if (matches.intro) out = menu_screen_regions(31, false);
  return out;
}

std::optional<int32_t> menu_landscape_origin(uint8_t screen) {
  // One table serves the placement and the backdrop choice, so both see the same landscape.
  return render::menu_landscape_origin(screen);
}

std::string menu_placement_line(const MenuPlacementValues& v) {
  std::ostringstream line;
  // The braces widen the byte values to unsigned, since a stream would print a uint8_t as a
  // character.
  line << "ov-menu-placement: choice=" << unsigned{v.screen} << " mode=" << unsigned{v.bg_mode}
       << " alpha=" << v.alpha << " previousX=" << v.previous_x << " currentX=" << v.current_x
       << " ppu=(" << v.ppu_x << "," << v.ppu_y << ") interpolated=(" << v.interpolated_x << ","
       << v.interpolated_y << ") displayed=(" << v.displayed_x << "," << v.displayed_y
       << ") origin=" << v.origin.value_or(-1);
  return line.str();
}

}  // namespace zorvane::app
