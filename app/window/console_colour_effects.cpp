/*
 * Paints dims, colour maths, wipes and text straight into a frame's RGBA bytes on the CPU. The
 * framebuffer itself is only read: its pixel values tell background from the rest, and its scale
 * maps logical pixels to square blocks of physical ones. Each pass works on what the one before
 * left in the bytes, so the order of calls shows in the picture. Passes that take a frame do
 * nothing when the sizes of the two planes disagree.
 */
#include "app/window/console_colour_effects.h"

#include <algorithm>
#include <cmath>

#include "app/window/native_effect_inputs.h"

namespace zorvane::app {
namespace {

using render::Framebuffer;

// The loops below index both planes without further checks and divide by the scale, so every pass
// that takes a frame relies on this test first. The pixel count is formed in 64 bits so that a
// large frame cannot wrap to a matching size.
bool plane_matches(const Framebuffer& frame, std::span<const uint8_t> rgba) {
  const uint64_t pixels = uint64_t{frame.width} * frame.height;
  return rgba.size() == pixels * 4 && frame.pixels.size() == pixels && frame.scale != 0;
}

uint8_t* pixel_at(const Framebuffer& frame, std::span<uint8_t> rgba, uint32_t x, uint32_t y) {
  return rgba.data() + (size_t{y} * frame.width + x) * 4;
}

// Reads the frame's own value, not the colour, so earlier passes over the bytes never change which
// pixels count as background.
bool background(const Framebuffer& frame, uint32_t x, uint32_t y) {
  return frame.pixels[size_t{y} * frame.width + x] < 128;
}

// Subtracts in steps of the 5-bit range and stops at black; alpha is left alone.
void darken(uint8_t* pixel, unsigned amount) {
  for (int c = 0; c < 3; ++c) {
    const int q = to_5bit(pixel[c]) - static_cast<int>(amount);
    pixel[c] = from_5bit(static_cast<uint8_t>(std::max(q, 0)));
  }
}

void blacken(uint8_t* pixel) {
  pixel[0] = pixel[1] = pixel[2] = 0;
  pixel[3] = 255;
}

void whiten(uint8_t* pixel) {
  pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
}

// Runs `paint` on every physical pixel of logical pixel (x, y) when it lies inside the frame.
template <typename Paint>
void paint_logical(const Framebuffer& frame, std::span<uint8_t> rgba, int64_t x, int64_t y,
                   Paint&& paint) {
  // Must come before the casts below: a negative coordinate would turn into a huge unsigned one.
  // At scale 3, logical (2, 1) covers columns 6-8 and rows 3-5.
  if (!frame.contains_logical(x, y)) return;
  const uint32_t s = frame.scale;
  for (uint32_t py = static_cast<uint32_t>(y) * s; py < (static_cast<uint32_t>(y) + 1) * s; ++py) {
    for (uint32_t px = static_cast<uint32_t>(x) * s; px < (static_cast<uint32_t>(x) + 1) * s;
         ++px) {
      paint(pixel_at(frame, rgba, px, py));
    }
  }
}

// The logical pixel (x, y) of an overlay frame is set (non-zero); outside counts as unset.
// The logical column offset of the centred 256-pixel picture.
int64_t centring_offset(const Framebuffer& frame) {
  // A 400-pixel frame gives 72; a frame narrower than 256 gives a negative offset.
  return (int64_t{frame.logical_width()} - 256) >> 1;
}

}  // namespace

// Samples the top left physical pixel of the logical one: at scale 2 and width 512, (3, 1) reads
// index 1 * 2 * 512 + 3 * 2 = 1030. Coordinates outside the overlay and an overlay with too few
// pixels count as unset, so callers may pass shifted positions unchecked.
bool overlay_pixel_set(const Framebuffer& overlay, int64_t x, int64_t y) {
  if (!overlay.contains_logical(x, y)) return false;
  const size_t i = static_cast<size_t>(y) * overlay.scale * overlay.width +
                   static_cast<size_t>(x) * overlay.scale;
  return i < overlay.pixels.size() && overlay.pixels[i] != 0;
}

// Darkens background pixels only, by at most 31 steps. Set pixels of the exclusion overlay, whose
// top left corner lies at logical (x, y), keep their brightness.
void apply_dim(const Framebuffer& frame, std::span<uint8_t> rgba, uint8_t level,
               const Framebuffer* exclusion, int32_t x, int32_t y) {
  if (level == 0 || !plane_matches(frame, rgba)) return;
  const unsigned amount = std::min<unsigned>(level, 31);
  for (uint32_t py = 0; py < frame.height; ++py) {
    for (uint32_t px = 0; px < frame.width; ++px) {
      if (!background(frame, px, py)) continue;
      // From physical to overlay position: at scale 2 and x = 4, physical column 21 is logical 10
      // and overlay column 6. Left of or above the overlay this is negative, which counts as
      // unset, so the pixel is dimmed.
      if (exclusion != nullptr && overlay_pixel_set(*exclusion, int64_t{px / frame.scale} - x,
                                                    int64_t{py / frame.scale} - y)) {
        continue;
      }
      darken(pixel_at(frame, rgba, px, py), amount);
    }
  }
}

// The affect mask steers the whole pass: no bit of 0x3F set means no effect, 0x10 extends it from
// the background to all pixels, 0x40 halves the result and 0x80 subtracts instead of adding.
// Centre, radius and clip are in logical pixels.
void apply_circle_effect(const Framebuffer& frame, std::span<uint8_t> rgba,
                         const simulation::CircleEffectState& circle, uint8_t master_brightness,
                         const CircleClip& clip) {
  if (!circle.active || circle.radius == 0 || (circle.affect_mask & 0x3F) == 0) return;
  if (!plane_matches(frame, rgba)) return;
  const int64_t s = frame.scale;
  // 64 bits: the squared radius of a large circle at a high scale passes 32 bits.
  const int64_t r = int64_t{circle.radius} * s;
  const int64_t cx = int64_t{circle.x} * s;
  const int64_t cy = int64_t{circle.y} * s;
  const bool all_pixels = (circle.affect_mask & 0x10) != 0;
  const bool half = (circle.affect_mask & 0x40) != 0;
  const bool subtract = (circle.affect_mask & 0x80) != 0;
  const std::array<int, 3> colour{circle_colour_value(circle.red, master_brightness),
                                  circle_colour_value(circle.green, master_brightness),
                                  circle_colour_value(circle.blue, master_brightness)};
  // The circle's box is cut to the frame, which keeps the unsigned casts and the plane index below
  // in range. A circle wholly outside leaves an empty loop.
  const int64_t first_row = std::max<int64_t>(0, cy - r);
  const int64_t last_row = std::min<int64_t>(cy + r, int64_t{frame.height} - 1);
  const int64_t first_column = std::max<int64_t>(0, cx - r);
  const int64_t last_column = std::min<int64_t>(cx + r, int64_t{frame.width} - 1);
  for (int64_t row = first_row; row <= last_row; ++row) {
    for (int64_t column = first_column; column <= last_column; ++column) {
      // The rim belongs to the circle: with r = 10, an offset of (6, 8) gives exactly 100 and is
      // painted.
      if ((row - cy) * (row - cy) + (column - cx) * (column - cx) > r * r) continue;
      // The clip is compared in logical pixels, with its right and bottom edges excluded.
      if (clip.active && (column / s < clip.x0 || column / s >= clip.x1 || row / s < clip.y0 ||
                          row / s >= clip.y1)) {
        continue;
      }
      const auto x = static_cast<uint32_t>(column);
      const auto y = static_cast<uint32_t>(row);
      if (!all_pixels && !background(frame, x, y)) continue;
      uint8_t* pixel = pixel_at(frame, rgba, x, y);
      for (int c = 0; c < 3; ++c) {
        const int q = to_5bit(pixel[c]);
        int value = 0;
        // Halving comes before the limit, so a bright sum is not cut first: 20 + 30 halves to 25,
        // where limiting to 31 first would give 15.
        if (subtract) {
          value = std::max(half ? (q - colour[c]) / 2 : q - colour[c], 0);
        } else {
          value = std::min(half ? (q + colour[c]) >> 1 : q + colour[c], 31);
        }
        pixel[c] = from_5bit(static_cast<uint8_t>(value));
      }
    }
  }
}

// Unlike the circle, this adds or subtracts in 8 bits: only the colour is widened from 5 bits, and
// the pixel keeps its finer steps. Without bit 0x10 in the layer mask only the background changes.
void apply_fixed_colour(const Framebuffer& frame, std::span<uint8_t> rgba,
                        const FixedColour& colour) {
  if (!colour.active || colour.layer_mask == 0 || !plane_matches(frame, rgba)) return;
  const bool all_pixels = (colour.layer_mask & 0x10) != 0;
  const std::array<int, 3> add{from_5bit(colour.red & 0x1F), from_5bit(colour.green & 0x1F),
                               from_5bit(colour.blue & 0x1F)};
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      if (!all_pixels && !background(frame, x, y)) continue;
      uint8_t* pixel = pixel_at(frame, rgba, x, y);
      for (int c = 0; c < 3; ++c) {
        int value = colour.subtract ? pixel[c] - add[c] : pixel[c] + add[c];
        // Halved before the clamp: 200 + 200 gives 200, not the 127 that clamping first would
        // leave.
        if (colour.half) value /= 2;
        pixel[c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
      }
    }
  }
}

