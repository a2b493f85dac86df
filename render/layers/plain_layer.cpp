/*
 * Draws a scrolled tile map into the framebuffer by one of two routes. Without mosaic and outline,
 * each row goes out as runs of decoded tiles. Otherwise a sampler answers for single pixels,
 * because the outline has to look at a pixel's four neighbours and mosaic repeats one sample over
 * a block. Both routes draw nothing for an empty column range.
 */
#include "render/layers/plain_layer.h"

#include "render/layers/row_writer.h"
#include "render/layers/tile_runs.h"

namespace zorvane::render {

namespace {

// Text outline: a dark text pixel is written as 254, and transparent pixels touching the text as
// 255, so the post-processing can draw the text with a clean edge.
constexpr uint8_t kDarkText = 254;
constexpr uint8_t kTextOutline = 255;

// Channels are 0 to 31, and either test is enough. Grey 15 passes the weighted one (256 * 15 =
// 3840), grey 16 gives exactly 4096 and is not dark; pure blue 31 passes with 589.
bool dark(uint16_t colour) {
  const uint32_t r = colour & 31, g = (colour >> 5) & 31, b = (colour >> 10) & 31;
  return r + g + b < 25 || 54 * r + 183 * g + 19 * b < 4096;
}

// Keeps references to its arguments, so they must outlive it.
class Sampler {
 public:
  Sampler(const Vram& vram, const Cgram& cgram, const PlainLayer& plain, int64_t height)
      : vram_(vram), cgram_(cgram), p_(plain), height_(height) {}

  // The palette index at logical (x, y), 0 where nothing is drawn: clipped columns and rows,
  // other-priority tiles, transparent (and hidden black) pixels.
  uint8_t at(int64_t x, int64_t y) const {
    // The outline asks for neighbours one step outside the drawn area; they count as transparent
    // here.
    if (x < p_.first_column || x >= p_.end_column || y < 0 || y >= height_) return 0;
    // Blocks start at origin_x across and at row 0 down, and each shows its top left pixel: with
    // mosaic 4, column origin_x + 6 reads origin_x + 4.
    const int64_t mosaic_x = p_.origin_x + floor_divide(x - p_.origin_x, p_.mosaic) * p_.mosaic;
    const int64_t mosaic_y = y - y % p_.mosaic;
    // Masking works as a wrap because map sides are 32 or 64 tiles of 8 or 16 pixels, so powers of
    // two.
    const auto mx =
        static_cast<uint32_t>((mosaic_x - p_.origin_x + p_.scroll_x) & (p_.layer.map_width() - 1));
    const auto my = static_cast<uint32_t>((mosaic_y + p_.scroll_y) & (p_.layer.map_height() - 1));
    const uint16_t entry = p_.layer.entry_at(vram_, mx, my);
    if (!pass_accepts(p_.pass, entry)) return 0;
    const uint8_t index = p_.layer.index(vram_, entry, mx % p_.layer.edge(), my % p_.layer.edge());
    if (index != 0 && p_.transparent_black && is_black(cgram_, index)) return 0;
    return index;
  }

 private:
  const Vram& vram_;
  const Cgram& cgram_;
  const PlainLayer& p_;
  int64_t height_;
};

void draw_pixels(const Vram& vram, const Cgram& cgram, const PlainLayer& p, Framebuffer& target) {
  const int64_t height = target.logical_height();
  const Sampler sample(vram, cgram, p, height);
  RowWriter row(target, p.first_column, p.end_column);
  for (int64_t y = 0; y < height; ++y) {
    row.begin_row(static_cast<int32_t>(y));
    for (int64_t x = p.first_column; x < p.end_column; ++x) {
      if (const uint8_t index = sample.at(x, y); index != 0) {
        row.set(x, p.text_outline && dark(cgram[index]) ? kDarkText : index);
      } else if (p.text_outline && (sample.at(x - 1, y) != 0 || sample.at(x + 1, y) != 0 ||
                                    sample.at(x, y - 1) != 0 || sample.at(x, y + 1) != 0)) {
        // Only transparent pixels get here, so the outline never covers text.
        row.set(x, kTextOutline);
      }
    }
    row.end_row();
  }
}

}  // namespace

void draw_plain_layer(const Vram& vram, const Cgram& cgram, const PlainLayer& p,
                      Framebuffer& target) {
  if (p.first_column >= p.end_column) return;
  if (p.mosaic > 1 || p.text_outline) return draw_pixels(vram, cgram, p, target);
  const int64_t height = target.logical_height();
  TileRunRow row;
  row.vram = &vram;
  row.layer = p.layer;
  row.map_shift = p.scroll_x - p.origin_x;
  row.pass = p.pass;
  row.hide_black = p.transparent_black ? &cgram : nullptr;
  for (int64_t y = 0; y < height; ++y) {
    row.map_row = static_cast<uint32_t>((y + p.scroll_y) & (p.layer.map_height() - 1));
    draw_tile_runs(target, static_cast<int32_t>(y), p.first_column, p.end_column, row);
  }
}

}  // namespace zorvane::render
