/*
 * Blurs a frame by moving pixels along their motion at evenly spaced shutter times and averaging
 * the results. measure() turns the guides into velocities and roles, rows() calls expose() for
 * each sample time to add one exposure to total, and write() encodes the averages. measure() has
 * to finish before row work starts, and all row work before write(), because the workers share the
 * per-pixel arrays and are kept apart only by writing to their own rows.
 */
#include "render/motion/motion_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zorvane::render {
namespace {

constexpr double kMinMotion = 0.01;    // pixels; shorter motion does not move a pixel
constexpr double kMinDepthGap = 0.01;  // the least depth difference a splat may hide behind
constexpr double kMaxBlurInterval = 0.25;

using Linear = std::array<double, 3>;

// Averaging needs light intensity rather than encoded bytes: byte 128 becomes about 0.216, not
// 0.5. The table is built once, on the first call.
const std::array<double, 256>& srgb_to_linear() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> values{};
    for (size_t c = 0; c < values.size(); ++c) {
      const double x = static_cast<double>(c) / 255;
      values[c] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    }
    return values;
  }();
  return table;
}

uint8_t linear_to_srgb(double linear) {
  const double x = std::clamp(linear, 0.0, 1.0);
  const double encoded = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::clamp(std::round(encoded * 255), 0.0, 255.0));
}

// An interval of zero passes, since it leads to a plain copy rather than a failure. The finite
// tests also turn away infinity, which the lower bounds alone would let through.
bool settings_in_range(const MotionBlurSettings& s) {
  return std::isfinite(s.interval) && s.interval >= 0 && std::isfinite(s.shutter) &&
         s.shutter >= 0 && std::isfinite(s.radius) && s.radius >= 0 &&
         s.radius <= kMaxMotionBlurRadius && std::isfinite(s.depth_tolerance) &&
         s.depth_tolerance >= 0 && s.samples >= 1 && s.samples <= kMaxMotionBlurSamples;
}

bool positive_depth(float depth) {
  return std::isfinite(depth) && depth > 0;
}

constexpr uint8_t kReceives = 1;
constexpr uint8_t kSends = 2;

// Per-call state, one entry per pixel. Each row chunk writes only its own rows' entries, and
// reads every splat source that can reach them in source order, so the sums come out the same
// however the rows are split.
struct Reconstruction {
  uint32_t width;
  uint32_t height;
  std::span<const uint8_t> source;
  std::span<const MotionBlurGuide> guides;
  const MotionBlurSettings& settings;
  const std::array<double, 256>& linear = srgb_to_linear();
  uint32_t reach = 0;  // rows a splat can travel, with a margin for the bilinear footprint

  std::vector<std::array<double, 2>> velocity{};
  // Set by measure() for pixels with motion of their own and by expose() for those a moving splat
  // touches, even one hidden by depth; write() leaves the rest as they were.
  std::vector<uint8_t> moving{};
  // Per pixel: kReceives (blurrable and not transparent) and kSends (also a positive depth).
  std::vector<uint8_t> role{};
  std::vector<double> nearest{};
  std::vector<double> weight{};
  std::vector<Linear> sum{};
  std::vector<Linear> total{};

  size_t pixels() const { return size_t{width} * height; }
  Linear colour(size_t k) const {
    return {linear[source[4 * k]], linear[source[4 * k + 1]], linear[source[4 * k + 2]]};
  }

  // Fills velocity, moving and role; true when some pixel moves.
  bool measure() {
    velocity.assign(pixels(), {0, 0});
    moving.assign(pixels(), 0);
    role.assign(pixels(), 0);
    // Scales motion over the interval to motion over the shutter: a shutter half as long as the
    // interval turns 8 pixels into 4. The division relies on the caller having ruled out a zero
    // interval.
    const double ratio = settings.shutter / settings.interval;
    // Sample times run from -0.5 to 0.5, so a path of twice the radius moves a splat at most one
    // radius either way.
    const double longest = 2.0 * settings.radius;
    bool any = false;
    for (size_t k = 0; k < pixels(); ++k) {
      const MotionBlurGuide& guide = guides[k];
      if (!guide.blurrable || source[4 * k + 3] == 0) continue;
      role[k] = kReceives;
      // Without a usable depth a pixel can still be covered by others, but it cannot be ordered
      // against them, so it sends nothing.
      if (!positive_depth(guide.depth)) continue;
      role[k] |= kSends;
      // A pixel without motion keeps zero velocity but still sends: it lands on itself with weight
      // 1 and can hide farther splats.
      if (!guide.has_motion || !std::isfinite(guide.motion_x) || !std::isfinite(guide.motion_y)) {
        continue;
      }
      std::array<double, 2> v{guide.motion_x * ratio, guide.motion_y * ratio};
      const double length = std::hypot(v[0], v[1]);
      if (!std::isfinite(length) || length < kMinMotion) continue;
      if (length > longest) {
        v = {v[0] * longest / length, v[1] * longest / length};
      }
      velocity[k] = v;
      moving[k] = 1;
      any = true;
    }
    reach = static_cast<uint32_t>(std::ceil(settings.radius)) + 2;
    return any;
  }

