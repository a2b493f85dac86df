/*
 * Computes screen masks, circles, fades and overlays on the CPU, as plain per-pixel expectations.
 * The stage functions visit each output pixel through one shared loop and change the RGBA bytes in
 * place, taking size, scale and palette indices from the frame. Colour arithmetic in the circle
 * and the fade goes through 5-bit steps and back, while the overlays work on 8-bit values. Stages
 * meant for logical pixels divide the coordinates by the scale first. A last helper turns a glyph
 * frame into the packed bits of a host overlay.
 */
#include "tests/render/gpu/effects/chain/screen_stage_reference.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zorvane::render::test {

namespace {

using ReferenceColour = std::array<int64_t, 3>;

// Only the frame's width is used; rgba must hold four bytes for each pixel of the frame, and x and
// y must lie inside it.
uint8_t* reference_pixel(const Framebuffer& frame, std::vector<uint8_t>& rgba, int64_t x,
                         int64_t y) {
  return rgba.data() + (static_cast<size_t>(y) * frame.width + static_cast<size_t>(x)) * 4;
}

// Alpha is forced to 255 here, while the colour stages below leave it as it was.
void reference_black(uint8_t* p) {
  p[0] = p[1] = p[2] = 0;
  p[3] = 255;
}

// Rounds to the nearest of 32 steps: 4 becomes 0, 5 becomes 1 and 255 becomes 31.
int64_t reference_5bit(int64_t c) {
  return (c * 31 + 127) / 255;
}
// Clamps first, so callers may pass sums below 0 or above 31. The top bits are repeated at the
// bottom, so 31 gives 255 and 16 gives 132; a channel of 128 thus returns as 132 even when nothing
// is added.
uint8_t reference_8bit(int64_t v) {
  v = std::clamp<int64_t>(v, 0, 31);
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}

template <typename Paint>
void for_each_pixel(const Framebuffer& frame, std::vector<uint8_t>& rgba, Paint&& paint) {
  for (int64_t y = 0; y < frame.height; ++y)
    for (int64_t x = 0; x < frame.width; ++x) paint(x, y, reference_pixel(frame, rgba, x, y));
}

}  // namespace

void border_rows_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                           const BorderMask& m) {
  for_each_pixel(frame, rgba, [&](int64_t x, int64_t y, uint8_t* p) {
    // Row limits are output pixels and half-open; rows outside them stay untouched.
    if (y < m.row_begin || y >= m.row_end) return;
    bool black = false;
    if (y < m.inner_row_begin || y >= m.inner_row_end) {
      black = true;
    } else if (m.column_mode != 0) {
      // This limit is in output pixels, while the origin in the other branch is in logical ones.
      black = x < m.column_limit;
    } else {
      const int64_t d = x / frame.scale - m.column_origin;
      // Column 15 stays visible between two black parts, as do columns 17 to 240.
      black = d < 15 || d == 16 || d > 240;
    }
    if (black) reference_black(p);
  });
}

void circle_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba, const GpuCircle& c) {
  for_each_pixel(frame, rgba, [&](int64_t x, int64_t y, uint8_t* p) {
    if (x < c.clip_left || x >= c.clip_right || y < c.clip_top || y >= c.clip_bottom) return;
    const uint64_t dx = static_cast<uint64_t>(std::llabs(x - c.centre_x));
    const uint64_t dy = static_cast<uint64_t>(std::llabs(y - c.centre_y));
    // The rim belongs to the circle: with radius 5, an offset of (3, 4) is painted and (4, 4) is
    // not.
    if (dx * dx + dy * dy > uint64_t{c.radius} * c.radius) return;
    if (!c.all_pixels && frame.pixels[static_cast<size_t>(y) * frame.width + x] >= 128) return;
    const ReferenceColour colour{c.red, c.green, c.blue};
    for (size_t k = 0; k < 3; ++k) {
      int64_t v = reference_5bit(p[k]) + (c.subtract ? -colour[k] : colour[k]);
      // Halving comes before the clamp: 31 + 10 halves to 20, which is written as 165, not to half
      // of a clamped 31.
      if (c.half) v /= 2;
      p[k] = reference_8bit(v);
    }
  });
}

