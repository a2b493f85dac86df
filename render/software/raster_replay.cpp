/*
 * Draws a recorded command list into a framebuffer, pixel by pixel. The entry point prepares the
 * target and then hands the commands over in list order, so later ones paint over earlier ones.
 * For its kind, a command is checked once and turned into a function that gives a pixel's colour
 * or nothing; fill runs that function over the clipped rectangle and write stores the result.
 * Write also keeps the optional coverage, tag, dither and surface data in step with the pixels.
 */
#include "render/software/raster_replay.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "render/software/rounding.h"

namespace zorvane::render {

namespace {

// What one kind decides for one pixel: colour (low 8 bits stored), dither pair and tag.
struct Drawn {
  uint32_t colour = 0;
  uint32_t pair = 0;
  uint32_t tag = 0;
};

using Sample = std::optional<Drawn>;

// The side data a command points into; every read is checked, so a damaged or hand-built
// command can never read outside the list's texels.
class Texels {
 public:
  explicit Texels(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Compares count with what remains after offset instead of adding the two, so huge values cannot
  // overflow and pass.
  bool fits(uint64_t offset, uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  std::optional<uint8_t> at(int64_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= bytes_.size()) return std::nullopt;
    return bytes_[static_cast<size_t>(index)];
  }
  // Callers have checked the range with fits().
  uint8_t operator[](uint64_t index) const { return bytes_[index]; }
  // Low byte first. It also reads index + 1, so the checked range must include that byte.
  uint16_t word(uint64_t index) const {
    return static_cast<uint16_t>(bytes_[index] | (bytes_[index + 1] << 8));
  }
  uint64_t size() const { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
};

// A 4bpp planar value: bit `bit` of the bytes at +0, +1, +16 and +17 of a tile row are planes
// 0 to 3. `address` maps a plane byte's offset to its index in the texels.
template <typename Address>
uint32_t planar_value(const Texels& texels, unsigned bit, Address address) {
  uint32_t value = 0;
  const unsigned offsets[4] = {0, 1, 16, 17};
  for (unsigned plane = 0; plane < 4; ++plane) {
    // Plane 0 supplies the lowest bit: with the bit set in planes 0 and 2 the value is 1 + 4 = 5.
    value |= ((texels[address(offsets[plane])] >> bit) & 1U) << plane;
  }
  return value;
}

class Replay {
 public:
  // Keeps references and a view of the list's texels, so the list must outlive the replay and its
  // texels must not grow meanwhile.
  Replay(const RasterCommands& list, Framebuffer& target, SurfaceBuffer* surfaces)
      : list_(list), target_(target), surfaces_(surfaces), texels_(list.texels) {}

  void draw(const RasterCommand& c) {
    switch (c.kind()) {
      case RasterKind::kSolid:
        return draw_solid(c);
      case RasterKind::kAffine:
        return draw_affine(c);
      case RasterKind::kScaled:
        return draw_scaled(c);
      case RasterKind::kStepped:
        return draw_stepped(c);
      case RasterKind::kSprite:
        return draw_sprite(c);
      case RasterKind::kLayer:
        return draw_layer(c);
      case RasterKind::kGlyph16:
        return draw_glyph16(c);
      case RasterKind::kGlyph8:
        return draw_glyph8(c);
      case RasterKind::kPortrait:
        return draw_portrait(c);
    }
    // Unknown kinds draw nothing.
  }

 private:
  static Drawn plain(const RasterCommand& c, int64_t x, int64_t y) {
    // The checkerboard cell size in physical pixels, with 0 taken as 1. Cells count from the
    // frame's origin, so neighbouring commands share one pattern: with cells of 2, pixel (5, 2) is
    // in cell (2, 1) and takes the odd colour.
    const int64_t cell = std::max<uint32_t>(c.scroll_x, 1);
    const bool second = c.dither != 0 && (((x / cell) ^ (y / cell)) & 1) != 0;
    return {second ? c.odd : c.even, 0, c.tag};
  }

  static Sample texel_colour(const RasterCommand& c, std::optional<uint8_t> texel) {
    // A missing texel is treated like texel 0, as transparent. The test precedes the colour base,
    // whose sum may itself wrap to 0 and is still drawn.
    if (!texel || *texel == 0) return std::nullopt;
    return Drawn{(*texel + c.colour_base) & 0xFFU, 0, c.tag};
  }

  // Kinds 1 and 3: a texture of row stride u_mask + 1 at texture_offset.
  Sample texture_colour(const RasterCommand& c, int64_t row, int64_t column) const {
    int64_t index = 0;
    // Row, stride and offset come from the command, so the index is built with overflow checks; an
    // overflow counts as a missing texel.
    if (__builtin_mul_overflow(row, int64_t{c.u_mask} + 1, &index) ||
        __builtin_add_overflow(index, column, &index) ||
        __builtin_add_overflow(index, int64_t{c.texture_offset}, &index)) {
      return std::nullopt;
    }
    return texel_colour(c, texels_.at(index));
  }

  void draw_solid(const RasterCommand& c) {
    const bool columns_only = (c.scroll_y & kSolidColumnsOnly) != 0;
    if ((c.scroll_y & kSolidMasked) == 0) {
      return fill(c, [&](int64_t x, int64_t y) -> Sample {
        // In this mode u and v are absolute frame columns, not texture coordinates.
        if (columns_only && x != c.u && x != c.v) return std::nullopt;
        return plain(c, x, y);
      });
    }
    // The mask: v_mask rows of u_mask bytes (a multiple of 4), 32-bit words, absolute frame
    // coordinates.
    if (c.u_mask == 0 || c.u_mask % 4 != 0 || c.texture_offset % 4 != 0) return;
    if (!texels_.fits(c.texture_offset, uint64_t{c.u_mask} * c.v_mask)) return;
    fill(c, [&](int64_t x, int64_t y) -> Sample {
      if (columns_only && x != c.u && x != c.v) return std::nullopt;
      // The mask may be smaller than the rectangle; pixels beyond it are not drawn.
      if (y >= c.v_mask || x / 32 >= c.u_mask / 4) return std::nullopt;
      // Bits run from the lowest upwards. With 8 bytes a row, pixel (37, 2) uses the word at 2 * 8
      // + 4 = 20 and bit 5 of it.
      const uint64_t word = c.texture_offset + static_cast<uint64_t>(y) * c.u_mask +
                            static_cast<uint64_t>(x / 32) * 4;
      const unsigned bit = static_cast<unsigned>(x % 32);
      if (((texels_[word + bit / 8] >> (bit % 8)) & 1U) == 0) return std::nullopt;
      return plain(c, x, y);
    });
  }

  void draw_affine(const RasterCommand& c) {
    fill(c, [&](int64_t x, int64_t) -> Sample {
      // Measured from the command's own left edge, even when that lies off the frame, so clipping
      // does not shift the texture. Each row of the rectangle repeats the same texels, as y plays
      // no part.
      const int64_t dx = x - c.left;
      // The scroll is added to the whole texel number and the mask wraps the sum, which needs a
      // mask of a power of two less one. From u = 0x180 with du = 0x40, dx = 3 gives 0x240, texel
      // 2 before scrolling.
      const int64_t column = ((((c.u + c.du * dx) >> 8) & 0xFF) + c.scroll_x) & c.u_mask;
      const int64_t row = ((((c.v + c.dv * dx) >> 8) & 0xFF) + c.scroll_y) & c.v_mask;
      return texture_colour(c, row, column);
    });
  }

  void draw_scaled(const RasterCommand& c) {
    if (c.du <= 0 || c.dv <= 0) return;
    const int64_t width = int64_t{c.u_mask} + 1;
    const int64_t height = int64_t{c.v_mask} + 1;
    const bool silhouette = (c.scroll_x & kScaledSilhouette) != 0;
    // (offset / dv) x size / du; a product past 63 bits lies far outside any side data.
    const auto scaled = [&](int64_t offset, int64_t size) -> std::optional<int64_t> {
      int64_t product = 0;
      // The division by dv comes first so that all physical pixels of a logical one pick the same
      // texel. With dv = 2, du = 40 and a width of 32, offset 21 becomes 10, then 10 * 32 / 40 =
      // 8.
      if (__builtin_mul_overflow(offset / c.dv, size, &product)) return std::nullopt;
      return product / c.du;
    };
    // Columns are not compared with the image width, so the rectangle must stay inside the square
    // given by u, v and du.
    fill(c, [&](int64_t x, int64_t y) -> Sample {
      const std::optional<int64_t> column = scaled(x - c.u, width);
      const std::optional<int64_t> row = scaled(y - c.v, height);
      if (!column || !row) return std::nullopt;
      Sample drawn = texture_colour(c, *row, *column);
      // Recoloured after the transparency test, so the silhouette keeps the image's outline.
      if (drawn && silhouette) drawn->colour = c.scroll_x & 0xFFU;
      return drawn;
    });
  }

  void draw_stepped(const RasterCommand& c) {
    if (c.dv <= 0) return;
    fill(c, [&](int64_t x, int64_t y) -> Sample {
      // The step du serves both axes and dv is the number of physical pixels per logical one.
      // Unlike the affine kind, u and v belong to the rectangle's own corner, already clipped by
      // the drawer.
      const int64_t column = ((c.u + c.du * ((x - c.left) / c.dv)) >> 8) & 0xFF;
      const int64_t row = ((c.v + c.du * ((y - c.top) / c.dv)) >> 8) & 0xFF;
      // Texels outside the image are skipped instead of wrapped; a position of -1 in 8.8 becomes
      // column 255 here.
      if (column > c.u_mask || row > c.v_mask) return std::nullopt;
      return texture_colour(c, row, column);
    });
  }

  void draw_sprite(const RasterCommand& c) {
    // Requires the full 64 KiB copy, because the tile address below wraps within 16 bits and can
    // reach any byte of it.
    if (c.du <= 0 || c.dv <= 0 || !texels_.fits(c.texture_offset, 0x10000)) return;
    fill(c, [&](int64_t x, int64_t y) -> Sample {
      const int64_t cx = (x - c.u) / c.du;
      const int64_t cy = (y - c.v) / c.du;
      if (cx < 0 || cy < 0 || cx >= c.dv || cy >= c.dv) return std::nullopt;
      // dv is the sprite's side in its own pixels, so a flip mirrors the whole sprite and not its
      // single tiles. Bit 0 of scroll_y flips horizontally, bit 1 vertically.
      const int64_t fx = (c.scroll_y & 1) != 0 ? c.dv - 1 - cx : cx;
      const int64_t fy = (c.scroll_y & 2) != 0 ? c.dv - 1 - cy : cy;
      // A tile takes 32 bytes and a row of tiles 512, so the tile below is 16 tiles on. Pixel (10,
      // 9) lies at 512 + 32 + 2 = 546 from the sprite's start.
      const uint64_t base =
          static_cast<uint64_t>((fy / 8) * 512 + (fx / 8) * 32 + (fy % 8) * 2) + c.scroll_x;
      // The top bit of a plane byte is the leftmost pixel.
      const uint32_t value = planar_value(
          texels_, 7 - static_cast<unsigned>(fx % 8),
          [&](unsigned offset) { return uint64_t{c.texture_offset} + ((base + offset) & 0xFFFF); });
      if (value == 0) return std::nullopt;
      return Drawn{(value + c.colour_base) & 0xFFU, 0, c.tag};
    });
  }

  void draw_layer(const RasterCommand& c) {
    const int64_t du = c.du, dv = c.dv, block = c.scroll_x;
    if (du <= 0 || dv <= 0 || block == 0) return;
    const uint64_t w = c.u_mask, h = c.v_mask, count = w * h;
    if (!texels_.fits(c.texture_offset, count)) return;
    if (c.dither != 0 && !texels_.fits(c.scroll_y, count)) return;
    // colour_base holds the pair plane's offset plus one, so that 0 can mean no pairs. A pair
    // takes two bytes, hence twice the count.
    if (c.colour_base != 0 && !texels_.fits(uint64_t{c.colour_base} - 1, 2 * count)) return;
    // The mosaic anchor is stored in the colour fields, read as signed.
    const auto anchor_x = static_cast<int32_t>(c.even), anchor_y = static_cast<int32_t>(c.odd);
    // The source's size in logical pixels: du is its scale, while dv is the target's.
    const int64_t columns = static_cast<int64_t>(w) / du, rows = static_cast<int64_t>(h) / du;
    fill(c, [&](int64_t x, int64_t y) -> Sample {
      const int64_t lx = x / dv, fx = x % dv, ly = y / dv, fy = y % dv;
      // Snaps to the left edge of the mosaic block. Floor division matters left of the anchor:
      // with anchor 10 and blocks of 4, pixel 8 snaps to 6, where truncation would give 10.
      const int64_t bx = anchor_x + block * floor_divide(lx - anchor_x, block) - c.u;
      const int64_t by = anchor_y + block * floor_divide(ly - anchor_y, block) - c.v;
      if (bx < 0 || by < 0 || bx >= columns || by >= rows) return std::nullopt;
      // The centre of the target pixel's sub-cell in the source.
      const int64_t column = du * bx + du * (2 * fx + 1) / (2 * dv);
      // With a source scale of 4 and a target scale of 2, the two sub-rows read source rows 1 and
      // 3 of the logical pixel.
      const int64_t row = du * by + du * (2 * fy + 1) / (2 * dv);
      const auto k = static_cast<uint64_t>(row) * w + static_cast<uint64_t>(column);
      const uint8_t index = texels_[c.texture_offset + k];
      const uint32_t pair = c.colour_base != 0 ? texels_.word(c.colour_base - 1 + 2 * k) : 0;
      // Index 0 is transparent unless its pair is flagged, in which case the 0 is one colour of a
      // dither and must be drawn.
      if (index == 0 && (pair & kDitherPair) == 0) return std::nullopt;
      // For this kind dither is a flag: when set, scroll_y is the offset of a tag for each source
      // pixel.
      const uint32_t tag = c.dither != 0 ? texels_[c.scroll_y + k] : c.tag;
      return Drawn{index, pair, tag};
    });
  }

  void draw_glyph16(const RasterCommand& c) {
    // The height must be at least 2 because the row formula divides by dv - 1; 24 bytes are 12
    // rows of 16 bits.
    if (c.du <= 0 || c.dv < 2 || !texels_.fits(c.texture_offset, 24)) return;
    fill(c, [&](int64_t x, int64_t y) -> Sample {
      const int64_t cx = (x - c.u) / c.du, cy = (y - c.v) / c.du;
      if (cx < 0 || cy < 0 || cx > 15 || cy >= c.dv) return std::nullopt;
      // Maps the first and last drawn rows onto glyph rows 0 and 11. At height 23, cy = 11 gives
      // 121 / 22 = 5.
      const int64_t row = 11 * cy / (c.dv - 1);
      const uint16_t word = texels_.word(c.texture_offset + 2 * static_cast<uint64_t>(row));
      if (((word >> (15 - cx)) & 1) == 0) return std::nullopt;
      return plain(c, x, y);
    });
  }

  void draw_glyph8(const RasterCommand& c) {
    if (c.du <= 0 || (c.dv != 8 && c.dv != 12) || !texels_.fits(c.texture_offset, 8)) return;
    fill(c, [&](int64_t x, int64_t y) -> Sample {
      const int64_t cx = (x - c.u) / c.du, cy = (y - c.v) / c.du;
      if (cx < 0 || cy < 0 || cx >= c.dv || cy >= c.dv) return std::nullopt;
      // At 12 pixels some glyph rows are doubled: cy from 0 to 11 reads rows 0, 0, 1, 2, 2, 3, 4,
      // 4, 5, 6, 6, 7. Columns stretch the same way.
      const uint8_t bits = texels_[c.texture_offset + static_cast<uint64_t>(8 * cy / c.dv)];
      if (((bits >> (7 - 8 * cx / c.dv)) & 1) == 0) return std::nullopt;
      return plain(c, x, y);
    });
  }

  void draw_portrait(const RasterCommand& c) {
    // The portrait is 4 by 5 tiles of 32 bytes, 640 in total.
    if (c.du <= 0 || !texels_.fits(c.texture_offset, 640)) return;
    fill(c, [&](int64_t x, int64_t y) -> Sample {
      // dv non-zero narrows the portrait to 6/7 of its width.
      const int64_t cx = c.dv != 0 ? (6 * (x - c.u) + 2) / (7 * int64_t{c.du}) : (x - c.u) / c.du;
      const int64_t cy = (y - c.v) / c.du;
      if (cx < 0 || cy < 0 || cx >= 32 || cy >= 40) return std::nullopt;
      // Tiles are stored column by column, five to a column: pixel (9, 17) is in tile 1 * 5 + 2 =
      // 7, at 7 * 32 + 2 = 226.
      const uint64_t row =
          c.texture_offset + static_cast<uint64_t>(((cx / 8) * 5 + cy / 8) * 32 + (cy % 8) * 2);
      const uint32_t value = planar_value(texels_, 7 - static_cast<unsigned>(cx % 8),
                                          [&](unsigned offset) { return row + offset; });
      // Value 0 is drawn as well, so a portrait is opaque, unlike a sprite.
      return Drawn{(value + c.colour_base) & 0xFFU, 0, c.tag};
    });
  }

  template <typename Kind>
  void fill(const RasterCommand& c, Kind&& kind) {
    // Clipped to the list's size; write checks the target separately, as the two may differ. The
    // kind still sees absolute coordinates, so its pattern does not depend on the clipping.
    const int64_t x0 = std::max<int64_t>(c.left, 0);
    const int64_t x1 = std::min<int64_t>(c.right, list_.width);
    const int64_t y0 = std::max<int64_t>(c.top, 0);
    const int64_t y1 = std::min<int64_t>(c.bottom, list_.height);
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        if (const Sample drawn = kind(x, y)) write(c, x, y, *drawn);
      }
    }
  }

