#include "render/enhance/depth_enhancements.h"

#include <cmath>

namespace zorvane::render {
namespace {

// Successive ambient-occlusion samples turn by the golden angle.
constexpr float kGoldenCos = -0.7373689F;
constexpr float kGoldenSin = 0.6754903F;
constexpr float kOcclusionReach = 240;  // view units over which an occluder fades out
constexpr float kOcclusionBias = 0.08F;
constexpr float kOcclusionGain = 1.8F;
constexpr float kMaxOcclusion = 0.7F;
constexpr float kBlurThreshold = 0.25F;  // smaller blurs are not worth the taps
constexpr std::array<float, 5> kTapWeights{1, 4, 6, 4, 1};

float focal_y_of(const DepthEnhancements& s) {
  return std::max(s.focal_y > 0 ? s.focal_y : s.focal_x, 1.0F);
}

int64_t integer_position(float v) {
  return static_cast<int64_t>(std::floor(v));
}

// The ambient-occlusion samples of a level: each one's share of the radius and its direction,
// the same for every pixel, worked out once with the per-pixel formula's operations.
struct OcclusionSpiral {
  unsigned count = 0;
  std::array<float, 32> reach{};
  std::array<float, 32> dir_x{};
  std::array<float, 32> dir_y{};

  explicit OcclusionSpiral(unsigned level) : count(8 * level + 8) {
    float x = 1;
    float y = 0;
    for (unsigned i = 0; i < count && i < 32; ++i) {
      reach[i] = std::sqrt((static_cast<float>(i) + 0.5F) / count);
      dir_x[i] = x;
      dir_y[i] = y;
      const float turned_x = x * kGoldenCos - y * kGoldenSin;
      y = x * kGoldenSin + y * kGoldenCos;
      x = turned_x;
    }
  }
};

// The depths the samples read: the view depth of a pixel with a valid surface that is not HUD,
// else a negative value. From the surface buffer, or from a plane of them made once per pass
// (four bytes a pixel instead of a whole sample, for taps that stray far).
struct SurfaceDepths {
  const EnhancementImage& image;
  const SurfaceView& surfaces;
  const float* plane = nullptr;
  size_t plane_pitch = 0;

  float operator()(int64_t x, int64_t y) const {
    if (plane != nullptr) {
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) return -1;
      return plane[static_cast<size_t>(y) * plane_pitch + static_cast<size_t>(x)];
    }
    const SurfaceSample* other = surfaces.valid(image, x, y);
    if (other == nullptr || image.hud(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) {
      return -1;
    }
    return other->attributes[3];
  }

  // operator() at the whole positions below four sample positions, lane by lane. From the
  // plane, the frame test and the index stay in lanes: a position lies in the frame exactly
  // when its floor does (a NaN fails both), there its floor is its truncation, and the index
  // y x pitch + x is below 2^24, so exact in a float. Lanes off the frame read the plane's
  // first entry and take -1.
  Lanes four(Lanes sx, Lanes sy) const {
    if (plane == nullptr) {
      alignas(16) float at_x[4], at_y[4], found[4];
      _mm_store_ps(at_x, sx);
      _mm_store_ps(at_y, sy);
      for (int k = 0; k < 4; ++k)
        found[k] = (*this)(integer_position(at_x[k]), integer_position(at_y[k]));
      return _mm_load_ps(found);
    }
    const Lanes zero = _mm_setzero_ps();
    const Lanes inside =
        _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, zero),
                              _mm_cmplt_ps(sx, splat(static_cast<float>(image.width)))),
                   _mm_and_ps(_mm_cmpge_ps(sy, zero),
                              _mm_cmplt_ps(sy, splat(static_cast<float>(image.height)))));
    const Lanes fx = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_and_ps(inside, sx)));
    const Lanes fy = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_and_ps(inside, sy)));
    const Lanes index = _mm_add_ps(_mm_mul_ps(fy, splat(static_cast<float>(plane_pitch))), fx);
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvttps_epi32(index));
    const Lanes found = _mm_setr_ps(plane[at[0]], plane[at[1]], plane[at[2]], plane[at[3]]);
    return _mm_or_ps(_mm_and_ps(inside, found), _mm_andnot_ps(inside, splat(-1)));
  }
};

