#include "render/enhance/depth_enhancements.h"

#include <cmath>

#include "render/enhance/depth_occlusion.h"

namespace zorvane::render {
namespace {

using occlusion::integer_position;
using occlusion::OcclusionSpiral;
using occlusion::SpiralStepPair;
using occlusion::SpiralSteps;
using occlusion::SurfaceDepths;

constexpr float kBlurThreshold = 0.25F;  // smaller blurs are not worth the taps
constexpr std::array<float, 5> kTapWeights{1, 4, 6, 4, 1};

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
      // A zero fraction weighs the far neighbours by +0 and the near ones by 1, which leaves
      // the near ones' blend as it is (every colour here is finite and not negative): the
      // centre column and row blend two pixels, their crossing takes one.
      if (column.zero && row.zero) {
        sample = mixed(row.near + column.near, row.hud);
      } else if (column.zero) {
        const Lanes a = mixed(row.near + column.near, row.hud),
                    c = mixed(row.far + column.near, row.hud);
        sample = _mm_add_ps(_mm_mul_ps(a, row.w0), _mm_mul_ps(c, row.w1));
      } else if (row.zero) {
        const Lanes a = mixed(row.near + column.near, row.hud),
                    b = mixed(row.near + column.far, row.hud);
        sample = _mm_add_ps(_mm_mul_ps(a, column.w0), _mm_mul_ps(b, column.w1));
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
  return occlusion::plain_factor(settings, OcclusionSpiral(settings.flags & 3), image,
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
        const float factor =
            occlusion::fast_factor(settings, spiral, steps, image, depths, x, y, *surface);
        const Lanes b = plane_focus_blur(settings, image, planes, x, y, *surface);
        // clamp(factor x b, 0, 1) per channel.
        Lanes c = _mm_mul_ps(splat(factor), b);
        c = _mm_andnot_ps(_mm_cmplt_ps(c, _mm_setzero_ps()), c);
        const Lanes high = _mm_cmplt_ps(splat(1), c);
        return to_rgb(_mm_or_ps(_mm_and_ps(high, splat(1)), _mm_andnot_ps(high, c)));
      });
}

}  // namespace zorvane::render
