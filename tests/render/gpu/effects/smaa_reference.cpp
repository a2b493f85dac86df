#include "tests/render/gpu/effects/smaa_reference.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/gpu/effects/smaa_tables.h"

namespace zorvane::render::test {

namespace {

using Texel = std::array<float, 4>;

// A texture as a sampler reads it: texel fetches clamped to the edge, and bilinear samples at
// normalised coordinates, optionally moved by whole texels.
class ReferenceTexture {
 public:
  ReferenceTexture(uint32_t width, uint32_t height) : width_(width), height_(height) {
    texels_.resize(size_t{width} * height);
  }

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  Texel& at(uint32_t x, uint32_t y) { return texels_[size_t{y} * width_ + x]; }

  Texel fetch(int64_t x, int64_t y) const {
    x = std::clamp<int64_t>(x, 0, int64_t{width_} - 1);
    y = std::clamp<int64_t>(y, 0, int64_t{height_} - 1);
    return texels_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
  }

  Texel sample(float u, float v, int dx = 0, int dy = 0) const {
    const float x = u * static_cast<float>(width_) - 0.5f + static_cast<float>(dx);
    const float y = v * static_cast<float>(height_) - 0.5f + static_cast<float>(dy);
    const float x0 = std::floor(x);
    const float y0 = std::floor(y);
    // The software device weighs with 8 fractional bits (so a sample at a texel centre reads that
    // texel alone) and filters 8-bit textures into 8-bit results.
    const float fx = std::nearbyint((x - x0) * 256.0f) / 256.0f;
    const float fy = std::nearbyint((y - y0) * 256.0f) / 256.0f;
    const auto ix = static_cast<int64_t>(x0);
    const auto iy = static_cast<int64_t>(y0);
    const Texel a = fetch(ix, iy), b = fetch(ix + 1, iy);
    const Texel c = fetch(ix, iy + 1), d = fetch(ix + 1, iy + 1);
    Texel out{};
    for (size_t k = 0; k < 4; ++k) {
      const float top = a[k] + (b[k] - a[k]) * fx;
      const float bottom = c[k] + (d[k] - c[k]) * fx;
      out[k] = std::nearbyint((top + (bottom - top) * fy) * 255.0f) / 255.0f;
    }
    return out;
  }

