/*
 * Computes the placement of two eyes in one picture from plain numbers, without touching a
 * renderer. stereo_layout validates the mode and chooses between an overlay target and two
 * rectangles, using stereo_display_rect for the interlaced formats. stereo_logical_presentation
 * works separately and does not validate its mode, so the mode should have passed stereo_layout
 * first.
 */
#include "app/window/stereo_layout.h"

#include <algorithm>
#include <cmath>

#include "app/window/window_geometry.h"

namespace zorvane::app {
namespace {

using render::StereoOutput;

constexpr std::string_view kStereoPackingFailure = "packing dimensions";
constexpr std::string_view kStereoOutputSizeFailure = "physical output size";

bool stereo_interlaced(StereoOutput mode) {
  return mode == StereoOutput::interlaced_left_right || mode == StereoOutput::interlaced_right_left;
}

}  // namespace

StereoLayout stereo_layout(const StereoLayoutInput& in) {
  StereoLayout layout;
  // The range is checked before the cast below, so the later comparisons work on a mode from 1 to
  // 8.
  if (in.width == 0 || in.height == 0 || in.mode < 1 || in.mode > 8) {
    layout.failure = kStereoPackingFailure;
    return layout;
  }
  const auto format = static_cast<StereoOutput>(in.mode);
  if (render::stereo_overlay_output(format)) {
    layout.overlay = true;
    // Anaglyph keeps the eye's own size and leaves overlay_rect empty. It needs no output size, so
    // an unknown output does not fail it.
    if (format == StereoOutput::anaglyph_red_cyan) {
      layout.pack_width = in.width;
      layout.pack_height = in.height;
      return layout;
    }
    if (!in.output || (*in.output)[0] < 1 || (*in.output)[1] < 1) {
      layout.failure = kStereoOutputSizeFailure;
      return layout;
    }
    // Interlacing gives alternate rows to the two eyes, so the target takes the output's size to
    // keep its rows matched to the output's rows.
    layout.pack_width = (*in.output)[0];
    layout.pack_height = (*in.output)[1];
    layout.overlay_rect = stereo_display_rect(layout.pack_width, layout.pack_height,
                                              in.logical_width, in.logical_height);
    return layout;
  }
  layout.eyes = render::stereo_pack_layout(format, in.width, in.height);
  if (!layout.eyes || !layout.eyes->right) {
    // Dropping a partial result keeps a failed layout from carrying rectangles.
    layout.eyes.reset();
    layout.failure = kStereoPackingFailure;
    return layout;
  }
  // The pack is the bounding box of the two rectangles (each below 2^31 on its doubled side).
  const render::StereoPackRect& l = layout.eyes->left;
  const render::StereoPackRect& r = *layout.eyes->right;
  // Taking the larger far edge works whichever eye lies further right or down. Two 1920 x 1080
  // eyes at x = 0 and x = 1920 give 3840 x 1080.
  layout.pack_width = std::max(l.x + l.w, r.x + r.w);
  layout.pack_height = std::max(l.y + l.h, r.y + r.h);
  layout.linear =
      format == StereoOutput::half_side_by_side || format == StereoOutput::half_top_bottom;
  return layout;
}

// Fits the full width first and falls back to the full height when that needs too many rows. At an
// aspect of 1.5, a 1920 x 1080 target would need 1280 rows, so the rectangle becomes 1620 x 1080
// at x = 150. A 1200 x 1000 target needs 800 rows, so the full width fits at y = 100.
std::array<float, 4> stereo_display_rect(uint32_t pack_width, uint32_t pack_height,
                                         uint32_t logical_width, uint32_t logical_height) {
  if (logical_height == 0) {
    return {0.0F, 0.0F, static_cast<float>(pack_width), static_cast<float>(pack_height)};
  }
  const double aspect =
      static_cast<double>(logical_presentation_size(logical_width, logical_height).width) /
      logical_height;
  // An aspect of 0 would divide by zero; using pack_height instead yields the whole target.
  const double rows = aspect > 0 ? std::floor(pack_width / aspect) : pack_height;
  double w = pack_width;
  double h = rows;
  if (pack_height < rows) {
    w = std::floor(pack_height * aspect);
    h = pack_height;
  }
  // Rounding down keeps the corner on a whole pixel: 5 spare columns leave 2 on the left and 3 on
  // the right.
  const double x = std::floor((pack_width - w) / 2);
  const double y = std::floor((pack_height - h) / 2);
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
          static_cast<float>(h)};
}

StereoLogicalPresentation stereo_logical_presentation(uint32_t mode, uint32_t logical_width,
                                                      uint32_t logical_height,
                                                      bool integer_scaling) {
  const auto format = static_cast<StereoOutput>(mode);
  StereoLogicalPresentation out;
  out.width = logical_presentation_size(logical_width, logical_height).width;
  out.height = logical_height;
  // The half formats are not doubled, because their squeezed eyes are stretched back to the
  // display size. For a 1280 x 720 display, full side by side gives 2560 x 720, full top and
  // bottom 1280 x 1440, and half side by side 1280 x 720.
  if (format == StereoOutput::full_side_by_side || format == StereoOutput::crossview) {
    out.width *= 2;
  }
  if (format == StereoOutput::full_top_bottom) out.height *= 2;
  if (stereo_interlaced(format)) {
    out.fit = SDL_LOGICAL_PRESENTATION_DISABLED;
  } else {
    out.fit = integer_scaling ? SDL_LOGICAL_PRESENTATION_INTEGER_SCALE
                              : SDL_LOGICAL_PRESENTATION_LETTERBOX;
  }
  return out;
}

}  // namespace zorvane::app