float occlusion(const DepthEnhancements& settings, const OcclusionSpiral& spiral,
                const EnhancementImage& image, const SurfaceDepths& depths, uint32_t x, uint32_t y,
                const SurfaceSample& surface) {
  const unsigned level = settings.flags & 3;
  if (level == 0) return 1.0F;
  const float s = static_cast<float>(image.scale);
  const float depth = surface.attributes[3];
  const float fx = std::max(settings.focal_x, 1.0F);
  const float fy = focal_y_of(settings);
  const float radius = std::clamp(160 * fx / depth, 2 * s, 24 * s);
  const float px = (static_cast<float>(x) - settings.centre_x) * depth / fx;
  const float py = (static_cast<float>(y) - settings.centre_y) * depth / fy;
  const unsigned count = spiral.count;  // 16, 24 or 32: whole groups of four lanes
  const Lanes centre_x = splat(settings.centre_x), centre_y = splat(settings.centre_y);
  const Lanes focal_x = splat(fx), focal_y = splat(fy), own_x = splat(px), own_y = splat(py);
  const Lanes own_depth = splat(depth), zero = _mm_setzero_ps(), one = splat(1);
  const Lanes nx = splat(surface.attributes[0]), ny = splat(surface.attributes[1]),
              nz = splat(surface.attributes[2]);
  float sum = 0;
  for (unsigned i = 0; i < count; i += 4) {
    const Lanes distance = _mm_mul_ps(_mm_loadu_ps(&spiral.reach[i]), splat(radius));
    const Lanes sx = _mm_add_ps(splat(static_cast<float>(x)),
                                _mm_mul_ps(_mm_loadu_ps(&spiral.dir_x[i]), distance));
    const Lanes sy = _mm_add_ps(splat(static_cast<float>(y)),
                                _mm_mul_ps(_mm_loadu_ps(&spiral.dir_y[i]), distance));
    const Lanes d = depths.four(sx, sy);
    const int valid = _mm_movemask_ps(_mm_cmpgt_ps(d, zero));
    if (valid == 0) continue;
    // The same formula as for one sample, four at a time.
    const Lanes dx =
        _mm_sub_ps(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(sx, centre_x), d), focal_x), own_x);
    const Lanes dy =
        _mm_sub_ps(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(sy, centre_y), d), focal_y), own_y);
    const Lanes dz = _mm_sub_ps(d, own_depth);
    const Lanes r = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
    const Lanes below_one = _mm_cmplt_ps(r, one);
    const Lanes at_least_one = _mm_or_ps(_mm_and_ps(below_one, one), _mm_andnot_ps(below_one, r));
    const Lanes facing = _mm_div_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, nx), _mm_mul_ps(dy, ny)), _mm_mul_ps(dz, nz)),
        at_least_one);
    // std::max(v, 0): v unless it is below zero.
    const Lanes fade = _mm_sub_ps(one, _mm_div_ps(r, splat(kOcclusionReach)));
    const Lanes lean = _mm_sub_ps(facing, splat(kOcclusionBias));
    const Lanes term = _mm_mul_ps(_mm_andnot_ps(_mm_cmplt_ps(fade, zero), fade),
                                  _mm_andnot_ps(_mm_cmplt_ps(lean, zero), lean));
    // In the samples' order, as one at a time; a sample that does not count adds +0, which
    // leaves the sum (never -0) as it is.
    alignas(16) float terms[4];
    _mm_store_ps(terms, _mm_and_ps(_mm_cmpgt_ps(d, zero), term));
    sum += terms[0];
    sum += terms[1];
    sum += terms[2];
    sum += terms[3];
  }
  const float occlusion = static_cast<float>(level) / 3 * (sum / count) * kOcclusionGain;
  return 1 - std::min(occlusion, kMaxOcclusion);
}

// The samples' offsets for one radius, worked out once a frame: each sample's offset from the
// pixel as the per-pixel form computes it, and, when the whole position below every sample is
// the pixel's own plus a fixed step (no offset lies so close below a whole number that adding
// a column or row below 4096 could round it up to it), the steps in the depth plane. A pixel far
// enough from the frame's edges then reads its samples at its own index plus these steps.
struct SpiralSteps {
  float radius = -1;
  bool usable = false;
  int32_t low_x = 0, high_x = 0, low_y = 0, high_y = 0;  // the whole offsets' range
  std::array<float, 32> offset_x{};
  std::array<float, 32> offset_y{};
  std::array<int64_t, 32> step{};

