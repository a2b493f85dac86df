#include "render/software/span_fill.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

#include "render/software/checker_rows.h"
#include "render/software/dither_pairs.h"
#include "render/software/raster_commands.h"
#include "render/software/rounding.h"

namespace zorvane::render {

namespace {

using simulation::add16;
using simulation::arithmetic_shift_right;
using simulation::multiply_q15;
using simulation::subtract16;
using simulation::wrap16;

// Half a period of the wabble wave, written twice.
constexpr std::array<int8_t, 32> kWabbleWave = {
    0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1,
    0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1,
};

// Texels gathered per masked row write of a textured span.
constexpr size_t kTexelPiece = 256;

// 1/dy in Q15 for edges up to this many rows high, looked up instead of divided: every edge
// takes one, and small faces have many edges for their rows.
constexpr int32_t kEdgeReciprocalRows = 1024;
constexpr std::array<int32_t, kEdgeReciprocalRows> kEdgeReciprocals = [] {
  std::array<int32_t, kEdgeReciprocalRows> table{};
  for (int32_t dy = 2; dy < kEdgeReciprocalRows; ++dy) table[static_cast<size_t>(dy)] = 0x8000 / dy;
  table[1] = 0x7FFF;
  return table;
}();

// 1/dy in Q15 (0x7FFF for one row) for dy of at least 1.
int64_t edge_reciprocal(int32_t dy) {
  if (dy < kEdgeReciprocalRows) return kEdgeReciprocals[static_cast<size_t>(dy)];
  return 0x8000 / dy;
}

struct Corner {
  int32_t x, y, u, v;  // no initialisers: the outline writes every corner it reads
};

// round_to_integer(value) clamped to 0 to `limit` (a framebuffer size, far below 2^52), with the
// values that the clamp decides (NaN among them) settled before the rounding.
int32_t outline_round_clamped(double value, int64_t limit) {
  if (!(value > -1.0)) return 0;
  if (value >= static_cast<double>(limit)) return static_cast<int32_t>(limit);
  return static_cast<int32_t>(std::clamp<int64_t>(round_small_to_integer(value), 0, limit));
}

// A corner list in integer screen coordinates, with the top corner and the bottom row. The
// usual few corners live inside the outline; only long outlines take a heap block. Solid faces
// never read texture coordinates: theirs stay 0.
class Outline {
 public:
  Outline(const Framebuffer& target, const std::vector<RasterVertex>& polygon, bool textured) {
    const int64_t w = target.logical_width(), h = target.logical_height();
    narrow = w <= 224;
    Corner* out = inline_corners_.data();
    if (polygon.size() > inline_corners_.size()) {
      heap_corners_.resize(polygon.size());
      out = heap_corners_.data();
    }
    corners = std::span<const Corner>(out, polygon.size());
    for (const RasterVertex& p : polygon) {
      *out++ = {outline_round_clamped(p.x, w), outline_round_clamped(p.y, h),
                textured ? static_cast<int32_t>(round_to_integer(p.u)) : 0,
                textured ? static_cast<int32_t>(round_to_integer(p.v)) : 0};
    }
    if (corners.size() < 3) return;
    for (size_t i = 0; i < corners.size(); ++i) {
      if (corners[i].y < corners[top].y) top = i;
      bottom_y = std::max(bottom_y, corners[i].y);
    }
  }
  Outline(const Outline&) = delete;
  Outline& operator=(const Outline&) = delete;

  bool empty() const { return corners.size() < 3 || corners[top].y == bottom_y; }

  std::span<const Corner> corners;
  size_t top = 0;
  int32_t bottom_y = 0;
  bool narrow = false;

 private:
  std::array<Corner, 16> inline_corners_;
  std::vector<Corner> heap_corners_;
};

// The next-row value of a 16-bit 8.8 quantity: small negative results (the coprocessor's
// rounding residue just below zero) are taken as 0.
int32_t step16(int32_t value, int32_t step) {
  const int16_t next = add16(static_cast<int16_t>(value), static_cast<int16_t>(step));
  return (next >= -0x800 && next <= -1) ? 0 : next;
}

// One polygon edge walker. x is 8.8 fixed point, 16-bit (wrapped after every operation) on
// narrow framebuffers and 32-bit otherwise; u and v are 8.8 and always 16-bit.
class Tracer {
 public:
  Tracer(const Outline& outline, int direction) : outline_(outline), direction_(direction) {
    const Corner& top = outline.corners[outline.top];
    index_ = outline.top;
    x_ = shifted(top.x);
    u_ = wrap16(int64_t{top.u} << 8);
    v_ = wrap16(int64_t{top.v} << 8);
  }

