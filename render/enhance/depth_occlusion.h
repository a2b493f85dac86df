// The ambient occlusion of the depth enhancements: the samples' spiral, the depths they read,
// the per-pixel form (the reference of the tests) and the form the frame runs.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "render/enhance/depth_enhancements.h"

namespace zorvane::render::occlusion {

inline float focal_y_of(const DepthEnhancements& s) {
  return std::max(s.focal_y > 0 ? s.focal_y : s.focal_x, 1.0F);
}

inline int64_t integer_position(float v) {
  return static_cast<int64_t>(std::floor(v));
}

// Successive samples turn by the golden angle.
constexpr float kGoldenCos = -0.7373689F;
constexpr float kGoldenSin = 0.6754903F;
constexpr float kOcclusionReach = 240;  // view units over which an occluder fades out
constexpr float kOcclusionBias = 0.08F;
constexpr float kOcclusionGain = 1.8F;
constexpr float kMaxOcclusion = 0.7F;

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

// The ambient-occlusion factor (1 = unoccluded) of a pixel with a valid surface, computed
// as the formula reads.
float plain_factor(const DepthEnhancements& settings, const OcclusionSpiral& spiral,
                   const EnhancementImage& image, const SurfaceDepths& depths, uint32_t x,
                   uint32_t y, const SurfaceSample& surface);

// plain_factor() with fewer divisions, the form the frame runs: each sample's offset from the
// centre over the focal length once a pixel, one reciprocal of max(r, 1) a sample in place of two
// divisions, the reach's reciprocal, and the terms summed lane by lane. Each term moves by a few
// float steps and stays continuous where a max() cuts it, so the factor keeps within a byte.
float fast_factor(const DepthEnhancements& settings, const OcclusionSpiral& spiral,
                  const SpiralStepPair& steps, const EnhancementImage& image,
                  const SurfaceDepths& depths, uint32_t x, uint32_t y,
                  const SurfaceSample& surface);

}  // namespace zorvane::render::occlusion