 private:
  uint32_t width_;
  uint32_t height_;
  std::vector<Texel> texels_;
};

float unorm(uint8_t byte) {
  return static_cast<float>(byte) / 255.0f;
}

// Kept in an 8-bit texture channel.
float stored(float value) {
  return std::nearbyint(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

bool is_protected(uint8_t tag) {
  return tag == 1 || tag == 2 || tag == 4;
}

const ReferenceTexture& area_texture() {
  static const ReferenceTexture texture = [] {
    ReferenceTexture t(smaa_tables::kAreaWidth, smaa_tables::kAreaHeight);
    const auto bytes = smaa_tables::area();
    for (uint32_t y = 0; y < t.height(); ++y) {
      for (uint32_t x = 0; x < t.width(); ++x) {
        const size_t k = (size_t{y} * t.width() + x) * 2;
        t.at(x, y) = {unorm(bytes[k]), unorm(bytes[k + 1]), 0, 1};
      }
    }
    return t;
  }();
  return texture;
}

const ReferenceTexture& search_texture() {
  static const ReferenceTexture texture = [] {
    ReferenceTexture t(smaa_tables::kSearchWidth, smaa_tables::kSearchHeight);
    const auto bytes = smaa_tables::search();
    for (uint32_t y = 0; y < t.height(); ++y) {
      for (uint32_t x = 0; x < t.width(); ++x)
        t.at(x, y) = {unorm(bytes[y * t.width() + x]), 0, 0, 1};
    }
    return t;
  }();
  return texture;
}

// The preset of a quality: the low, medium and high presets of the technique.
struct Preset {
  float threshold;
  float search_steps;
  bool diagonal;  // 8 diagonal steps
  bool corners;   // 25 % corner rounding
};

Preset preset(uint32_t quality) {
  if (quality == 1) return {0.15f, 4, false, false};
  if (quality == 2) return {0.1f, 8, false, false};
  return {0.1f, 16, true, true};
}

constexpr float kDiagonalSteps = 8;
constexpr float kCornerRounding = 0.25f;
constexpr float kLocalContrast = 2.0f;

float round_even(float v) {
  return std::nearbyint(v);
}

// ---- Edge detection: the largest channel difference to the left and top neighbours, kept where
// it reaches the threshold and no neighbouring difference is more than twice as strong.
ReferenceTexture detect(const SmaaInput& in, const Preset& p) {
  ReferenceTexture colour(in.width, in.height);
  for (uint32_t y = 0; y < in.height; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      const size_t k = (size_t{y} * in.width + x) * 4;
      colour.at(x, y) = {unorm(in.rgba[k]), unorm(in.rgba[k + 1]), unorm(in.rgba[k + 2]),
                         unorm(in.rgba[k + 3])};
    }
  }
  const auto tag = [&](int64_t x, int64_t y) {
    return in.tags[static_cast<size_t>(y) * in.width + static_cast<size_t>(x)];
  };
  const auto difference = [](const Texel& a, const Texel& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
  };
  ReferenceTexture edges(in.width, in.height);
  for (uint32_t y = 0; y < in.height; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      edges.at(x, y) = {0, 0, 0, 0};
      if (is_protected(tag(x, y))) continue;
      const Texel c = colour.fetch(x, y);
      const Texel left = colour.fetch(int64_t{x} - 1, y);
      const Texel top = colour.fetch(x, int64_t{y} - 1);
      const float d_left = difference(c, left);
      const float d_top = difference(c, top);
      float edge_left = d_left >= p.threshold ? 1.0f : 0.0f;
      float edge_top = d_top >= p.threshold ? 1.0f : 0.0f;
      if (edge_left + edge_top == 0) continue;
      const float across_x = std::max({d_left, difference(c, colour.fetch(int64_t{x} + 1, y)),
                                       difference(left, colour.fetch(int64_t{x} - 2, y))});
      const float across_y = std::max({d_top, difference(c, colour.fetch(x, int64_t{y} + 1)),
                                       difference(top, colour.fetch(x, int64_t{y} - 2))});
      const float strongest = std::max(across_x, across_y);
      if (!(strongest <= kLocalContrast * d_left)) edge_left = 0;
      if (!(strongest <= kLocalContrast * d_top)) edge_top = 0;
      if (x == 0 || is_protected(tag(int64_t{x} - 1, y))) edge_left = 0;
      if (y == 0 || is_protected(tag(x, int64_t{y} - 1))) edge_top = 0;
      edges.at(x, y) = {edge_left, edge_top, 0, 0};
    }
  }
  return edges;
}

// ---- Blending weights.
class WeightSearch {
 public:
  WeightSearch(const ReferenceTexture& edges, const Preset& p) : edges_(edges), preset_(p) {
    px_ = 1.0f / static_cast<float>(edges.width());
    py_ = 1.0f / static_cast<float>(edges.height());
  }

  Texel weights(uint32_t x, uint32_t y) const {
    const float cx = static_cast<float>(x) + 0.5f;
    const float cy = static_cast<float>(y) + 0.5f;
    const float u = cx * px_;
    const float v = cy * py_;
    Texel w{0, 0, 0, 0};
    const Texel e = edges_.sample(u, v);
    bool vertical_too = e[0] > 0;
    if (e[1] > 0) {
      bool orthogonal = true;
      if (preset_.diagonal) {
        const std::array<float, 2> diagonal = diagonal_weights(u, v, e[0] > 0);
        w[0] = diagonal[0];
        w[1] = diagonal[1];
        orthogonal = diagonal[0] == -diagonal[1];
        if (!orthogonal) vertical_too = false;
      }
      if (orthogonal) horizontal(u, v, cx, w);
    }
    if (vertical_too) vertical(u, v, cy, w);
    return w;
  }

 private:
  float search_length(float ex, float ey, float offset) const {
    // The table stores 64 x 16 of the 66 x 33 possible fetch pairs, flipped vertically.
    const float sx = (66.0f * 0.5f - 1.0f) / 64.0f, sy = (-33.0f + 1.0f) / 16.0f;
    const float bx = (66.0f * offset + 0.5f) / 64.0f, by = (33.0f - 0.5f) / 16.0f;
    return search_texture().sample(sx * ex + bx, sy * ey + by)[0];
  }