  bool needs_edge() const { return rows_ == 0; }
  int32_t rows() const { return rows_; }

  // The whole pixel column of an 8.8 x: the unsigned high byte of the 16-bit value when narrow.
  static int32_t column(int32_t x, bool narrow) {
    return narrow ? static_cast<uint16_t>(x) >> 8 : arithmetic_shift_right(x, 8);
  }
  // An 8.8 x one row further down its edge.
  static int32_t stepped(int32_t x, int32_t step, bool narrow) {
    return narrow ? step16(x, step)
                  : static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(step));
  }

  int32_t integer_x() const { return column(x_, outline_.narrow); }
  int32_t x() const { return x_; }
  int32_t x_step() const { return step_; }
  // After `count` rows (at most rows()) that the caller stepped itself, reaching `x`; texture
  // coordinates are not stepped.
  void ran_rows(int32_t count, int32_t x) {
    x_ = x;
    rows_ -= count;
  }
  int32_t u() const { return u_; }
  int32_t v() const { return v_; }
  int32_t next_u() const { return step16(u_, du_); }
  int32_t next_v() const { return step16(v_, dv_); }

  // Walks to the next corner below the current row; false when the outline runs out or turns
  // upwards.
  // Out of line: it runs once per edge, and inlined it crowds the row loops' registers.
  [[gnu::noinline]] bool advance(int32_t current_y) {
    int32_t a = outline_.narrow
                    ? static_cast<uint16_t>(add16(static_cast<int16_t>(x_), 127)) >> 8
                    : arithmetic_shift_right(static_cast<int32_t>(int64_t{x_} + 127), 8);
    int32_t au = static_cast<uint16_t>(u_) >> 8, av = static_cast<uint16_t>(v_) >> 8;
    const size_t count = outline_.corners.size();
    for (size_t n = 0; n < count; ++n) {
      // One step round the ring, without a division per corner.
      index_ = direction_ > 0 ? (index_ + 1 == count ? 0 : index_ + 1)
                              : (index_ == 0 ? count - 1 : index_ - 1);
      const Corner& corner = outline_.corners[index_];
      const int32_t dy = corner.y - current_y;
      if (dy < 0) return false;
      x_ = shifted(dy == 0 ? corner.x : a);
      if (dy == 0) {
        a = corner.x;
        au = corner.u;
        av = corner.v;
        u_ = wrap16(int64_t{au} << 8);
        v_ = wrap16(int64_t{av} << 8);
        continue;
      }
      // The edge step is r x run / 128.
      const int64_t r = edge_reciprocal(dy);
      const auto edge_step = [&](int64_t run) {
        return arithmetic_shift_right(static_cast<int32_t>(r * run), 7);
      };
      step_ = edge_step(int64_t{corner.x} - a);
      if (outline_.narrow) step_ = wrap16(step_);
      u_ = wrap16(int64_t{au} << 8);
      v_ = wrap16(int64_t{av} << 8);
      du_ = wrap16(edge_step(int64_t{corner.u} - au));
      dv_ = wrap16(edge_step(int64_t{corner.v} - av));
      rows_ = dy;
      return true;
    }
    return false;
  }

  void end_row(bool step_texture) {
    x_ = stepped(x_, step_, outline_.narrow);
    if (step_texture) {
      u_ = next_u();
      v_ = next_v();
    }
    --rows_;
  }

 private:
  int32_t shifted(int32_t a) const {
    return outline_.narrow ? wrap16(int64_t{a} << 8) : static_cast<int32_t>(int64_t{a} << 8);
  }

