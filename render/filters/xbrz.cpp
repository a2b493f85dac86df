#include "render/filters/xbrz.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/filters/argb.h"

namespace zorvane::render::xbrz {

namespace {

enum class Blend : uint8_t { kNone, kNormal, kDominant };

// How the corner of a pixel is cut: a small rounded corner, a 45-degree edge, a shallow or a
// steep edge continuing into the neighbour, or both of those.
enum Shape : uint8_t { kCorner, kDiagonal, kShallow, kSteep, kShallowAndSteep, kShapeCount };

// BT.2020 luma weights; the chroma terms are scaled so that each spans the range of luma.
constexpr double kRed = 0.2627;
constexpr double kBlue = 0.0593;
constexpr double kGreen = 1 - kRed - kBlue;

// Distances are kept as integers of 1/1024 so that sums are exact whatever their order: the
// mirror image of a picture must make every decision in mirror image.
constexpr double kDistanceUnit = 1024.0;

class Metric {
 public:
  explicit Metric(const ScalerCfg& cfg)
      : luma_weight_(cfg.luminance_weight),
        equal_(static_cast<int64_t>(std::llround(cfg.equal_color_tolerance * kDistanceUnit))) {}

  int64_t distance(uint32_t p, uint32_t q) const {
    if (p == q) return 0;
    const double dr = double(argb_red(p)) - argb_red(q);
    const double dg = double(argb_green(p)) - argb_green(q);
    const double db = double(argb_blue(p)) - argb_blue(q);
    const double y = kRed * dr + kGreen * dg + kBlue * db;
    const double cb = 0.5 * (db - y) / (1 - kBlue);
    const double cr = 0.5 * (dr - y) / (1 - kRed);
    const double colour = std::sqrt(luma_weight_ * luma_weight_ * y * y + cb * cb + cr * cr);
    // Alpha-aware: colour counts as far as both pixels show it; a change of coverage counts fully.
    const double pa = argb_alpha(p) / 255.0, qa = argb_alpha(q) / 255.0;
    const double d = std::min(pa, qa) * colour + 255.0 * std::abs(pa - qa);
    return static_cast<int64_t>(std::llround(d * kDistanceUnit));
  }
  bool equal(uint32_t p, uint32_t q) const { return distance(p, q) < equal_; }

 private:
  double luma_weight_;
  int64_t equal_;
};

// The decisions of one 2 x 2 block f g / j k: the blend of f's bottom-right corner, g's
// bottom-left, j's top-right and k's top-left.
struct BlockBlend {
  Blend f = Blend::kNone, g = Blend::kNone, j = Blend::kNone, k = Blend::kNone;
};

class Image {
 public:
  Image(std::span<const uint32_t> pixels, uint32_t width, uint32_t height)
      : pixels_(pixels), width_(width), height_(height) {}
  uint32_t at(int64_t x, int64_t y) const {
    x = std::clamp<int64_t>(x, 0, int64_t{width_} - 1);
    y = std::clamp<int64_t>(y, 0, int64_t{height_} - 1);
    return pixels_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
  }