  SpiralSteps() = default;
  SpiralSteps(const OcclusionSpiral& spiral, float r, const EnhancementImage& image, size_t pitch)
      : radius(r), usable(image.width < 4096 && image.height < 4096) {
    for (unsigned i = 0; i < spiral.count; ++i) {
      const float distance = spiral.reach[i] * r;
      offset_x[i] = spiral.dir_x[i] * distance;
      offset_y[i] = spiral.dir_y[i] * distance;
      const float whole_x = std::floor(offset_x[i]), whole_y = std::floor(offset_y[i]);
      constexpr float kMargin = 1.0F / 1024;
      usable = usable && offset_x[i] - whole_x < 1 - kMargin && offset_y[i] - whole_y < 1 - kMargin;
      const auto ix = static_cast<int32_t>(whole_x), iy = static_cast<int32_t>(whole_y);
      low_x = std::min(low_x, ix);
      high_x = std::max(high_x, ix);
      low_y = std::min(low_y, iy);
      high_y = std::max(high_y, iy);
      step[i] = int64_t{iy} * static_cast<int64_t>(pitch) + ix;
    }
  }

  bool inside(const EnhancementImage& image, uint32_t x, uint32_t y) const {
    return usable && int64_t{x} + low_x >= 0 && int64_t{x} + high_x < int64_t{image.width} &&
           int64_t{y} + low_y >= 0 && int64_t{y} + high_y < int64_t{image.height};
  }
};

// The radii that the clamp of the sample radius gives most pixels: the largest (near surfaces)
// and the smallest (far ones).
struct SpiralStepPair {
  SpiralSteps near, far;
  const SpiralSteps* find(float radius) const {
    if (radius == near.radius) return &near;
    if (radius == far.radius) return &far;
    return nullptr;
  }
};

// occlusion() with fewer divisions, the form the frame runs: each sample's offset from the centre
// over the focal length once a pixel, one reciprocal of max(r, 1) a sample in place of two
// divisions, the reach's reciprocal, and the terms summed lane by lane. Each term moves by a few
// float steps and stays continuous where a max() cuts it, so the factor keeps within a byte.
float fast_occlusion(const DepthEnhancements& settings, const OcclusionSpiral& spiral,
                     const SpiralStepPair& steps, const EnhancementImage& image,
                     const SurfaceDepths& depths, uint32_t x, uint32_t y,
                     const SurfaceSample& surface) {
  const unsigned level = settings.flags & 3;
  if (level == 0) return 1.0F;
  const float s = static_cast<float>(image.scale);
  const float depth = surface.attributes[3];
  const float fx = std::max(settings.focal_x, 1.0F);
  const float fy = focal_y_of(settings);
  const float radius = std::clamp(160 * fx / depth, 2 * s, 24 * s);
  const float px = (static_cast<float>(x) - settings.centre_x) * depth / fx;
  const float py = (static_cast<float>(y) - settings.centre_y) * depth / fy;
  const unsigned count = spiral.count;  // 16, 24 or 32: whole groups of four lanes
  const Lanes centre_x = splat(settings.centre_x), centre_y = splat(settings.centre_y);
  const Lanes inverse_x = splat(1 / fx), inverse_y = splat(1 / fy);
  const Lanes own_x = splat(px), own_y = splat(py);
  const Lanes own_depth = splat(depth), zero = _mm_setzero_ps(), one = splat(1);
  const Lanes nx = splat(surface.attributes[0]), ny = splat(surface.attributes[1]),
              nz = splat(surface.attributes[2]);
  const Lanes reach = splat(1 / kOcclusionReach), bias = splat(kOcclusionBias);
  Lanes sum = zero;
  const SpiralSteps* fixed = steps.find(radius);
  if (fixed != nullptr && !fixed->inside(image, x, y)) fixed = nullptr;
  const float* own = depths.plane + size_t{y} * depths.plane_pitch + x;
  for (unsigned i = 0; i < count; i += 4) {
    Lanes sx, sy, d;
    if (fixed != nullptr) {
      sx = _mm_add_ps(splat(static_cast<float>(x)), _mm_loadu_ps(&fixed->offset_x[i]));
      sy = _mm_add_ps(splat(static_cast<float>(y)), _mm_loadu_ps(&fixed->offset_y[i]));
      const int64_t* step = &fixed->step[i];
      d = _mm_setr_ps(own[step[0]], own[step[1]], own[step[2]], own[step[3]]);
    } else {
      const Lanes distance = _mm_mul_ps(_mm_loadu_ps(&spiral.reach[i]), splat(radius));
      sx = _mm_add_ps(splat(static_cast<float>(x)),
                      _mm_mul_ps(_mm_loadu_ps(&spiral.dir_x[i]), distance));
      sy = _mm_add_ps(splat(static_cast<float>(y)),
                      _mm_mul_ps(_mm_loadu_ps(&spiral.dir_y[i]), distance));
      d = depths.four(sx, sy);
    }
    const Lanes counted = _mm_cmpgt_ps(d, zero);
    if (_mm_movemask_ps(counted) == 0) continue;
    const Lanes dx =
        _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(sx, centre_x), inverse_x), d), own_x);
    const Lanes dy =
        _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(sy, centre_y), inverse_y), d), own_y);
    const Lanes dz = _mm_sub_ps(d, own_depth);
    const Lanes r = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
    const Lanes near = _mm_div_ps(one, _mm_max_ps(r, one));
    const Lanes facing = _mm_mul_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, nx), _mm_mul_ps(dy, ny)), _mm_mul_ps(dz, nz)), near);
    const Lanes fade = _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(r, reach)), zero);
    const Lanes lean = _mm_max_ps(_mm_sub_ps(facing, bias), zero);
    sum = _mm_add_ps(sum, _mm_and_ps(counted, _mm_mul_ps(fade, lean)));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sum);
  const float total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  const float occlusion = static_cast<float>(level) / 3 * (total / count) * kOcclusionGain;
  return 1 - std::min(occlusion, kMaxOcclusion);
}