  const Outline& outline_;
  int direction_;
  size_t index_ = 0;
  int32_t x_ = 0, step_ = 0, rows_ = 0;
  int32_t u_ = 0, v_ = 0, du_ = 0, dv_ = 0;
};

// Writes spans of one solid face.
class SolidSpans {
 public:
  SolidSpans(Framebuffer& target, const FaceColour& colour, uint8_t colour_base,
             SurfaceBuffer* surfaces, const SurfaceSample& sample)
      : target_(target),
        colour_(colour),
        first_(static_cast<uint8_t>(colour.first + colour_base)),
        second_(static_cast<uint8_t>(colour.second + colour_base)),
        surfaces_(surfaces),
        sample_(sample),
        rows_(target, first_, colour.dithered ? second_ : first_,
              colour.dithered && marks_dither_pairs(target, first_, second_)),
        plain_(target.recorder == nullptr && surfaces == nullptr) {}

  // The plain road: drawn straight into the planes, no surfaces.
  bool plain() const { return plain_; }
  CheckerRows& rows() { return rows_; }

  // The plain road stays in the row loop; the others are out of line.
  [[gnu::always_inline]] void emit(int32_t x0, int32_t x1, int32_t y) {
    if (x1 < x0) return;
    if (plain_) return rows_.fill(x0, x1, y);
    emit_other(x0, x1, y);
  }

  [[gnu::noinline]] void emit_other(int32_t x0, int32_t x1, int32_t y) {
    if (target_.recorder != nullptr && target_.scale == 1) {
      RasterCommand command;
      command.left = x0;
      command.top = y;
      command.right = x1 + 1;
      command.bottom = y + 1;
      command.even = first_;
      command.odd = second_;
      command.dither = colour_.dithered ? 1 : 0;
      command.tag = target_.stored_tag(static_cast<uint8_t>(PixelLayer::Overlay));
      command.surface = sample_.attributes;
      command.has_surface = surfaces_ != nullptr ? kWritesSurface : 0;
      target_.recorder->add(command);
      return;
    }
    const uint8_t odd = colour_.dithered ? second_ : first_;
    if (target_.recorder != nullptr) {
      // Larger scales record one command per cell, as set() does; pairs and surfaces travel in
      // the recording's own rules.
      for (int32_t x = x0; x <= x1; ++x)
        target_.set(x, y, ((int64_t{x} + y) & 1) != 0 ? odd : first_);
      return;
    }
    rows_.fill(x0, x1, y);
    if (surfaces_ == nullptr) return;
    for (int32_t x = x0; x <= x1; ++x) {
      write_surface(target_, surfaces_, sample_, x, y, ((int64_t{x} + y) & 1) != 0 ? odd : first_);
    }
  }

  // A recording draws nothing, surfaces included: they travel in the commands.
  static void write_surface(const Framebuffer& target, SurfaceBuffer* surfaces,
                            const SurfaceSample& sample, int32_t x, int32_t y, uint8_t index) {
    if (surfaces == nullptr || target.recorder != nullptr || !surfaces->contains(x, y)) return;
    surfaces->write(static_cast<uint32_t>(x), static_cast<uint32_t>(y), sample.attributes, index);
  }

 private:
  Framebuffer& target_;
  FaceColour colour_;
  uint8_t first_, second_;
  SurfaceBuffer* surfaces_;
  const SurfaceSample& sample_;
  CheckerRows rows_;
  bool plain_;
};

// The wabble wave bends each pixel of a span to its own row; runs on one row stay one span.
void emit_wabbled(SolidSpans& spans, int32_t xl, int32_t xr, int32_t y, int16_t sine_offset,
                  int32_t phase) {
  const auto row_of = [&](int32_t x) {
    const int32_t k = wrap16(arithmetic_shift_right(wrap16(int64_t{x} + sine_offset), 1) + phase);
    return y + kWabbleWave[static_cast<size_t>(((k % 32) + 32) % 32)];
  };
  int32_t start = xl;
  for (int32_t x = xl; x <= xr; ++x) {
    if (x == xr || row_of(x + 1) != row_of(x)) {
      spans.emit(start, x, row_of(x));
      start = x + 1;
    }
  }
}

// The rows of a face drawn whole (no wire, wobble, cel or wabble mode) on the plain road: the
// general loop with every mode's test taken out, and the rows between two corners stepped in
// registers, so that each row costs its two edges and its span.
template <bool kNarrow>
void fill_plain_rows(const Outline& outline, Tracer& left, Tracer& right, CheckerRows& rows,
                     bool hi_res) {
  for (int32_t y = outline.corners[outline.top].y; y < outline.bottom_y;) {
    if (left.needs_edge() && !left.advance(y)) break;
    if (right.needs_edge() && !right.advance(y)) break;
    const int32_t count = std::min({left.rows(), right.rows(), outline.bottom_y - y});
    int32_t left_x = left.x(), right_x = right.x();
    const int32_t left_step = left.x_step(), right_step = right.x_step();
    for (const int32_t end = y + count; y < end; ++y) {
      int32_t xl = Tracer::column(left_x, kNarrow), xr = Tracer::column(right_x, kNarrow);
      // Crossed edges: a reversed winding at high render scales, skipped like the console else.
      if (xr < xl && hi_res) std::swap(xl, xr);
      if (xl <= xr) rows.fill(xl, xr, y);
      left_x = Tracer::stepped(left_x, left_step, kNarrow);
      right_x = Tracer::stepped(right_x, right_step, kNarrow);
    }
    left.ran_rows(count, left_x);
    right.ran_rows(count, right_x);
  }
}

}  // namespace

