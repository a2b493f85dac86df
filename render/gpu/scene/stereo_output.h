// The stereoscopic output formats: the values of the STEREO_OUTPUT setting, in the order of the
// options menu's names. Formats 5 to 7 overlay both eyes through the 2D renderer
// (render_stereo_overlay); the others pack them into one texture (enqueue_stereo_texture_pack).
// The SR display platform keeps its value although it does not exist here: the window refuses
// it and shows the frame in mono.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorvane::render {

enum class StereoOutput : uint8_t {
  off = 0,
  half_side_by_side = 1,
  full_side_by_side = 2,
  half_top_bottom = 3,
  full_top_bottom = 4,
  interlaced_left_right = 5,
  interlaced_right_left = 6,
  anaglyph_red_cyan = 7,
  crossview = 8,
  sr_platform = 9,
};

inline constexpr uint8_t kStereoOutputCount = 10;

// The options menu's name of each format, indexed by its value.
inline constexpr std::array<std::string_view, kStereoOutputCount> kStereoOutputLabels = {
    "OFF",
    "HALF SBS",
    "FULL SBS",
    "HALF TOP/BOTTOM",
    "FULL TOP/BOTTOM",
    "INTERLACED L/R",
    "INTERLACED R/L",
    "ANAGLYPH R/C",
    "CROSSVIEW",
    "SR PLATFORM",
};

// Formats 5 to 7: drawn by render_stereo_overlay.
constexpr bool stereo_overlay_output(StereoOutput output) {
  return output == StereoOutput::interlaced_left_right ||
         output == StereoOutput::interlaced_right_left || output == StereoOutput::anaglyph_red_cyan;
}

}  // namespace zorvane::render