void background_fade_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                               uint32_t fade) {
  const std::vector<uint8_t> before(frame.pixels);
  for_each_pixel(frame, rgba, [&](int64_t x, int64_t y, uint8_t* p) {
    // The top-left pixel of each logical block decides for the whole block: at scale 2, x = 5
    // looks at column 4.
    const int64_t bx = x / frame.scale * frame.scale, by = y / frame.scale * frame.scale;
    if (before[static_cast<size_t>(by) * frame.width + bx] >= 128) return;
    for (size_t k = 0; k < 3; ++k) p[k] = reference_8bit(reference_5bit(p[k]) - fade);
  });
}

void scanline_window_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                               const WindowMask& w) {
  const int64_t lw = frame.logical_width(), lh = frame.logical_height();
  for_each_pixel(frame, rgba, [&](int64_t px, int64_t py, uint8_t* p) {
    const int64_t x = px / frame.scale, y = py / frame.scale;
    // Stretching maps the first and last logical rows to 0 and 191; with 224 rows, y = 100 gives
    // 85. The max avoids a division by zero for a single row.
    int64_t row = w.stretch_y ? std::clamp<int64_t>(y * 191 / std::max<int64_t>(lh - 1, 1), 0, 191)
                              : y - w.origin_y;
    if (row < 0 || row > 191) return;
    // The low byte is the left edge and the next byte the right one: 0xC020 means 32 to 192.
    const int64_t left = w.edges[static_cast<size_t>(row)] & 0xFF;
    const int64_t right = (w.edges[static_cast<size_t>(row)] >> 8) & 0xFF;
    const int64_t column =
        w.stretch_x ? 16 + std::clamp<int64_t>(x * 223 / std::max<int64_t>(lw - 1, 1), 0, 223)
                    : x - w.origin_x;
    // Both edges are inside. When left is greater than right the window wraps: 200 and 50 cover
    // columns from 200 up and down to 50.
    const bool inside =
        left <= right ? left <= column && column <= right : column >= left || column <= right;
    const bool band = column >= 16 && column <= 240;
    bool black = false;
    // With stretched rows, columns outside the band follow the window alone, whatever the logic
    // bits say.
    if (w.stretch_y && !band) {
      black = !inside;
    } else {
      // The two low bits combine "outside the window" with "in the band": 1 is AND, 2 is XOR, 3 is
      // XNOR and 0 is OR. Inside the band, 2 therefore blackens the window itself and 0 blackens
      // everything.
      switch (w.logic & 3) {
        case 1:
          black = !inside && band;
          break;
        case 2:
          black = !inside != band;
          break;
        case 3:
          black = !inside == band;
          break;
        default:
          black = !inside || band;
          break;
      }
    }
    if (black) reference_black(p);
  });
}