void fill_source_polygon(Framebuffer& target, const std::vector<RasterVertex>& polygon,
                         const FaceColour& colour, uint8_t colour_base, const RenderPose& pose,
                         bool hi_res, SurfaceBuffer* surfaces, const SurfaceSample& sample) {
  const Outline outline(target, polygon, false);
  if (outline.empty()) return;
  Tracer left(outline, +1), right(outline, -1);
  SolidSpans spans(target, colour, colour_base, surfaces, sample);
  const uint8_t wire = pose.wire_mode;
  const bool cel = wire == 0 && pose.cel;
  const bool wabble = wire == 0 && pose.wabble;
  const bool hold_rows = (pose.wobble_mode & 1) != 0;
  const bool dots = (pose.wobble_mode & 2) != 0;
  const auto phase = static_cast<int32_t>(pose.frame & 15) - 1;
  if (spans.plain() && wire == 0 && !cel && !wabble && !hold_rows && !dots) {
    if (outline.narrow) return fill_plain_rows<true>(outline, left, right, spans.rows(), hi_res);
    return fill_plain_rows<false>(outline, left, right, spans.rows(), hi_res);
  }

  bool edge_row_state = false;  // wire mode 2: edges only while this holds
  bool first_row = true;
  int32_t previous_left = 0;
  for (int32_t y = outline.corners[outline.top].y; y < outline.bottom_y;) {
    const bool left_new = left.needs_edge();
    if (left_new && !left.advance(y)) break;
    const bool right_new = right.needs_edge();
    if (right_new && !right.advance(y)) break;
    int32_t xl = left.integer_x(), xr = right.integer_x();
    bool draw = true;
    if (xr < xl) {
      // Crossed edges: a reversed winding at high render scales, skipped like the console else.
      if (hi_res) {
        std::swap(xl, xr);
      } else {
        draw = false;
      }
    }
    const bool edges_only = !left_new && !right_new;
    const auto edge_pixels = [&] {
      spans.emit(xl, xl, y);
      if (xr != xl) spans.emit(xr, xr, y);
    };
    if (draw) {
      if (dots) {
        if (!first_row && !right_new) spans.emit(previous_left, previous_left, y);
      } else if (wire == 1) {
        edges_only ? edge_pixels() : spans.emit(xl, xr, y);
      } else if (wire == 2) {
        (edges_only && edge_row_state) ? edge_pixels() : spans.emit(xl, xr, y);
      } else if (cel) {
        spans.emit(xl + 1, xr - 1, y);
      } else if (wabble) {
        emit_wabbled(spans, xl, xr, y, pose.sine_offset, phase);
      } else {
        spans.emit(xl, xr, y);
      }
    }
    left.end_row(false);
    right.end_row(false);
    edge_row_state = left_new ? !right_new : (!right_new && edge_row_state);
    // Wobble holds the row while both edges run on.
    if (!hold_rows || left.rows() == 0 || right.rows() == 0) ++y;
    previous_left = xl;
    first_row = false;
  }
}

