/*
 * Works out on the CPU which pixels and samples of a raster one face covers, as bit planes: plane
 * 0 for whole pixels, then one plane for each sample. A walk starts at the face's top corner and
 * follows one edge forward and one backward through the corner list, in fixed point with 8
 * fraction bits. Each step turns the two positions into a span, and the face's flags choose
 * whether it is filled, reduced to its ends, stripped of them or replaced by a left band. Rasters
 * up to 224 wide use wrapping 16-bit positions; wider ones do not.
 */
#include "tests/render/gpu/geometry/span_mask_reference.h"

#include <algorithm>
#include <cmath>

#include "render/gpu/geometry/span_order.h"

namespace zorvane::render::testing {

namespace {

// Offsets of the samples from the pixel centre (x only matters for row coverage).
const std::vector<double>& sample_offsets_x(uint32_t samples) {
  static const std::vector<double> two = {0.25, -0.25};
  static const std::vector<double> four = {-0.125, 0.375, -0.375, 0.125};
  static const std::vector<double> eight = {0.0625,  -0.0625, 0.3125, -0.1875,
                                            -0.3125, -0.4375, 0.1875, 0.4375};
  return samples == 2 ? two : samples == 4 ? four : eight;
}

// Wraps to signed 16 bits: 200 << 8 = 51,200 becomes -14,336, which `column` reads unsigned as 200
// again.
int32_t low16(int64_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

class MaskWalk {
 public:
  MaskWalk(const SpanMaskFace& face, uint32_t width, uint32_t height, uint32_t samples)
      : face_(face),
        width_(width),
        height_(height),
        samples_(samples),
        words_(span::mask_stride(width) / 4),
        planes_(size_t{samples + 1} * height * words_, 0),
        narrow_(width <= 224) {}

  std::vector<uint32_t> run() {
    const auto& c = face_.corners;
    const int n = static_cast<int>(c.size());
    if (n < 3) return planes_;
    int top = 0;
    int32_t bottom = c[0][1];
    for (int i = 1; i < n; ++i) {
      if (c[i][1] < c[top][1]) top = i;
      bottom = std::max(bottom, c[i][1]);
    }
    const uint32_t flags = face_.flags;
    const uint32_t mode = (flags >> 1) & 255;
    const bool interior = (flags & span::kInteriorOnly) != 0;
    const bool band = (flags & span::kLeftEdgeBand) != 0;
    // Zero rows left makes the first pass restart both edges from the top corner.
    Edge forward{top, shifted(c[top][0]), 0, 0}, backward = forward;
    bool run = false, first = true;
    int64_t previous_l = 0;
    double previous_fl = 0;
    for (int32_t y = c[top][1]; y < bottom;) {
      const bool forward_new = forward.rows == 0;
      if (forward_new && !restart(forward, 1, y)) break;
      const bool backward_new = backward.rows == 0;
      if (backward_new && !restart(backward, -1, y)) break;
      int64_t l = column(forward.pos), r = column(backward.pos);
      double fl = exact(forward.pos), fr = exact(backward.pos);
      if (face_.winding_independent) {
        if (r < l) std::swap(l, r);
        if (fr < fl) std::swap(fl, fr);
      }
      if (r >= l && (band || (r >= 0 && l < int64_t{width_}))) {
        // A step on which an edge has just restarted is not reduced to its ends, even in modes 1
        // and 2.
        const bool endpoints = (mode == 1 || (mode == 2 && run)) && !forward_new && !backward_new;
        int64_t left = std::max<int64_t>(0, l), right = std::min<int64_t>(width_, r + 1);
        double lo = fl, hi = fr + 1;
        if (band) {
          // The band is one pixel at the left column of the step before, and empty on the first
          // step or when the backward edge restarts.
          left = previous_l;
          right = first || backward_new ? previous_l : previous_l + 1;
          lo = previous_fl;
          hi = previous_fl + 1;
        } else if (mode == 0 && interior) {
          // Leaves out both end pixels: l = 10 and r = 14 give 11 to 13.
          left = std::max<int64_t>(0, l + 1);
          right = std::min<int64_t>(width_, r);
          lo = fl + 1;
          hi = fr;
        }
        cover(y, left, right, endpoints && !band, l, r, lo, hi);
      }
      // Mode 2 draws ends only after the forward edge has restarted alone; a backward restart
      // clears this again.
      run = forward_new ? !backward_new : (!backward_new && run);
      step(forward);
      step(backward);
      previous_l = l;
      previous_fl = fl;
      first = false;
      // The row is held while both edges run on (the software fill's held rows).
      if (forward.rows == 0 || backward.rows == 0) ++y;
    }
    return planes_;
  }

 private:
  struct Edge {
    int index;
    int64_t pos;
    int64_t slope;
    int64_t rows;
  };

  int64_t shifted(int64_t a) const { return narrow_ ? low16(a << 8) : a << 8; }
  int64_t column(int64_t pos) const {
    return narrow_ ? static_cast<uint16_t>(pos & 0xFFFF) >> 8 : pos >> 8;
  }
  double exact(int64_t pos) const {
    return narrow_ ? static_cast<uint16_t>(pos & 0xFFFF) / 256.0 : static_cast<double>(pos) / 256;
  }

  bool restart(Edge& e, int direction, int32_t y) const {
    const auto& c = face_.corners;
    const int n = static_cast<int>(c.size());
    // Rounds the position to a column, an exact half going down: 10.5 gives 10.
    int64_t x = narrow_ ? static_cast<uint16_t>(low16(e.pos + 127)) >> 8 : (e.pos + 127) >> 8;
    for (int k = 0; k < n; ++k) {
      e.index = (e.index + direction + n) % n;
      const int64_t dy = c[e.index][1] - y;
      if (dy < 0) return false;
      if (dy == 0) {
        x = c[e.index][0];
        e.pos = shifted(x);
        continue;
      }
      // 32,768 would not fit in 16 signed bits, hence 32,767 for one row. With dx = 10 and dy = 4,
      // 10 x 8,192 >> 7 = 640, or 2.5 columns a step.
      const int64_t r = dy == 1 ? 32767 : 32768 / dy;
      e.slope = static_cast<int32_t>((c[e.index][0] - x) * r) >> 7;
      if (narrow_) e.slope = low16(e.slope);
      e.pos = shifted(x);
      e.rows = dy;
      return true;
    }
    return false;
  }

  void step(Edge& e) const {
    if (narrow_) {
      const int32_t next = low16(e.pos + e.slope);
      // A small step past the left edge snaps to 0; read unsigned, -1 would land in column 255.
      e.pos = next >= -2048 && next <= -1 ? 0 : next;
    } else {
      e.pos += e.slope;
    }
    --e.rows;
  }

  void set(uint32_t plane, int32_t y, int64_t first, int64_t end) {
    first = std::max<int64_t>(first, 0);
    end = std::min<int64_t>(end, width_);
    for (int64_t x = first; x < end; ++x) {
      planes_[(size_t{plane} * height_ + static_cast<size_t>(y)) * words_ + size_t(x) / 32] |=
          1u << (x % 32);
    }
  }

  // The sample at x + ox is covered when lo <= x + ox < hi, so rounding up gives the first x: lo =
  // 2.5 and ox = 0.75 give 2.
  void set_sample(uint32_t plane, int32_t y, double ox, double lo, double hi) {
    set(plane, y, static_cast<int64_t>(std::ceil(lo - ox)),
        static_cast<int64_t>(std::ceil(hi - ox)));
  }

  void cover(int32_t y, int64_t left, int64_t right, bool endpoints, int64_t l, int64_t r,
             double lo, double hi) {
    const int64_t cl = std::max<int64_t>(left, 0), cr = std::min<int64_t>(right, width_);
    if (cl < cr) {
      if (endpoints) {
        if (l >= cl && l < cr) set(0, y, l, l + 1);
        if (r >= cl && r < cr) set(0, y, r, r + 1);
      } else {
        set(0, y, cl, cr);
      }
    }
    if (samples_ == 0 || left >= right) return;
    const std::vector<double>& offsets = sample_offsets_x(samples_);
    for (uint32_t i = 0; i < samples_; ++i) {
      const double ox = 0.5 + offsets[i];
      if (endpoints) {
        // Each end is one pixel wide but cut at the span's other end, so a narrow span's samples
        // do not spill past it.
        set_sample(i + 1, y, ox, lo, std::min(hi, lo + 1));
        set_sample(i + 1, y, ox, std::max(lo, hi - 1), hi);
      } else {
        set_sample(i + 1, y, ox, lo, hi);
      }
    }
  }

  const SpanMaskFace& face_;
  uint32_t width_, height_, samples_;
  size_t words_;
  std::vector<uint32_t> planes_;
  bool narrow_;
};

}  // namespace

std::vector<uint32_t> span_mask_planes(const SpanMaskFace& face, uint32_t width, uint32_t height,
                                       uint32_t samples) {
  return MaskWalk(face, width, height, samples).run();
}

}  // namespace zorvane::render::testing