  // Searches along an axis (0 across, 1 down) in `direction` (-1 or 1), two pixels per fetch,
  // fetching between pixels so that one fetch sees four edges, until the line ends, a crossing
  // edge cuts it or the limit is passed; returns the end's coordinate on that axis.
  float search_end(float u, float v, float limit, int axis, float direction) const {
    const size_t along = axis == 0 ? 1 : 0;  // the channel of the edges the line runs along
    const size_t crossing = 1 - along;
    std::array<float, 2> e{};
    e[along] = 1;
    float& position = axis == 0 ? u : v;
    const float step = axis == 0 ? px_ : py_;
    while ((direction < 0 ? position > limit : position < limit) && e[along] > 0.8281f &&
           e[crossing] == 0) {
      const Texel fetched = edges_.sample(u, v);
      e = {fetched[0], fetched[1]};
      position += 2 * direction * step;
    }
    const float length = search_length(e[crossing], e[along], direction < 0 ? 0.0f : 0.5f);
    return -direction * step * (3.25f - (255.0f / 127.0f) * length) + position;
  }

  // The area table's pair for an orthogonal line: distances as square roots, crossing edges
  // rounded to the codes 0-4.
  static std::array<float, 2> area(float sqrt_d1, float sqrt_d2, float e1, float e2) {
    const float tx = (16.0f * round_even(4.0f * e1) + sqrt_d1 + 0.5f) / 160.0f;
    const float ty = (16.0f * round_even(4.0f * e2) + sqrt_d2 + 0.5f) / 560.0f;
    const Texel a = area_texture().sample(tx, ty);
    return {a[0], a[1]};
  }

  static std::array<float, 2> area_diagonal(float d1, float d2, float c1, float c2) {
    const float tx = (20.0f * c1 + d1 + 0.5f) / 160.0f + 0.5f;
    const float ty = (20.0f * c2 + d2 + 0.5f) / 560.0f;
    const Texel a = area_texture().sample(tx, ty);
    return {a[0], a[1]};
  }

  // Sharp corners are kept: where a crossing edge continues beyond a line end on the side the
  // weight blends from, the weight shrinks.
  static void round_corners(std::array<float, 2>& w, float d1, float d2,
                            const std::array<float, 4>& crossings) {
    const float left = d1 <= d2 ? 1.0f : 0.0f;
    const float right = d2 <= d1 ? 1.0f : 0.0f;
    const float share_left = (1 - kCornerRounding) * left / (left + right);
    const float share_right = (1 - kCornerRounding) * right / (left + right);
    const float factor_x = 1 - share_left * crossings[0] - share_right * crossings[1];
    const float factor_y = 1 - share_left * crossings[2] - share_right * crossings[3];
    w[0] *= std::clamp(factor_x, 0.0f, 1.0f);
    w[1] *= std::clamp(factor_y, 0.0f, 1.0f);
  }

  void horizontal(float u, float v, float cx, Texel& w) const {
    const float steps = 2 * preset_.search_steps;
    const float left =
        search_end(u - 0.25f * px_, v - 0.125f * py_, u - 0.25f * px_ - steps * px_, 0, -1);
    const float right =
        search_end(u + 1.25f * px_, v - 0.125f * py_, u + 1.25f * px_ + steps * px_, 0, 1);
    const float quarter_up = v - 0.25f * py_;
    const float e1 = edges_.sample(left, quarter_up)[0];
    const float e2 = edges_.sample(right, quarter_up, 1, 0)[0];
    const float d1 = std::abs(round_even(static_cast<float>(edges_.width()) * left - cx));
    const float d2 = std::abs(round_even(static_cast<float>(edges_.width()) * right - cx));
    std::array<float, 2> a = area(std::sqrt(d1), std::sqrt(d2), e1, e2);
    if (preset_.corners) {
      round_corners(a, d1, d2,
                    {edges_.sample(left, v, 0, 1)[0], edges_.sample(right, v, 1, 1)[0],
                     edges_.sample(left, v, 0, -2)[0], edges_.sample(right, v, 1, -2)[0]});
    }
    w[0] = a[0];
    w[1] = a[1];
  }