// A focus-blur tap position along one axis of `count` pixels: the whole position the depth test
// reads, and EnhancementImage::sample's clamped neighbours and fraction.
struct BlurAxis {
  float at = 0;
  int64_t whole = 0;
  uint32_t near = 0;
  uint32_t far = 0;
  float fraction = 0;

  BlurAxis() = default;
  BlurAxis(float t, uint32_t count) : at(t), whole(integer_position(t)) {
    const float clamped = std::clamp(t, 0.0F, static_cast<float>(count - 1));
    near = static_cast<uint32_t>(clamped);
    far = std::min(near + 1, count - 1);
    fraction = clamped - static_cast<float>(near);
  }
};

// EnhancementImage::sample over its float plane at a column's and a row's terms: the same
// operations.
Lanes blur_sample(const EnhancementImage& image, const BlurAxis& column, const BlurAxis& row,
                  Lanes current) {
  const auto mixed = [&](uint32_t x, uint32_t y) {
    const Lanes p = _mm_loadu_ps(image.plane_at(x, y));
    const Lanes is_hud =
        _mm_cmplt_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)), _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(is_hud, current), _mm_andnot_ps(is_hud, p));
  };
  const float fx = column.fraction;
  const float fy = row.fraction;
  if (fx == 0 && fy == 0) return mixed(column.near, row.near);
  const Lanes a = mixed(column.near, row.near), b = mixed(column.far, row.near),
              c = mixed(column.near, row.far), d = mixed(column.far, row.far);
  const Lanes wx0 = splat(1 - fx), wx1 = splat(fx), wy0 = splat(1 - fy), wy1 = splat(fy);
  return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, wx0), _mm_mul_ps(b, wx1)), wy0),
                    _mm_mul_ps(_mm_add_ps(_mm_mul_ps(c, wx0), _mm_mul_ps(d, wx1)), wy1));
}

// A blurred pixel's taps: they lie on five columns and five rows, whose positions and sampler
// terms are worked out once a pixel; a tap counts where its depth lies within `window` of the
// pixel's.
struct BlurTaps {
  float depth = 0;
  float window = 0;
  BlurAxis columns[5];
  BlurAxis rows[5];
};

// The focus blur's width at a depth: 0 with the level off; kBlurThreshold or less leaves the
// pixel in focus.
float blur_width(const DepthEnhancements& settings, float s, float depth) {
  const unsigned level = (settings.flags >> 2) & 3;
  if (level == 0) return 0;
  const float focus = std::max(settings.focus_distance, 32.0F);
  const float off_focus = std::max(std::abs(depth - focus) - 0.12F * focus, 0.0F);
  return static_cast<float>(level) / 3 * std::min(off_focus / std::max(depth, focus), 1.0F) * 3 * s;
}

float tap_window(float depth) {
  return std::max(0.1F * depth, 48.0F);
}