  // Calls `splat(source k, target k, weight, moves)` for every splat source in source order
  // whose footprint at time `t` covers a target row in [first, end).
  template <typename Splat>
  void splat_rows(uint32_t first, uint32_t end, double t, const Splat& splat) const {
    const uint32_t from = first > reach ? first - reach : 0;
    const uint32_t to = std::min(height, end + reach);
    for (uint32_t y = from; y < to; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t k = size_t{y} * width + x;
        if ((role[k] & kSends) == 0) continue;
        const auto& v = velocity[k];
        // Read from velocity, not moving, because another worker may be writing moving for a
        // source row outside this chunk.
        const bool moves = v[0] != 0 || v[1] != 0;
        const double px = x + v[0] * t;
        const double py = y + v[1] * t;
        const double fx0 = std::floor(px);
        const double fy0 = std::floor(py);
        const double fx = px - fx0;
        const double fy = py - fy0;
        // The weights sum to 1: a splat at (10.25, 4) gives 0.75 to column 10 and 0.25 to column
        // 11, and its two corners of weight zero are skipped.
        const double corners[4][3] = {{fx0, fy0, (1 - fx) * (1 - fy)},
                                      {fx0 + 1, fy0, fx * (1 - fy)},
                                      {fx0, fy0 + 1, (1 - fx) * fy},
                                      {fx0 + 1, fy0 + 1, fx * fy}};
        for (const auto& [cx, cy, w] : corners) {
          // Bounds are tested on the doubles before the casts, and the row limits keep each write
          // inside this chunk.
          if (cx < 0 || cy < first || cx >= width || cy >= end || !(w > 0)) continue;
          const size_t to_k = static_cast<size_t>(cy) * width + static_cast<size_t>(cx);
          if ((role[to_k] & kReceives) != 0) splat(k, to_k, w, moves);
        }
      }
    }
  }

  void expose(uint32_t first, uint32_t end, double t) {
    const size_t begin_k = size_t{first} * width;
    const size_t end_k = size_t{end} * width;
    std::fill(nearest.begin() + begin_k, nearest.begin() + end_k,
              std::numeric_limits<double>::infinity());
    std::fill(weight.begin() + begin_k, weight.begin() + end_k, 0.0);
    std::fill(sum.begin() + begin_k, sum.begin() + end_k, Linear{});

    // Depths are gathered in a pass of their own because the next pass can only judge what is
    // hidden once nearest is final for the chunk.
    splat_rows(first, end, t, [this](size_t from, size_t to, double, bool moves) {
      if (moves) moving[to] = 1;
      nearest[to] = std::min(nearest[to], static_cast<double>(guides[from].depth));
    });
    const double tolerance = settings.depth_tolerance;
    splat_rows(first, end, t, [&](size_t from, size_t to, double w, bool moves) {
      if (moves) moving[to] = 1;
      const double depth = guides[from].depth;
      // With a tolerance of 0.05 and a nearest depth of 100, a splat at 104 is blended and one at
      // 106 is dropped.
      if (depth - nearest[to] > std::max(tolerance * nearest[to], kMinDepthGap)) return;
      const Linear c = colour(from);
      for (int i = 0; i < 3; ++i) sum[to][i] += w * c[i];
      weight[to] += w;
    });
    for (size_t k = begin_k; k < end_k; ++k) {
      // Splats weighing 0.6 in all leave 0.4 to the pixel's own colour; a weight of 1.8 is divided
      // out and covers it fully.
      const double cover = std::min(1.0, weight[k]);
      const Linear own = colour(k);
      for (int i = 0; i < 3; ++i) {
        const double splatted = weight[k] > 0 ? sum[k][i] / weight[k] : 0.0;
        total[k][i] += own[i] * (1 - cover) + splatted * cover;
      }
    }
  }

  void rows(uint32_t first, uint32_t end) {
    const uint32_t samples = settings.samples;
    for (uint32_t s = 0; s < samples; ++s) {
      // Five samples give -0.5, -0.25, 0, 0.25 and 0.5; the caller admits at least two, so the
      // divisor is not zero.
      expose(first, end, static_cast<double>(s) / (samples - 1) - 0.5);
    }
  }

  void write(std::vector<uint8_t>& image) const {
    for (size_t k = 0; k < pixels(); ++k) {
      // Skipping untouched pixels keeps their source bytes exact, without a round trip through
      // linear light.
      if (moving[k] == 0 || (role[k] & kReceives) == 0) continue;
      for (int i = 0; i < 3; ++i) image[4 * k + i] = linear_to_srgb(total[k][i] / settings.samples);
    }
  }
};

}  // namespace

bool reconstruct_motion_blur(uint32_t width, uint32_t height, std::span<const uint8_t> source,
                             std::span<const uint8_t> underlay,
                             std::span<const MotionBlurGuide> guides,
                             const MotionBlurSettings& settings, std::vector<uint8_t>& output,
                             RowWorkers* workers) {
  const size_t pixels = size_t{width} * height;
  if (width == 0 || height == 0 || source.size() != pixels * 4 ||
      underlay.size() != source.size() || guides.size() != pixels || !settings_in_range(settings)) {
    return false;
  }
  std::vector<uint8_t> image(source.begin(), source.end());
  const bool blurs = !settings.bypass && settings.interval > 0 &&
                     settings.interval <= kMaxBlurInterval && settings.shutter > 0 &&
                     settings.radius > 0 && settings.samples >= 2;
  Reconstruction pass{
      .width = width, .height = height, .source = source, .guides = guides, .settings = settings};
  if (blurs && pass.measure()) {
    pass.nearest.resize(pixels);
    pass.weight.resize(pixels);
    pass.sum.resize(pixels);
    pass.total.assign(pixels, Linear{});
    const auto rows = [&pass](uint32_t first, uint32_t end) { pass.rows(first, end); };
    if (workers != nullptr) {
      workers->parallel_rows(height, rows);
    } else {
      rows(0, height);
    }
    pass.write(image);
  }
  // Output is replaced only after the last read of source, so source may be a view of output's old
  // bytes.
  output = std::move(image);
  return true;
}

}  // namespace zorvane::render