// Darkens everything outside the lit area, whatever the pixel's value in the frame. The rectangle
// includes all four edges.
void apply_spotlight(const Framebuffer& frame, std::span<uint8_t> rgba,
                     const Spotlight& spotlight) {
  if (!spotlight.active || !plane_matches(frame, rgba)) return;
  const unsigned amount = std::min<unsigned>(spotlight.level, 31);
  const auto lit = [&](int64_t x, int64_t y) {
    if (x < spotlight.x0 || x > spotlight.x1 || y < spotlight.y0 || y > spotlight.y1) return false;
    if (!spotlight.masked) return true;
    const int64_t column = x - spotlight.x0;
    const int64_t row = y - spotlight.y0;
    // The mask covers 32 by 32 logical pixels from the rectangle's top left corner, and the rest
    // of a larger rectangle stays dark. The lowest bit is the leftmost column: with x0 = 100, x =
    // 103 tests bit 3. The edge test above has already ruled out negative positions.
    if (column > 31 || row > 31) return false;
    return ((spotlight.mask[static_cast<size_t>(row)] >> column) & 1) != 0;
  };
  for (uint32_t y = 0; y < frame.logical_height(); ++y) {
    for (uint32_t x = 0; x < frame.logical_width(); ++x) {
      if (lit(x, y)) continue;
      paint_logical(frame, rgba, x, y, [&](uint8_t* pixel) { darken(pixel, amount); });
    }
  }
}