void fill_source_textured_polygon(Framebuffer& target, const std::vector<RasterVertex>& polygon,
                                  const assets::TextureImage& texture,
                                  std::array<uint32_t, 2> texture_scroll, uint8_t colour_base,
                                  bool hi_res, SurfaceBuffer* surfaces,
                                  const SurfaceSample& sample) {
  ScopedPixelLayer layer(target, PixelLayer::Textured);
  const Outline outline(target, polygon, true);
  if (outline.empty()) return;
  Tracer left(outline, +1), right(outline, -1);
  const bool record = target.recorder != nullptr && target.scale == 1;
  std::optional<uint32_t> texels_offset;  // stored on the first recorded span
  const uint32_t texture_width = uint32_t{texture.mask_x} + 1;

  for (int32_t y = outline.corners[outline.top].y; y < outline.bottom_y; ++y) {
    if (left.needs_edge() && !left.advance(y)) break;
    if (right.needs_edge() && !right.advance(y)) break;
    const int32_t xl = left.integer_x(), xr = right.integer_x();
    struct End {
      int32_t x, u, v;
    };
    End start{xl, left.u(), left.v()}, end{xr, right.next_u(), right.next_v()};
    if (hi_res && xr < xl) {
      start = {xr, right.u(), right.v()};
      end = {xl, left.next_u(), left.next_v()};
    }
    if (end.x >= start.x) {
      const int32_t length = end.x - start.x;
      const int16_t r = length == 0   ? 0
                        : length == 1 ? 0x7FFF
                                      : static_cast<int16_t>(0x8000 / length);
      const int16_t du =
          multiply_q15(subtract16(static_cast<int16_t>(end.u), static_cast<int16_t>(start.u)), r);
      const int16_t dv =
          multiply_q15(subtract16(static_cast<int16_t>(end.v), static_cast<int16_t>(start.v)), r);
      if (record) {
        if (!texels_offset) texels_offset = target.recorder->store_texels(texture.pixels);
        RasterCommand command;
        command.left = start.x;
        command.top = y;
        command.right = end.x + 1;
        command.bottom = y + 1;
        command.tag = static_cast<uint32_t>(PixelLayer::Textured);
        command.texture_offset = *texels_offset;
        command.u_mask = texture.mask_x;
        command.v_mask = texture.mask_y;
        command.colour_base = colour_base;
        command.u = start.u;
        command.v = start.v;
        command.du = du;
        command.dv = dv;
        command.surface = sample.attributes;
        command.has_surface = surfaces != nullptr ? kWritesSurface : 0;
        command.textured = static_cast<uint32_t>(RasterKind::kAffine);
        command.scroll_x = texture_scroll[0];
        command.scroll_y = texture_scroll[1];
        target.recorder->add(command);
      } else {
        auto u = static_cast<int16_t>(start.u), v = static_cast<int16_t>(start.v);
        // Texels are gathered a piece of the span at a time and written as masked rows.
        std::array<uint8_t, kTexelPiece> indices{}, texels{};
        size_t count = 0;
        for (int32_t x = start.x; x <= end.x; ++x) {
          const uint32_t column =
              ((static_cast<uint16_t>(u) >> 8) + texture_scroll[0]) & texture.mask_x;
          const uint32_t row =
              ((static_cast<uint16_t>(v) >> 8) + texture_scroll[1]) & texture.mask_y;
          const size_t at = size_t{row} * texture_width + column;
          // A texture shorter than its masks say is read only where it has texels.
          const uint8_t texel = at < texture.pixels.size() ? texture.pixels[at] : 0;
          const auto index = static_cast<uint8_t>(texel + colour_base);
          texels[count] = texel;
          indices[count] = index;
          if (texel != 0) SolidSpans::write_surface(target, surfaces, sample, x, y, index);
          if (++count == kTexelPiece || x == end.x) {
            const int32_t piece_x = x + 1 - static_cast<int32_t>(count);
            target.set_masked_row(piece_x, y, std::span(indices).first(count),
                                  std::span(texels).first(count));
            count = 0;
          }
          u = add16(u, du);
          v = add16(v, dv);
        }
      }
    }
    left.end_row(true);
    right.end_row(true);
  }
}

}  // namespace zorvane::render