 private:
  std::span<const uint32_t> pixels_;
  uint32_t width_, height_;
};

// The block whose top-left pixel is (x, y), read through the 4 x 4 kernel around it:
//   a b c d
//   e f g h
//   i j k l
//   m n o p
BlockBlend decide_block(const Image& image, const Metric& metric, const ScalerCfg& cfg, int64_t x,
                        int64_t y) {
  const auto px = [&](int dx, int dy) { return image.at(x + dx, y + dy); };
  const uint32_t b = px(0, -1), c = px(1, -1);
  const uint32_t e = px(-1, 0), f = px(0, 0), g = px(1, 0), h = px(2, 0);
  const uint32_t i = px(-1, 1), j = px(0, 1), k = px(1, 1), l = px(2, 1);
  const uint32_t n = px(0, 2), o = px(1, 2);
  BlockBlend result;
  // Two flat colour bands meeting straight: no diagonal edge.
  if ((f == g && j == k) || (f == j && g == k)) return result;
  const auto d = [&](uint32_t p, uint32_t q) { return metric.distance(p, q); };
  // The gradient across each diagonal, dominated by the diagonal's own pair.
  const int64_t along_jg = d(i, f) + d(f, c) + d(n, k) + d(k, h) + 4 * d(j, g);
  const int64_t along_fk = d(e, j) + d(j, o) + d(b, g) + d(g, l) + 4 * d(f, k);
  const auto strength = [&](int64_t weak, int64_t strong) {
    return cfg.dominant_direction_threshold * double(weak) < double(strong) ? Blend::kDominant
                                                                            : Blend::kNormal;
  };
  if (along_jg < along_fk) {
    // j and g are alike: the edge runs along them and cuts f's and k's facing corners.
    const Blend blend = strength(along_jg, along_fk);
    if (f != g && f != j) result.f = blend;
    if (k != j && k != g) result.k = blend;
  } else if (along_fk < along_jg) {
    const Blend blend = strength(along_fk, along_jg);
    if (j != f && j != k) result.j = blend;
    if (g != f && g != k) result.g = blend;
  }
  return result;
}

// Coverage of each sub-pixel of a factor x factor block by each shape at its bottom-right
// corner, measured on an 8 x 8 grid of sample points per sub-pixel. In units where the pixel is
// T = 2 x factor x 8 wide, a sample sits at odd coordinates (U, V); the shapes' edges:
//   corner    u + v > 5/3          diagonal  u + v > 3/2
//   shallow   v > 1 - u/2          steep     u > 1 - v/2
class Coverage {
 public:
  explicit Coverage(uint32_t factor) : factor_(factor) {
    constexpr int64_t kSamples = 8;
    const int64_t t = 2 * int64_t{factor} * kSamples;
    for (uint32_t j = 0; j < factor; ++j) {
      for (uint32_t i = 0; i < factor; ++i) {
        std::array<int, kShapeCount> hits{};
        for (int64_t sv = 0; sv < kSamples; ++sv) {
          for (int64_t su = 0; su < kSamples; ++su) {
            const int64_t u = 2 * (i * kSamples + su) + 1, v = 2 * (j * kSamples + sv) + 1;
            const bool shallow = 2 * v + u > 2 * t, steep = 2 * u + v > 2 * t;
            hits[kCorner] += 3 * (u + v) > 5 * t;
            hits[kDiagonal] += 2 * (u + v) > 3 * t;
            hits[kShallow] += shallow;
            hits[kSteep] += steep;
            hits[kShallowAndSteep] += shallow || steep;
          }
        }
        for (int s = 0; s < kShapeCount; ++s) {
          weights_[s][j * factor + i] = hits[s] / double(kSamples * kSamples);
        }
      }
    }
  }
  // Sub-pixel (i, j) counted from the corner's own pixel's top-left, the corner at bottom-right.
  double weight(Shape shape, uint32_t i, uint32_t j) const {
    return weights_[shape][j * factor_ + i];
  }

 private:
  uint32_t factor_;
  std::array<std::array<double, kMaxFactor * kMaxFactor>, kShapeCount> weights_{};
};

// The four rotations that bring each corner of a pixel to its bottom-right: local offset
// (dx, dy) reads the picture at (x, y) + R(dx, dy).
struct Rotation {
  int xx, xy, yx, yy;  // R(dx, dy) = (xx dx + xy dy, yx dx + yy dy)
  std::array<int, 2> apply(int dx, int dy) const { return {xx * dx + xy * dy, yx * dx + yy * dy}; }
};
constexpr std::array<Rotation, 4> kRotations = {{
    {1, 0, 0, 1},    // bottom-right
    {0, -1, 1, 0},   // bottom-left
    {-1, 0, 0, -1},  // top-left
    {0, 1, -1, 0},   // top-right
}};

// One colour blended into a sub-pixel with a weight.
struct Contribution {
  uint32_t colour;
  double weight;
};

class PixelScaler {
 public:
  PixelScaler(const Image& image, const Metric& metric, const ScalerCfg& cfg, uint32_t factor)
      : image_(image), metric_(metric), cfg_(cfg), factor_(factor), coverage_(factor) {}