// False for a pixel in focus (its blur is kBlurThreshold or less, or the level is off).
bool blur_taps(const DepthEnhancements& settings, const EnhancementImage& image, uint32_t x,
               uint32_t y, const SurfaceSample& surface, BlurTaps& taps) {
  const float depth = surface.attributes[3];
  const float blur = blur_width(settings, static_cast<float>(image.scale), depth);
  if (!(blur > kBlurThreshold)) return false;
  taps.depth = depth;
  taps.window = tap_window(depth);
  for (int k = 0; k < 5; ++k) {
    const auto step = static_cast<float>(k - 2);
    taps.columns[k] = BlurAxis(static_cast<float>(x) + step * blur / 2, image.width);
    taps.rows[k] = BlurAxis(static_cast<float>(y) + step * blur / 2, image.height);
  }
  return true;
}

Lanes focus_blur(const DepthEnhancements& settings, const EnhancementImage& image,
                 const SurfaceDepths& depths, uint32_t x, uint32_t y,
                 const SurfaceSample& surface) {
  // The sampler at the pixel's own position weighs its neighbours by zero: the pixel itself.
  const Lanes current = image.pixel_lanes(x, y);
  BlurTaps taps;
  if (!blur_taps(settings, image, x, y, surface, taps)) return current;
  const float depth = taps.depth, window = taps.window;
  Lanes sum = _mm_setzero_ps();
  float total = 0;
  for (int j = 0; j < 5; ++j) {
    const BlurAxis& row = taps.rows[j];
    for (int i = 0; i < 5; ++i) {
      const BlurAxis& column = taps.columns[i];
      const float tap = depths(column.whole, row.whole);
      if (!(tap > 0) || std::abs(tap - depth) > window) continue;
      const float w = kTapWeights[i] * kTapWeights[j];
      const Lanes sample = image.plane != nullptr ? blur_sample(image, column, row, current)
                                                  : image.sample(column.at, row.at, current);
      sum = _mm_add_ps(sum, _mm_mul_ps(splat(w), sample));
      total += w;
    }
  }
  return _mm_div_ps(sum, splat(std::max(total, 1.0F)));
}

// One axis of the frame's focus-blur taps over the pass's planes: where the depth test reads
// (a column's index or a row's offset into the depth plane, and whether it lies in the frame),
// the colour plane's offsets of the sampler's two neighbours and their weights.
struct PlaneBlurAxis {
  bool inside = false;
  size_t depth_at = 0;
  size_t near = 0, far = 0;
  bool zero = false;  // the fraction is 0
  bool hud = false;   // rows: one of the two rows holds a HUD pixel
  Lanes w0, w1;

  PlaneBlurAxis() = default;
  PlaneBlurAxis(const BlurAxis& axis, uint32_t count, size_t depth_stride, size_t colour_stride)
      : inside(axis.whole >= 0 && axis.whole < int64_t{count}),
        depth_at(inside ? static_cast<size_t>(axis.whole) * depth_stride : 0),
        near(axis.near * colour_stride),
        far(axis.far * colour_stride),
        zero(axis.fraction == 0),
        w0(splat(1 - axis.fraction)),
        w1(splat(axis.fraction)) {}
};