  void write(const RasterCommand& c, int64_t x, int64_t y, const Drawn& d) {
    if (x < int64_t{target_.width} && y < int64_t{target_.height}) {
      const size_t i = static_cast<size_t>(y) * target_.width + static_cast<size_t>(x);
      target_.pixels[i] = static_cast<uint8_t>(d.colour);
      if (target_.coverage_enabled) target_.coverage[i] = 1;
      if (target_.tags_enabled)
        target_.layer_tags[i] = target_.stored_tag(static_cast<uint8_t>(d.tag));
      if (!target_.dither_pairs.empty()) {
        uint16_t& entry = target_.dither_pairs[i];
        // Reset first, so a pixel painted over a dithered one does not keep the old pair.
        entry = 0;
        // Pairs follow the command's (or texel's) tag, not the tag stored above.
        if (d.tag == 0 && (d.pair & kDitherPair) != 0)
          entry = static_cast<uint16_t>(d.pair & 0x1FF);
        if (d.tag == 0 && c.kind() == RasterKind::kSolid && c.dither != 0 && c.even != c.odd) {
          // Stores the checkerboard's other colour: with 3 and 7, a pixel drawn as 3 records 7.
          entry = kDitherPair | ((d.colour == c.even ? c.odd : c.even) & 0xFF);
        }
      }
    }
    // Outside the framebuffer test on purpose of its own bounds check: a surface sample depends on
    // contains and not on the target's size.
    if (surfaces_ != nullptr && (c.has_surface & kWritesSurface) != 0 &&
        surfaces_->contains(x, y)) {
      surfaces_->write(static_cast<uint32_t>(x), static_cast<uint32_t>(y), c.surface,
                       static_cast<uint8_t>(d.colour));
    }
  }