  void vertical(float u, float v, float cy, Texel& w) const {
    const float steps = 2 * preset_.search_steps;
    const float up =
        search_end(u - 0.125f * px_, v - 0.25f * py_, v - 0.25f * py_ - steps * py_, 1, -1);
    const float down =
        search_end(u - 0.125f * px_, v + 1.25f * py_, v + 1.25f * py_ + steps * py_, 1, 1);
    const float quarter_left = u - 0.25f * px_;
    const float e1 = edges_.sample(quarter_left, up)[1];
    const float e2 = edges_.sample(quarter_left, down, 0, 1)[1];
    const float d1 = std::abs(round_even(static_cast<float>(edges_.height()) * up - cy));
    const float d2 = std::abs(round_even(static_cast<float>(edges_.height()) * down - cy));
    std::array<float, 2> a = area(std::sqrt(d1), std::sqrt(d2), e1, e2);
    if (preset_.corners) {
      round_corners(a, d1, d2,
                    {edges_.sample(u, up, 1, 0)[1], edges_.sample(u, down, 1, 1)[1],
                     edges_.sample(u, up, -2, 0)[1], edges_.sample(u, down, -2, 1)[1]});
    }
    w[2] = a[0];
    w[3] = a[1];
  }

  // Unpacks a fetch a quarter pixel right of a centre: its first channel (left edges) shows the
  // right pixel's edge alone as 0.25 and with the own one as 1.0.
  static float right_edge_of(float fetched) {
    return round_even(fetched * std::abs(5.0f * fetched - 3.75f));
  }

  // Steps along a diagonal while every pixel has both edges; (steps, ended on such a pixel) and
  // the last fetch.
  std::array<float, 2> diagonal_run(float u, float v, float dx, float dy, bool second,
                                    std::array<float, 2>& last) const {
    float steps = -1, both = 1;
    if (second) u += 0.25f * px_;
    last = {0, 0};
    while (steps < kDiagonalSteps - 1 && both > 0.9f) {
      u += dx * px_;
      v += dy * py_;
      steps += 1;
      const Texel e = edges_.sample(u, v);
      last = second ? std::array<float, 2>{right_edge_of(e[0]), round_even(e[1])}
                    : std::array<float, 2>{e[0], e[1]};
      both = (last[0] + last[1]) * 0.5f;
    }
    return {steps, both};
  }

  std::array<float, 2> diagonal_weights(float u, float v, bool left_edge) const {
    std::array<float, 2> w{0, 0};
    std::array<float, 2> last;
    // The "/" diagonal: pixels with their left and top edges, down-left and up-right.
    std::array<float, 2> down_left{0, 0};
    if (left_edge) {
      down_left = diagonal_run(u, v, -1, 1, false, last);
      if (last[1] > 0.9f) down_left[0] += 1;
    }
    const std::array<float, 2> up_right = diagonal_run(u, v, 1, -1, false, last);
    if (down_left[0] + up_right[0] > 2) {
      const float d1 = down_left[0], d2 = up_right[0];
      // Crossing edges beyond both ends: the top edge left of the far-left pixel and that
      // pixel's left edge; the top edge right of the far-right pixel and the left edge above it.
      const float lx = u + (-d1 + 0.25f) * px_, ly = v + d1 * py_;
      const float rx = u + d2 * px_, ry = v + (-d2 - 0.25f) * py_;
      const Texel a = edges_.sample(lx, ly, -1, 0);
      const Texel b = edges_.sample(rx, ry, 1, 0);
      float c1 = 2 * round_even(a[1]) + right_edge_of(a[0]);
      float c2 = 2 * round_even(b[1]) + right_edge_of(b[0]);
      if (down_left[1] >= 0.9f) c1 = 0;  // the run ended before the line did
      if (up_right[1] >= 0.9f) c2 = 0;
      const std::array<float, 2> a_pair = area_diagonal(d1, d2, c1, c2);
      w[0] += a_pair[0];
      w[1] += a_pair[1];
    }
    // The "\\" diagonal: pixels with their top edge and the next one's left edge.
    const std::array<float, 2> up_left = diagonal_run(u, v, -1, -1, true, last);
    std::array<float, 2> down_right{0, 0};
    if (edges_.sample(u, v, 1, 0)[0] > 0) {
      down_right = diagonal_run(u, v, 1, 1, true, last);
      if (last[1] > 0.9f) down_right[0] += 1;
    }
    if (up_left[0] + down_right[0] > 2) {
      const float d1 = up_left[0], d2 = down_right[0];
      const float lx = u - d1 * px_, ly = v - d1 * py_;
      const float rx = u + d2 * px_, ry = v + d2 * py_;
      float c1 = 2 * edges_.sample(lx, ly, -1, 0)[1] + edges_.sample(lx, ly, 0, -1)[0];
      const Texel b = edges_.sample(rx, ry, 1, 0);
      float c2 = 2 * b[1] + b[0];
      if (up_left[1] >= 0.9f) c1 = 0;
      if (down_right[1] >= 0.9f) c2 = 0;
      const std::array<float, 2> a_pair = area_diagonal(d1, d2, c1, c2);
      w[0] += a_pair[1];  // this diagonal's pixel is the upper one of the table's pair
      w[1] += a_pair[0];
    }
    return w;
  }