void apply_global_dim(std::span<uint8_t> rgba, uint8_t level) {
  const unsigned amount = std::min<unsigned>(level, 31);
  if (amount == 0) return;
  // Needs no frame, as every pixel is darkened; trailing bytes that do not fill a pixel are left
  // alone.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) darken(rgba.data() + i, amount);
}

// Blackens pixels by combining two tests: whether the position lies outside the line's left-right
// window, and whether it lies in columns 16-240. Rows and columns are first mapped to one of 192
// lines and a position in the 256-pixel picture.
void apply_window_wipe(const Framebuffer& frame, std::span<uint8_t> rgba,
                       const simulation::WindowWipeState& wipe, bool stretch_horizontal,
                       bool stretch_vertical) {
  if (!wipe.active || !plane_matches(frame, rgba)) return;
  const int64_t w = frame.logical_width();
  const int64_t h = frame.logical_height();
  const int64_t offset = w > 256 ? (w - 256) >> 1 : 0;
  const int combination = wipe.kind & 3;
  const auto wiped = [&](int64_t line, int64_t p) {
    const int left = wipe.left[static_cast<size_t>(line)] & 0xFF;
    const int right = wipe.right[static_cast<size_t>(line)] & 0xFF;
    // A window with right below left is inverted: left 200 and right 50 put 51-199 outside, while
    // left 50 and right 200 put everything below 50 or above 200 outside.
    const bool outside = right < left ? (right < p && p < left) : (p > right || p < left);
    const bool visible = p >= 16 && p <= 240;
    bool combined = false;
    // The low two bits of the kind pick how the tests combine: either, both, exactly one, or both
    // alike.
    switch (combination) {
      case 0:
        combined = outside || visible;
        break;
      case 1:
        combined = outside && visible;
        break;
      case 2:
        combined = outside != visible;
        break;
      default:
        combined = outside == visible;
        break;
    }
    // With vertical stretch, positions beyond columns 16-240 follow the window alone, whatever the
    // combination.
    return stretch_vertical ? (visible ? combined : outside) : combined;
  };
  const int64_t first_row = stretch_vertical ? 0 : 16;
  const int64_t end_row = stretch_vertical ? h : std::min<int64_t>(208, h);
  for (int64_t k = first_row; k < end_row; ++k) {
    // Both ways keep the line within 0-191, the range used to index the window tables. Stretched
    // over 224 rows, row 112 gives 112 * 191 / 223 = 95; unstretched, rows 16-207 map one to one.
    const int64_t line = stretch_vertical
                             ? std::clamp<int64_t>(k * 191 / std::max<int64_t>(h - 1, 1), 0, 191)
                             : k - 16;
    for (int64_t x = 0; x < w; ++x) {
      // Stretching spreads positions 16-239 over the full width: at width 400, x = 0 gives 16 and
      // x = 399 gives 239. Unstretched, the picture is centred, so x = 72 is position 0.
      const int64_t p =
          stretch_horizontal
              ? 16 + std::min<int64_t>(std::max<int64_t>(x * 223 / std::max<int64_t>(w - 1, 1), 0),
                                       223)
              : x - offset;
      if (wiped(line, p)) paint_logical(frame, rgba, x, k, blacken);
    }
  }
}