  const RasterCommands& list_;
  Framebuffer& target_;
  SurfaceBuffer* surfaces_;
  Texels texels_;
};

// Names the commands for which write can store a non-zero pair, so the two conditions must change
// together.
bool needs_dither_pairs(const RasterCommand& c) {
  return (c.kind() == RasterKind::kSolid && c.tag == 0 && c.dither != 0) ||
         (c.kind() == RasterKind::kLayer && c.colour_base != 0);
}

void clear_target(Framebuffer& target, SurfaceBuffer* surfaces) {
  std::fill(target.pixels.begin(), target.pixels.end(), 0);
  // After a clear the whole frame counts as covered, so coverage is filled with 1, not 0.
  if (target.coverage_enabled) std::fill(target.coverage.begin(), target.coverage.end(), 1);
  std::fill(target.dither_pairs.begin(), target.dither_pairs.end(), 0);
  if (target.tags_enabled) std::fill(target.layer_tags.begin(), target.layer_tags.end(), 0);
  if (surfaces != nullptr) surfaces->clear_dirty();
}

}  // namespace

void replay_raster_commands(const RasterCommands& list, Framebuffer& target,
                            SurfaceBuffer* surfaces, bool clear) {
  // Stays null after the call, so a caller that wants to go on recording must set it again.
  target.recorder = nullptr;
  // Enabled before the clear below, which then resets the new plane too, and before the first
  // draw, as write skips pairs while the plane is empty. The list is scanned only when the plane
  // might be needed.
  if (target.scale >= 2 && target.dither_pairs.empty() &&
      std::any_of(list.commands.begin(), list.commands.end(), needs_dither_pairs)) {
    target.enable_dither_pairs(true);
  }
  if (clear) clear_target(target, surfaces);
  Replay replay(list, target, surfaces);
  for (const RasterCommand& command : list.commands) replay.draw(command);
}

}  // namespace zorvane::render