  // `corners` holds the blend of each corner, indexed by (dx + 1) / 2 + (dy + 1) (dx, dy = +-1).
  void scale(int64_t x, int64_t y, const std::array<Blend, 4>& corners, uint32_t* out,
             size_t stride) const {
    const uint32_t e = image_.at(x, y);
    std::array<Contribution, 8> parts;
    std::array<uint8_t, 4> part_count{};
    std::array<Shape, 4> shapes{};
    std::array<bool, 4> active{};
    for (size_t r = 0; r < kRotations.size(); ++r) {
      active[r] = corner_shape(x, y, kRotations[r], corners, shapes[r], parts, r, part_count);
    }
    const int n = static_cast<int>(factor_);
    if (active == std::array<bool, 4>{}) {
      for (int sy = 0; sy < n; ++sy) std::fill_n(out + size_t(sy) * stride, n, e);
      return;
    }
    for (int sy = 0; sy < n; ++sy) {
      for (int sx = 0; sx < n; ++sx) {
        std::array<Contribution, 8> mix;
        size_t count = 0;
        double total = 0;
        for (size_t r = 0; r < kRotations.size(); ++r) {
          if (!active[r]) continue;
          // The sub-pixel in the rotated frame, from centred odd coordinates.
          const Rotation& rot = kRotations[r];
          const int cx = 2 * sx + 1 - n, cy = 2 * sy + 1 - n;
          // The inverse of a rotation is its transpose.
          const int lx = rot.xx * cx + rot.yx * cy, ly = rot.xy * cx + rot.yy * cy;
          const double w = coverage_.weight(shapes[r], static_cast<uint32_t>((lx + n - 1) / 2),
                                            static_cast<uint32_t>((ly + n - 1) / 2));
          if (w == 0) continue;
          for (size_t p = 0; p < part_count[r]; ++p) {
            const Contribution& part = parts[2 * r + p];
            mix[count++] = {part.colour, w * part.weight};
            total += w * part.weight;
          }
        }
        out[size_t(sy) * stride + size_t(sx)] = combine(e, mix, count, total);
      }
    }
  }

 private:
  // Decides how the corner that `rot` brings to the bottom-right is cut, and with which colours
  // (one, or two at half weight when both neighbours are equally near). False when it is not.
  bool corner_shape(int64_t x, int64_t y, const Rotation& rot, const std::array<Blend, 4>& corners,
                    Shape& shape, std::array<Contribution, 8>& parts, size_t r,
                    std::array<uint8_t, 4>& part_count) const {
    const auto corner = [&](int dx, int dy) {
      const auto [ax, ay] = rot.apply(dx, dy);
      return corners[static_cast<size_t>((ax + 1) / 2 + (ay + 1))];
    };
    const Blend blend = corner(1, 1);
    if (blend == Blend::kNone) return false;
    const auto px = [&](int dx, int dy) {
      const auto [ax, ay] = rot.apply(dx, dy);
      return image_.at(x + ax, y + ay);
    };
    //   a b c
    //   d e f
    //   g h i
    const uint32_t b = px(0, -1), c = px(1, -1), d = px(-1, 0), e = px(0, 0), f = px(1, 0);
    const uint32_t g = px(-1, 1), h = px(0, 1), i = px(1, 1);
    const auto eq = [&](uint32_t p, uint32_t q) { return metric_.equal(p, q); };

    bool line = blend == Blend::kDominant;
    if (!line) {
      // A second cut corner next to this one: blend the corner only, unless the two edges
      // meet at a right angle; an L-shaped run of one colour around e keeps its corner too.
      const bool crowded = (corner(1, -1) != Blend::kNone && !eq(e, g)) ||
                           (corner(-1, 1) != Blend::kNone && !eq(e, c));
      const bool l_shape = !eq(e, i) && eq(g, h) && eq(h, i) && eq(i, f) && eq(f, c);
      line = !crowded && !l_shape;
    }
    if (line) {
      const int64_t fg = metric_.distance(f, g), hc = metric_.distance(h, c);
      const bool shallow =
          cfg_.steep_direction_threshold * double(fg) <= double(hc) && e != g && d != g;
      const bool steep =
          cfg_.steep_direction_threshold * double(hc) <= double(fg) && e != c && b != c;
      shape = shallow && steep ? kShallowAndSteep : shallow ? kShallow : steep ? kSteep : kDiagonal;
    } else {
      shape = kCorner;
    }

    // The colour of the far side: the nearer of the two edge neighbours.
    const int64_t to_f = metric_.distance(e, f), to_h = metric_.distance(e, h);
    if (to_f == to_h && f != h) {
      parts[2 * r] = {f, 0.5};
      parts[2 * r + 1] = {h, 0.5};
      part_count[r] = 2;
    } else {
      parts[2 * r] = {to_f < to_h ? f : h, 1.0};
      part_count[r] = 1;
    }
    return true;
  }

