/*
 * Paints a list of raster commands one pixel at a time, in list order, so later commands cover
 * earlier ones. paint_reference walks a command's rectangle, cut to the list's size, and asks
 * source_pixel what lands there. The answer is a colour, a dither pair and a layer tag, or
 * nothing, which leaves the target pixel as it was. Texture, tile, glyph and mask data share the
 * list's one byte pool, read through Reader.
 */
#include "tests/render/software/reference_painter.h"

#include <optional>
#include <vector>

namespace zorvane::render::testing {

namespace {

// Bit 8 of the pair marks it as present, above an 8-bit second colour. The colour stays 32 bits
// wide so that paint_reference can compare it with the command's even colour.
struct Source {
  uint32_t colour;
  uint16_t pair;
  uint8_t tag;
};

// Mathematical floor of a / b for b > 0.
int64_t floor_div(int64_t a, int64_t b) {
  // -7 / 4 gives -((7 + 3) / 4) = -2, where plain division would truncate to -1.
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> texels) : texels_(texels) {}
  bool has(uint64_t offset, uint64_t count) const { return offset + count <= texels_.size(); }
  std::optional<uint8_t> byte(int64_t at) const {
    if (at < 0 || static_cast<uint64_t>(at) >= texels_.size()) return std::nullopt;
    return texels_[static_cast<size_t>(at)];
  }
  // There is no range check here, so callers first prove the bytes exist with has(). Bit 0 is the
  // lowest.
  uint8_t bit(uint64_t at, unsigned b) const { return (texels_[at] >> b) & 1; }