// Finds the physical rows of the 192-line picture and, among them, those of the band, as ranges
// whose end is excluded. apply_band_wipe paints from the same result.
HorizontalWipeBand gpu_horizontal_wipe(const Framebuffer& frame, double band_top,
                                       double band_bottom, bool stretch_horizontal,
                                       bool stretch_vertical) {
  HorizontalWipeBand band;
  // Starting at the frame's height lets the first matching row lower the value.
  band.picture_first = band.band_first = frame.height;
  const double s = std::max<uint32_t>(frame.scale, 1);
  const double logical_height = std::max<uint32_t>(frame.logical_height(), 1);
  for (uint32_t y = 0; y < frame.height; ++y) {
    // Measured at the row's centre: unstretched at scale 2, row 31 gives -0.25 and is skipped, row
    // 32 gives 0.25 and opens the picture.
    const double line =
        stretch_vertical ? (y + 0.5) / s * 192.0 / logical_height : (y + 0.5) / s - 16.0;
    if (line < 0 || line >= 192) continue;
    band.picture_first = std::min(band.picture_first, y);
    band.picture_end = y + 1;
    if (line >= band_top && line < band_bottom) {
      band.band_first = std::min(band.band_first, y);
      band.band_end = y + 1;
    }
  }
  if (band.picture_end == 0) band.picture_first = frame.height;
  if (band.band_end == 0) band.band_first = frame.height;
  const int64_t logical_width = frame.logical_width();
  // At width 400, (400 + 221) / 223 = 2 logical columns, the same ones that the stretched window
  // wipe maps to position 16.
  band.left_border =
      static_cast<uint32_t>(frame.scale * std::max<int64_t>(1, (logical_width + 221) / 223));
  band.offset = static_cast<int32_t>(centring_offset(frame));
  band.stretch_horizontal = stretch_horizontal ? 1 : 0;
  return band;
}

void apply_band_wipe(const Framebuffer& frame, std::span<uint8_t> rgba, double band_top,
                     double band_bottom, bool stretch_horizontal, bool stretch_vertical) {
  if (!plane_matches(frame, rgba)) return;
  const HorizontalWipeBand band =
      gpu_horizontal_wipe(frame, band_top, band_bottom, stretch_horizontal, stretch_vertical);
  // Rows outside the picture are not touched. Picture rows outside the band go black, so an empty
  // band blackens the whole picture.
  for (uint32_t y = band.picture_first; y < band.picture_end; ++y) {
    const bool in_band = y >= band.band_first && y < band.band_end;
    for (uint32_t x = 0; x < frame.width; ++x) {
      bool black = !in_band;
      if (in_band) {
        if (stretch_horizontal) {
          black = x < band.left_border;
        } else {
          const int64_t e = int64_t{x / frame.scale} - band.offset;
          black = e < 15 || e == 16 || e > 240;
        }
      }
      if (black) blacken(pixel_at(frame, rgba, x, y));
    }
  }
}