  // e under the blended colours, alpha-aware (colours weighted by their alpha). Overlapping cuts
  // share the sub-pixel in proportion, so the result does not depend on the order of corners.
  static uint32_t combine(uint32_t e, const std::array<Contribution, 8>& mix, size_t count,
                          double total) {
    if (count == 0) return e;
    const double scale = total > 1 ? 1 / total : 1;
    double alpha = (total > 1 ? 0 : 1 - total) * argb_alpha(e);
    double red = alpha * argb_red(e), green = alpha * argb_green(e), blue = alpha * argb_blue(e);
    for (size_t k = 0; k < count; ++k) {
      const double w = mix[k].weight * scale * argb_alpha(mix[k].colour);
      alpha += w;
      red += w * argb_red(mix[k].colour);
      green += w * argb_green(mix[k].colour);
      blue += w * argb_blue(mix[k].colour);
    }
    if (alpha <= 0) return 0;
    const auto channel = [&](double sum) {
      return static_cast<uint32_t>(std::clamp(std::floor(sum / alpha + 0.5), 0.0, 255.0));
    };
    const auto a = static_cast<uint32_t>(std::clamp(std::floor(alpha + 0.5), 0.0, 255.0));
    return argb(a, channel(red), channel(green), channel(blue));
  }

  const Image& image_;
  const Metric& metric_;
  const ScalerCfg& cfg_;
  uint32_t factor_;
  Coverage coverage_;
};

}  // namespace

void scale(uint32_t factor, std::span<const uint32_t> source, std::span<uint32_t> target,
           uint32_t width, uint32_t height, ColorFormat format, const ScalerCfg& cfg,
           uint32_t first_row, uint32_t end_row) {
  const uint64_t pixels = uint64_t{width} * height;
  if (factor < kMinFactor || factor > kMaxFactor || format != ColorFormat::kArgb || pixels == 0 ||
      source.size() < pixels || target.size() / (uint64_t{factor} * factor) < pixels) {
    return;
  }
  end_row = std::min(end_row, height);
  if (first_row >= end_row) return;

  const Image image(source, width, height);
  const Metric metric(cfg);
  // The blocks touching these rows: top-left corners at rows first - 1 .. end - 1 and columns
  // -1 .. width - 1.
  const size_t block_columns = size_t{width} + 1;
  const int64_t block_top = int64_t{first_row} - 1;
  std::vector<BlockBlend> blocks(size_t{end_row - first_row + 1} * block_columns);
  for (int64_t by = block_top; by < int64_t{end_row}; ++by) {
    for (int64_t bx = -1; bx < int64_t{width}; ++bx) {
      blocks[static_cast<size_t>(by - block_top) * block_columns + static_cast<size_t>(bx + 1)] =
          decide_block(image, metric, cfg, bx, by);
    }
  }
  const auto block = [&](int64_t bx, int64_t by) -> const BlockBlend& {
    return blocks[static_cast<size_t>(by - block_top) * block_columns +
                  static_cast<size_t>(bx + 1)];
  };

  const PixelScaler scaler(image, metric, cfg, factor);
  const size_t stride = size_t{width} * factor;
  for (int64_t y = first_row; y < int64_t{end_row}; ++y) {
    for (int64_t x = 0; x < int64_t{width}; ++x) {
      // Indexed by (dx + 1) / 2 + (dy + 1): top-left, top-right, bottom-left, bottom-right.
      const std::array<Blend, 4> corners = {block(x - 1, y - 1).k, block(x, y - 1).j,
                                            block(x - 1, y).g, block(x, y).f};
      uint32_t* out =
          &target[static_cast<size_t>(y) * factor * stride + static_cast<size_t>(x) * factor];
      scaler.scale(x, y, corners, out, stride);
    }
  }
}

}  // namespace zorvane::render::xbrz