 private:
  std::span<const uint8_t> texels_;
};

uint32_t checker(const RasterCommand& c, int64_t x, int64_t y) {
  const int64_t cell = c.scroll_x == 0 ? 1 : c.scroll_x;
  return (c.dither != 0 && ((x / cell) ^ (y / cell)) % 2 == 1) ? c.odd : c.even;
}

// The zero test is on the raw texel, before the base is added: base 250 with texel 6 wraps to
// colour 0 and is still painted.
std::optional<Source> opaque(const RasterCommand& c, std::optional<uint8_t> value) {
  if (!value || *value == 0) return std::nullopt;
  return Source{(c.colour_base + *value) % 256, 0, static_cast<uint8_t>(c.tag)};
}

std::optional<Source> source_pixel(const RasterCommand& c, const Reader& t, int64_t x, int64_t y) {
  const auto tag = static_cast<uint8_t>(c.tag);
  const int64_t stride = int64_t{c.u_mask} + 1;
  switch (c.kind()) {
    case RasterKind::kSolid: {
      if ((c.scroll_y & 1) != 0 && x != c.u && x != c.v) return std::nullopt;
      if ((c.scroll_y & 4) != 0) {
        if (c.u_mask == 0 || c.u_mask % 4 != 0 || c.texture_offset % 4 != 0) return std::nullopt;
        if (!t.has(c.texture_offset, uint64_t{c.u_mask} * c.v_mask)) return std::nullopt;
        if (!(y < c.v_mask && x / 32 < c.u_mask / 4)) return std::nullopt;
        // Here u_mask is the bytes per mask row: with 8, pixel (37, 2) reads byte 2 * 8 + 4 = 20,
        // bit 5.
        const uint64_t word = c.texture_offset + y * c.u_mask + (x / 32) * 4;
        if (t.bit(word + (x % 32) / 8, (x % 32) % 8) == 0) return std::nullopt;
      }
      return Source{checker(c, x, y), 0, tag};
    }
    case RasterKind::kAffine: {
      const int64_t d = x - c.left;
      // Coordinates are 8.8 fixed point in 16 bits. The remainder is taken twice because % keeps
      // the sign: -128 becomes 65408, which is texel 255.
      const int64_t tx =
          (((((c.u + c.du * d) % 65536 + 65536) % 65536) >> 8) + c.scroll_x) & c.u_mask;
      const int64_t ty =
          (((((c.v + c.dv * d) % 65536 + 65536) % 65536) >> 8) + c.scroll_y) & c.v_mask;
      return opaque(c, t.byte(c.texture_offset + ty * stride + tx));
    }
    case RasterKind::kScaled: {
      if (c.du <= 0 || c.dv <= 0) return std::nullopt;
      const int64_t tx = ((x - c.u) / c.dv) * stride / c.du;
      const int64_t ty = ((y - c.v) / c.dv) * (int64_t{c.v_mask} + 1) / c.du;
      auto s = opaque(c, t.byte(c.texture_offset + ty * stride + tx));
      if (s && (c.scroll_x & 0x100) != 0) s->colour = c.scroll_x & 255;
      return s;
    }
    case RasterKind::kStepped: {
      if (c.dv <= 0) return std::nullopt;
      const int64_t tx = (((c.u + c.du * ((x - c.left) / c.dv)) % 65536 + 65536) % 65536) >> 8;
      const int64_t ty = (((c.v + c.du * ((y - c.top) / c.dv)) % 65536 + 65536) % 65536) >> 8;
      // Beyond the masks nothing is painted, where kAffine would wrap.
      if (tx > c.u_mask || ty > c.v_mask) return std::nullopt;
      return opaque(c, t.byte(c.texture_offset + ty * stride + tx));
    }
    case RasterKind::kSprite: {
      if (c.du <= 0 || c.dv <= 0 || !t.has(c.texture_offset, 65536)) return std::nullopt;
      int64_t sx = (x - c.u) / c.du, sy = (y - c.v) / c.du;
      if (sx < 0 || sx >= c.dv || sy < 0 || sy >= c.dv) return std::nullopt;
      if (c.scroll_y & 1) sx = c.dv - 1 - sx;
      if (c.scroll_y & 2) sy = c.dv - 1 - sy;
      // Tiles are 32 bytes, 16 to a row: source pixel (10, 9) is at 512 + 32 + 2 = 546, bit 5.
      const uint64_t a = (c.scroll_x + (sy / 8) * 512 + (sx / 8) * 32 + (sy % 8) * 2) % 65536;
      const unsigned b = 7 - sx % 8;
      uint32_t value = 0;
      // Each plane address wraps separately, because a + 17 can pass 65536 when a does not.
      const uint64_t planes[4] = {a, (a + 1) % 65536, (a + 16) % 65536, (a + 17) % 65536};
      for (int p = 0; p < 4; ++p) value |= t.bit(c.texture_offset + planes[p], b) << p;
      return opaque(c, static_cast<uint8_t>(value));
    }
    case RasterKind::kLayer: {
      const int64_t du = c.du, dv = c.dv, mosaic = c.scroll_x;
      const uint64_t pixels = uint64_t{c.u_mask} * c.v_mask;
      if (du <= 0 || dv <= 0 || mosaic == 0 || !t.has(c.texture_offset, pixels))
        return std::nullopt;
      if (c.dither != 0 && !t.has(c.scroll_y, pixels)) return std::nullopt;
      // colour_base holds the pair table's offset plus one, so that 0 can mean no table.
      if (c.colour_base != 0 && !t.has(c.colour_base - 1, 2 * pixels)) return std::nullopt;
      // even and odd carry the signed mosaic origin. With origin 3 and blocks of 4, position 1
      // snaps to 3 - 4 = -1; truncating division would give 3.
      const auto ox = static_cast<int32_t>(c.even), oy = static_cast<int32_t>(c.odd);
      // Snap the logical position to its mosaic block, then move into the source.
      const int64_t sx = ox + floor_div(x / dv - ox, mosaic) * mosaic - c.u;
      const int64_t sy = oy + floor_div(y / dv - oy, mosaic) * mosaic - c.v;
      if (sx < 0 || sy < 0 || sx >= c.u_mask / du || sy >= c.v_mask / du) return std::nullopt;
      // Samples at the output pixel's centre: with dv 3 and du 2, the three pixels read texels 0,
      // 1 and 1.
      const int64_t cx = ((x % dv) * 2 + 1) * du / (2 * dv);
      const int64_t cy = ((y % dv) * 2 + 1) * du / (2 * dv);
      const uint64_t i = (sy * du + cy) * c.u_mask + sx * du + cx;
      const uint8_t index = *t.byte(c.texture_offset + i);
      uint16_t pair = 0;
      if (c.colour_base != 0) {
        pair = *t.byte(c.colour_base - 1 + 2 * i) | (*t.byte(c.colour_base + 2 * i) << 8);
      }
      if (index == 0 && (pair & 0x100) == 0) return std::nullopt;
      return Source{index, pair, c.dither != 0 ? *t.byte(c.scroll_y + i) : tag};
    }
    case RasterKind::kGlyph16: {
      if (c.du <= 0 || c.dv < 2 || !t.has(c.texture_offset, 24)) return std::nullopt;
      const int64_t gx = (x - c.u) / c.du, gy = (y - c.v) / c.du;
      if (gx < 0 || gx >= 16 || gy < 0 || gy >= c.dv) return std::nullopt;
      // Stretches 12 glyph rows over dv so that the last row lands on 11; dv below 2 would divide
      // by zero.
      const int64_t r = gy * 11 / (c.dv - 1);
      const unsigned column = 15 - gx;
      if (t.bit(c.texture_offset + 2 * r + column / 8, column % 8) == 0) return std::nullopt;
      return Source{checker(c, x, y), 0, tag};
    }
    case RasterKind::kGlyph8: {
      if (c.du <= 0 || (c.dv != 8 && c.dv != 12) || !t.has(c.texture_offset, 8))
        return std::nullopt;
      const int64_t gx = (x - c.u) / c.du, gy = (y - c.v) / c.du;
      if (gx < 0 || gx >= c.dv || gy < 0 || gy >= c.dv) return std::nullopt;
      if (t.bit(c.texture_offset + gy * 8 / c.dv, 7 - gx * 8 / c.dv) == 0) return std::nullopt;
      return Source{checker(c, x, y), 0, tag};
    }
    case RasterKind::kPortrait: {
      if (c.du <= 0 || !t.has(c.texture_offset, 640)) return std::nullopt;
      // The wide form spreads six columns over seven pixels: at du 1 they read 0, 1, 2, 2, 3, 4,
      // 5.
      const int64_t px = c.dv != 0 ? ((x - c.u) * 6 + 2) / (7 * int64_t{c.du}) : (x - c.u) / c.du;
      const int64_t py = (y - c.v) / c.du;
      if (px < 0 || px >= 32 || py < 0 || py >= 40) return std::nullopt;
      // Tiles run down columns of five: pixel (9, 17) is in tile 1 * 5 + 2 = 7, at byte 7 * 32 + 2
      // = 226.
      const uint64_t a = c.texture_offset + ((px / 8) * 5 + py / 8) * 32 + (py % 8) * 2;
      const unsigned b = 7 - px % 8;
      const uint32_t value =
          t.bit(a, b) | t.bit(a + 1, b) << 1 | t.bit(a + 16, b) << 2 | t.bit(a + 17, b) << 3;
      // Bypasses opaque, so value 0 is painted in the base colour.
      return Source{(c.colour_base + value) % 256, 0, tag};
    }
  }
  return std::nullopt;
}

}  // namespace

void paint_reference(const RasterCommands& list, Framebuffer& target) {
  const Reader texels(list.texels);
  for (const RasterCommand& c : list.commands) {
    for (int64_t y = std::max(c.top, 0); y < std::min<int64_t>(c.bottom, list.height); ++y) {
      for (int64_t x = std::max(c.left, 0); x < std::min<int64_t>(c.right, list.width); ++x) {
        const std::optional<Source> s = source_pixel(c, texels, x, y);
        if (!s) continue;
        target.set_stored(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                          static_cast<uint8_t>(s->colour), static_cast<PixelLayer>(s->tag));
        if (target.dither_pairs.empty()) continue;
        uint16_t& pair = target.dither_pairs[y * target.width + x];
        if (s->tag == 0 && (s->pair & 0x100) != 0) pair = s->pair & 0x1FF;
        // The pair names the colour the pixel does not hold: for 113 and 114, a pixel holding 113
        // gets 0x100 | 114. Equal colours have no partner to record.
        if (s->tag == 0 && c.kind() == RasterKind::kSolid && c.dither != 0 && c.even != c.odd) {
          pair = 0x100 | ((s->colour == c.even ? c.odd : c.even) & 0xFF);
        }
      }
    }
  }
}

}  // namespace zorvane::render::testing