// The shadow, one logical pixel right and down, goes first so that the white digits win where the
// two overlap. Parts beyond the frame are dropped.
void draw_fps_counter(const Framebuffer& frame, std::span<uint8_t> rgba, const Framebuffer& digits,
                      int32_t x, int32_t y) {
  if (!plane_matches(frame, rgba)) return;
  const int64_t width = digits.logical_width();
  const int64_t height = digits.logical_height();
  for (int64_t i = 0; i < height; ++i) {
    for (int64_t j = 0; j < width; ++j) {
      if (overlay_pixel_set(digits, j, i))
        paint_logical(frame, rgba, x + j + 1, y + i + 1, blacken);
    }
  }
  for (int64_t i = 0; i < height; ++i) {
    for (int64_t j = 0; j < width; ++j) {
      if (overlay_pixel_set(digits, j, i)) paint_logical(frame, rgba, x + j, y + i, whiten);
    }
  }
}

void draw_confirmation_panel(const Framebuffer& frame, std::span<uint8_t> rgba,
                             const Framebuffer& panel) {
  if (!plane_matches(frame, rgba)) return;
  const int64_t pw = panel.logical_width();
  const int64_t ph = panel.logical_height();
  const std::array<int32_t, 2> origin = confirmation_origin(frame, panel);
  const int64_t ox = origin[0];
  const int64_t oy = origin[1];
  // The box reaches 4 rows and 6 columns past the text on each side, the outermost being the white
  // border. A text 100 wide at column 78 gets borders at columns 72 and 183.
  const int64_t top = oy - 4, bottom = oy + ph + 3, left = ox - 6, right = ox + pw + 5;
  for (int64_t row = top; row <= bottom; ++row) {
    for (int64_t column = left; column <= right; ++column) {
      const bool border = row == top || row == bottom || column == left || column == right;
      paint_logical(frame, rgba, column, row, border ? whiten : blacken);
    }
  }
  for (int64_t r = 0; r < ph; ++r) {
    for (int64_t c = 0; c < pw; ++c) {
      if (overlay_pixel_set(panel, c, r)) paint_logical(frame, rgba, ox + c, oy + r, whiten);
    }
  }
}

// Quarters the brightness of a band behind the menu, then writes the text at the given fade. The
// band's columns count from the centred 256-pixel picture, while the text is placed in the frame's
// own logical columns.
void draw_menu_text(const Framebuffer& frame, std::span<uint8_t> rgba, const Framebuffer& text,
                    int32_t band_x0, int32_t band_x1, uint8_t fade,
                    std::span<std::vector<uint8_t>> bloom_planes) {
  if (!plane_matches(frame, rgba)) return;
  // Bloom planes are used only as a pair that matches the frame's bytes in size; otherwise the
  // text goes to the frame alone.
  const bool into_bloom = bloom_planes.size() == 2 && bloom_planes[0].size() == rgba.size() &&
                          bloom_planes[1].size() == rgba.size();
  const int64_t offset = centring_offset(frame);
  const int level = std::min<int>(fade, 15);
  for (uint32_t y = 0; y < frame.height; ++y) {
    const int64_t row = y / frame.scale;
    for (uint32_t x = 0; x < frame.width; ++x) {
      const int64_t g = x / frame.scale;
      const int64_t e = g - offset;
      uint8_t* pixel = pixel_at(frame, rgba, x, y);
      // Comes before the text is written, so the letters themselves are not dimmed.
      if (e >= band_x0 && e <= band_x1 && row >= 20 && row <= 222) {
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(pixel[c] >> 2);
      }
      if (!text.contains_logical(g, row)) continue;
      const uint8_t value = text.pixels[static_cast<size_t>(row) * text.scale * text.width +
                                        static_cast<size_t>(g) * text.scale];
      if (value == 0) continue;
      std::array<int, 3> colour{180, 200, 215};
      // Only the low four bits choose the colour, but the zero test above looks at the whole
      // value: 16 is still drawn, in the default colour.
      switch (value & 0x0F) {
        case 4:
          colour = {105, 124, 138};
          break;
        case 14:
          colour = {255, 255, 255};
          break;
        case 10:
          colour = {255, 220, 64};
          break;
        default:
          break;
      }
      // Fade 15 is full colour and 0 draws the letters black: at 5, a channel of 180 becomes 60.
      // Alpha keeps its value.
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(colour[c] * level / 15);
      if (into_bloom) {
        const size_t i = (size_t{y} * frame.width + x) * 4;
        // Only text pixels are copied, after the fade; the dimmed band does not reach the bloom
        // planes.
        for (auto& plane : bloom_planes) std::copy(pixel, pixel + 4, plane.begin() + i);
      }
    }
  }
}

}  // namespace zorvane::app