// The five PlaneBlurAxis of a pixel's taps along one axis, from the pixel's whole position
// `centre` (of `count`) and the blur: BlurAxis's terms, the four outer taps in lanes. A tap
// lies in the frame exactly when its position does, where its floor is its truncation; the
// blur is finite here, and the clamp's operands are never -0.
// With `row_hud`, each axis also notes whether one of its two rows holds a HUD pixel.
void plane_blur_axes(uint32_t centre, uint32_t count, float blur, size_t depth_stride,
                     size_t colour_stride, const uint8_t* row_hud, PlaneBlurAxis (&axes)[5]) {
  const Lanes steps = _mm_setr_ps(-2, -1, 1, 2);
  const Lanes t = _mm_add_ps(splat(static_cast<float>(centre)),
                             _mm_div_ps(_mm_mul_ps(steps, splat(blur)), splat(2)));
  const Lanes zero = _mm_setzero_ps();
  const Lanes last = splat(static_cast<float>(count - 1));
  const Lanes inside =
      _mm_and_ps(_mm_cmpge_ps(t, zero), _mm_cmplt_ps(t, splat(static_cast<float>(count))));
  const Lanes clamped = _mm_min_ps(_mm_max_ps(t, zero), last);
  const __m128i near = _mm_cvttps_epi32(clamped);
  const __m128i last_index = _mm_set1_epi32(static_cast<int>(count - 1));
  const __m128i next = _mm_add_epi32(near, _mm_set1_epi32(1));
  const __m128i beyond = _mm_cmpgt_epi32(next, last_index);
  const __m128i far =
      _mm_or_si128(_mm_and_si128(beyond, last_index), _mm_andnot_si128(beyond, next));
  alignas(16) int32_t whole_at[4], near_at[4], far_at[4];
  alignas(16) float fraction[4], in[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(whole_at), _mm_cvttps_epi32(_mm_and_ps(inside, t)));
  _mm_store_si128(reinterpret_cast<__m128i*>(near_at), near);
  _mm_store_si128(reinterpret_cast<__m128i*>(far_at), far);
  _mm_store_ps(fraction, _mm_sub_ps(clamped, _mm_cvtepi32_ps(near)));
  _mm_store_ps(in, inside);
  constexpr int kOuter[4] = {0, 1, 3, 4};
  for (int lane = 0; lane < 4; ++lane) {
    PlaneBlurAxis& a = axes[kOuter[lane]];
    a.inside = _mm_movemask_ps(_mm_load_ps(in)) >> lane & 1;
    a.depth_at = a.inside ? static_cast<size_t>(whole_at[lane]) * depth_stride : 0;
    a.near = static_cast<size_t>(near_at[lane]) * colour_stride;
    a.far = static_cast<size_t>(far_at[lane]) * colour_stride;
    a.zero = fraction[lane] == 0;
    a.w0 = splat(1 - fraction[lane]);
    a.w1 = splat(fraction[lane]);
    a.hud = row_hud != nullptr && (row_hud[near_at[lane]] != 0 || row_hud[far_at[lane]] != 0);
  }
  PlaneBlurAxis& middle = axes[2];
  middle.inside = true;
  middle.depth_at = size_t{centre} * depth_stride;
  middle.near = size_t{centre} * colour_stride;
  middle.far = size_t{std::min(centre + 1, count - 1)} * colour_stride;
  middle.zero = true;
  middle.w0 = splat(1);
  middle.w1 = zero;
  middle.hud =
      row_hud != nullptr && (row_hud[centre] != 0 || row_hud[std::min(centre + 1, count - 1)] != 0);
}

// The per-frame planes the frame's pixels read besides the colour plane: each pixel's depth as
// SurfaceDepths gives it, and whether each row holds a HUD pixel.
struct DepthPlanes {
  std::vector<float> depth;
  size_t pitch = 0;
  std::vector<uint8_t> row_hud;
};

// focus_blur over the planes, the same operations: the tap columns' and rows' terms once a
// pixel, and the HUD test of the mixed pixels only on rows that hold one.
Lanes plane_focus_blur(const DepthEnhancements& settings, const EnhancementImage& image,
                       const DepthPlanes& planes, uint32_t x, uint32_t y,
                       const SurfaceSample& surface) {
  const Lanes current = image.pixel_lanes(x, y);
  const float depth = surface.attributes[3];
  const float blur = blur_width(settings, static_cast<float>(image.scale), depth);
  if (!(blur > kBlurThreshold)) return current;
  const float window = tap_window(depth);
  PlaneBlurAxis columns[5];
  PlaneBlurAxis rows[5];
  plane_blur_axes(x, image.width, blur, 1, 4, nullptr, columns);
  plane_blur_axes(y, image.height, blur, planes.pitch, image.plane_pitch, planes.row_hud.data(),
                  rows);
  const auto mixed = [&](size_t offset, bool hud) {
    const Lanes p = _mm_loadu_ps(image.plane + offset);
    if (!hud) return p;
    const Lanes is_hud =
        _mm_cmplt_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)), _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(is_hud, current), _mm_andnot_ps(is_hud, p));
  };
  Lanes sum = _mm_setzero_ps();
  float total = 0;
  for (int j = 0; j < 5; ++j) {
    const PlaneBlurAxis& row = rows[j];
    if (!row.inside) continue;  // the depth test finds no surface off the frame
    const float* depth_row = planes.depth.data() + row.depth_at;
    for (int i = 0; i < 5; ++i) {
      const PlaneBlurAxis& column = columns[i];
      if (!column.inside) continue;
      const float tap = depth_row[column.depth_at];
      if (!(tap > 0) || std::abs(tap - depth) > window) continue;
      const float w = kTapWeights[i] * kTapWeights[j];
      Lanes sample;
      if (column.zero && row.zero) {
        sample = mixed(row.near + column.near, row.hud);
      } else {
        const Lanes a = mixed(row.near + column.near, row.hud),
                    b = mixed(row.near + column.far, row.hud),
                    c = mixed(row.far + column.near, row.hud),
                    d = mixed(row.far + column.far, row.hud);
        sample = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, column.w0), _mm_mul_ps(b, column.w1)), row.w0),
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(c, column.w0), _mm_mul_ps(d, column.w1)), row.w1));
      }
      sum = _mm_add_ps(sum, _mm_mul_ps(splat(w), sample));
      total += w;
    }
  }
  return _mm_div_ps(sum, splat(std::max(total, 1.0F)));
}

}  // namespace