  const ReferenceTexture& edges_;
  Preset preset_;
  float px_ = 0;
  float py_ = 0;
};

}  // namespace

std::vector<uint8_t> smaa_reference_edges(const SmaaInput& in) {
  const ReferenceTexture edges = detect(in, preset(in.quality));
  std::vector<uint8_t> out;
  out.reserve(size_t{in.width} * in.height * 2);
  for (uint32_t y = 0; y < in.height; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      const Texel e = edges.fetch(x, y);
      out.push_back(static_cast<uint8_t>(e[0]));
      out.push_back(static_cast<uint8_t>(e[1]));
    }
  }
  return out;
}

std::vector<uint8_t> smaa_reference(const SmaaInput& in) {
  const Preset p = preset(in.quality);
  const ReferenceTexture edges = detect(in, p);
  const WeightSearch search(edges, p);
  ReferenceTexture weights(in.width, in.height);
  ReferenceTexture colour(in.width, in.height);
  for (uint32_t y = 0; y < in.height; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      Texel w = search.weights(x, y);
      for (float& c : w) c = stored(c);
      weights.at(x, y) = w;
      const size_t k = (size_t{y} * in.width + x) * 4;
      colour.at(x, y) = {unorm(in.rgba[k]), unorm(in.rgba[k + 1]), unorm(in.rgba[k + 2]),
                         unorm(in.rgba[k + 3])};
    }
  }
  std::vector<uint8_t> out(in.rgba.begin(), in.rgba.end());
  const float px = 1.0f / static_cast<float>(in.width), py = 1.0f / static_cast<float>(in.height);
  for (uint32_t y = 0; y < in.height; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      if (is_protected(in.tags[size_t{y} * in.width + x])) continue;
      const float u = (static_cast<float>(x) + 0.5f) * px;
      const float v = (static_cast<float>(y) + 0.5f) * py;
      // The right neighbour's and the lower neighbour's weights towards this pixel, and its own
      // towards its upper and left neighbours.
      const float right = weights.sample(u + px, v)[3];
      const float below = weights.sample(u, v + py)[1];
      const Texel own = weights.sample(u, v);
      const float up = own[0], left = own[2];
      Texel blended = colour.sample(u, v);
      if (right + below + left + up >= 1e-5f) {
        const bool horizontal = std::max(right, left) > std::max(below, up);
        const float w1 = horizontal ? right : below;
        const float w2 = horizontal ? left : up;
        const float sum = w1 + w2;
        const Texel first =
            horizontal ? colour.sample(u + right * px, v) : colour.sample(u, v + below * py);
        const Texel second =
            horizontal ? colour.sample(u - left * px, v) : colour.sample(u, v - up * py);
        for (size_t c = 0; c < 3; ++c) blended[c] = w1 / sum * first[c] + w2 / sum * second[c];
      }
      const size_t k = (size_t{y} * in.width + x) * 4;
      for (size_t c = 0; c < 3; ++c)
        out[k + c] =
            static_cast<uint8_t>(std::nearbyint(std::clamp(blended[c], 0.0f, 1.0f) * 255.0f));
    }
  }
  return out;
}

}  // namespace zorvane::render::test
