#include "render/enhance/depth_occlusion.h"

#include <algorithm>

namespace zorvane::render::occlusion {
namespace {

// A pixel's terms both forms share: its depth, the focal lengths, the sample radius and its
// view position.
struct PixelTerms {
  float depth, fx, fy, radius, px, py;

  PixelTerms(const DepthEnhancements& settings, const EnhancementImage& image, uint32_t x,
             uint32_t y, const SurfaceSample& surface)
      : depth(surface.attributes[3]),
        fx(std::max(settings.focal_x, 1.0F)),
        fy(focal_y_of(settings)),
        radius(std::clamp(160 * fx / depth, 2 * static_cast<float>(image.scale),
                          24 * static_cast<float>(image.scale))),
        px((static_cast<float>(x) - settings.centre_x) * depth / fx),
        py((static_cast<float>(y) - settings.centre_y) * depth / fy) {}
};

}  // namespace

float plain_factor(const DepthEnhancements& settings, const OcclusionSpiral& spiral,
                   const EnhancementImage& image, const SurfaceDepths& depths, uint32_t x,
                   uint32_t y, const SurfaceSample& surface) {
  const unsigned level = settings.flags & 3;
  if (level == 0) return 1.0F;
  const PixelTerms t(settings, image, x, y, surface);
  const float depth = t.depth, fx = t.fx, fy = t.fy, radius = t.radius, px = t.px, py = t.py;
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

// plain_factor() with fewer divisions, the form the frame runs: each sample's offset from the
// centre over the focal length once a pixel, one reciprocal of max(r, 1) a sample in place of two
// divisions, the reach's reciprocal, and the terms summed lane by lane. Each term moves by a few
// float steps and stays continuous where a max() cuts it, so the factor keeps within a byte.
float fast_factor(const DepthEnhancements& settings, const OcclusionSpiral& spiral,
                  const SpiralStepPair& steps, const EnhancementImage& image,
                  const SurfaceDepths& depths, uint32_t x, uint32_t y,
                  const SurfaceSample& surface) {
  const unsigned level = settings.flags & 3;
  if (level == 0) return 1.0F;
  const PixelTerms t(settings, image, x, y, surface);
  const float depth = t.depth, fx = t.fx, fy = t.fy, radius = t.radius, px = t.px, py = t.py;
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
}  // namespace zorvane::render::occlusion