float depth_ambient(const DepthEnhancements& settings, const EnhancementImage& image,
                    const SurfaceView& surfaces, uint32_t x, uint32_t y,
                    const SurfaceSample& surface) {
  return occlusion(settings, OcclusionSpiral(settings.flags & 3), image,
                   SurfaceDepths{image, surfaces}, x, y, surface);
}

Rgb depth_channel(const DepthEnhancements& settings, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y,
                  const SurfaceSample& surface) {
  return to_rgb(focus_blur(settings, image, SurfaceDepths{image, surfaces}, x, y, surface));
}

void apply_depth_enhancements(const DepthEnhancements& settings, const Framebuffer& frame,
                              std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                              const SurfaceBuffer* surfaces, int32_t ox, int32_t oy,
                              RowWorkers* workers) {
  if (surfaces == nullptr || (settings.flags & 0xF) == 0 ||
      surfaces->dirty_x0 >= surfaces->dirty_x1 || surfaces->dirty_y0 >= surfaces->dirty_y1) {
    return;
  }
  const SurfaceView view{surfaces, ox, oy};
  const OcclusionSpiral spiral(settings.flags & 3);
  DepthPlanes planes;
  SpiralStepPair steps;
  run_enhancement(
      frame, rgba, scratch, workers,
      [&](const EnhancementImage& image, uint32_t first, uint32_t end) {
        // The planes' rows, made on the workers before any pixel reads them.
        const SurfaceDepths direct{image, view};
        for (uint32_t y = first; y < end; ++y) {
          float* row = planes.depth.data() + y * planes.pitch;
          for (uint32_t x = 0; x < image.width; ++x) row[x] = direct(x, y);
          const uint8_t* tags = image.tags + image.at(0, y);
          planes.row_hud[y] = std::find(tags, tags + image.width, kHudTag) != tags + image.width;
        }
      },
      [&](const EnhancementImage& image) {
        // A cache line longer than the picture, as the colour plane: the taps of one pixel lie
        // on dozens of rows, which at a power-of-two width would share a few cache sets.
        planes.pitch = size_t{image.width} + 16;
        planes.depth.resize(planes.pitch * image.height);
        planes.row_hud.resize(image.height);
        const float s = static_cast<float>(image.scale);
        steps.near = SpiralSteps(spiral, 24 * s, image, planes.pitch);
        steps.far = SpiralSteps(spiral, 2 * s, image, planes.pitch);
      },
      [&](const EnhancementImage& image, uint32_t x, uint32_t y) -> std::optional<Rgb> {
        // The depth plane already tells a non-HUD pixel without a valid surface.
        if (!(planes.depth[y * planes.pitch + x] > 0)) return std::nullopt;
        const SurfaceSample* surface = view.valid(image, x, y);
        if (surface == nullptr) return std::nullopt;
        const SurfaceDepths depths{image, view, planes.depth.data(), planes.pitch};
        const float factor = fast_occlusion(settings, spiral, steps, image, depths, x, y, *surface);
        const Lanes b = plane_focus_blur(settings, image, planes, x, y, *surface);
        // clamp(factor x b, 0, 1) per channel.
        Lanes c = _mm_mul_ps(splat(factor), b);
        c = _mm_andnot_ps(_mm_cmplt_ps(c, _mm_setzero_ps()), c);
        const Lanes high = _mm_cmplt_ps(splat(1), c);
        return to_rgb(_mm_or_ps(_mm_and_ps(high, splat(1)), _mm_andnot_ps(high, c)));
      });
}

}  // namespace zorvane::render