void setup_overlay_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                             const SetupOverlay& overlay) {
  const Framebuffer& image = *overlay.image;
  for_each_pixel(frame, rgba, [&](int64_t px, int64_t py, uint8_t* p) {
    const int64_t x = px / frame.scale, y = py / frame.scale;
    // Panel columns count from a 256-wide area centred in the frame; a logical width of 320 shifts
    // them by 32.
    const int64_t u = x - (int64_t{frame.logical_width()} - 256) / 2;
    // Dimming comes before the image tests, so clear image pixels still show the darkened panel.
    if (u >= overlay.panel_left && u <= overlay.panel_right && y >= 20 && y <= 222)
      for (size_t k = 0; k < 3; ++k) p[k] /= 4;
    if (x >= image.width || y >= image.height) return;
    const uint8_t value = image.pixels[static_cast<size_t>(y) * image.width + x];
    if (value == 0) return;
    ReferenceColour colour{180, 200, 215};
    if ((value & 15) == 14) colour = {255, 255, 255};
    if ((value & 15) == 4) colour = {105, 124, 138};
    if ((value & 15) == 10) colour = {255, 220, 64};
    // The colour replaces the pixel without blending. Brightness 15 is full and must not be
    // exceeded, or the byte would wrap; 180 at brightness 8 gives 96.
    for (size_t k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(colour[k] * overlay.brightness / 15);
  });
}

void controller_diagram_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba) {
  const int64_t w = frame.logical_width(), h = frame.logical_height();
  const int64_t cx = w * 20 / 100, cy = h * 73 / 100, u = std::max<int64_t>(7, h / 28);
  struct Box {
    int64_t left, top, right, bottom;
    ReferenceColour colour;
  };
  const ReferenceColour pad{235, 245, 255}, shoulder{205, 215, 230};
  // The cross's arms share their border lines with the centre box, so those pixels are blended
  // more than once, the centre last.
  std::vector<Box> boxes{{cx - u, cy - 3 * u, cx + u, cy - u, pad},
                         {cx - u, cy + u, cx + u, cy + 3 * u, pad},
                         {cx - 3 * u, cy - u, cx - u, cy + u, pad},
                         {cx + u, cy - u, cx + 3 * u, cy + u, pad},
                         {cx - u, cy - u, cx + u, cy + u, {150, 180, 210}}};
  const std::array<std::pair<int64_t, int64_t>, 4> buttons{{{w * 89 / 100, h * 69 / 100},
                                                            {w * 77 / 100, h * 81 / 100},
                                                            {w * 77 / 100, h * 57 / 100},
                                                            {w * 65 / 100, h * 69 / 100}}};
  // Matched to the positions above by index: right, bottom, top, left.
  const std::array<ReferenceColour, 4> button_colours{
      {{100, 235, 120}, {245, 105, 105}, {100, 155, 255}, {250, 220, 95}}};
  for (size_t i = 0; i < 4; ++i) {
    const auto [bx, by] = buttons[i];
    boxes.push_back({bx - u, by - u, bx + u, by + u, button_colours[i]});
  }
  boxes.push_back({7, 7, w * 30 / 100, 20, shoulder});
  boxes.push_back({w * 70 / 100, 7, w - 8, 20, shoulder});
  boxes.push_back({w * 36 / 100, h - 20, w * 47 / 100, h - 7, shoulder});
  boxes.push_back({w * 53 / 100, h - 20, w * 64 / 100, h - 7, shoulder});
  for_each_pixel(frame, rgba, [&](int64_t px, int64_t py, uint8_t* p) {
    const int64_t x = px / frame.scale, y = py / frame.scale;
    // No early exit: overlapping boxes blend in list order, each over the result before it.
    for (const Box& b : boxes) {
      if (x < b.left || x > b.right || y < b.top || y > b.bottom) continue;
      const bool edge = x == b.left || x == b.right || y == b.top || y == b.bottom;
      const ReferenceColour colour = edge ? b.colour : ReferenceColour{18, 28, 42};
      // Over a channel of 100, an edge of 235 gives 190 and the fill's 18 gives 76.
      const int64_t a = edge ? 170 : 76;
      for (size_t k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>((p[k] * (255 - a) + colour[k] * a + 127) / 255);
    }
  });
}

HostOverlay host_overlay_of(const Framebuffer& glyphs, int32_t x, int32_t y) {
  HostOverlay overlay;
  overlay.x = x;
  overlay.y = y;
  overlay.width = glyphs.logical_width();
  overlay.height = glyphs.logical_height();
  for (uint32_t v = 0; v < overlay.height; ++v) {
    for (uint32_t u = 0; u < overlay.width; ++u) {
      // Samples the top-left output pixel of each logical one.
      const size_t source = size_t{v} * glyphs.scale * glyphs.width + size_t{u} * glyphs.scale;
      if (glyphs.pixels[source] == 0) continue;
      // Rows follow each other without padding, lowest bit first: with width 10, u = 3 and v = 1
      // give bit 13, which is mask 0x20 in byte 1.
      const uint32_t bit = v * overlay.width + u;
      overlay.glyph_bits[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
  return overlay;
}

}  // namespace zorvane::render::test
