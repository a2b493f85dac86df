// The four-pixel form of the whole-frame lens effects: four neighbouring pixels of a row go
// through each effect together, their positions and sample cells worked out in lanes (pixel k in
// lane k) and each pixel's colour blended and summed with the pixel form's operations in its
// order, so the bytes are those of write_lens_rows.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/enhance/global_lens_plan.h"
#include "render/enhance/global_lens_sampler.h"

namespace zorvane::render::lens {
namespace {

// The frame's terms the pixel form computes once, as it computes them.
struct QuadFrameTerms {
  float w, h, s;
  float haze_x, haze_y, s37, s29, t09, t12, tx, ty;
  float flare_weights[6];
  float flare_offsets[6];
  Lanes halation_gain, flare_gain, ghost_gain;

  QuadFrameTerms(const GlobalPlan& plan, const EnhancementImage& image, float time)
      : w(static_cast<float>(image.width)),
        h(static_cast<float>(image.height)),
        s(static_cast<float>(image.scale)),
        haze_x(2.5F * plan.haze * s),
        haze_y(0.8F * plan.haze * s),
        s37(37 * s),
        s29(29 * s),
        t09(0.9F * time),
        t12(1.2F * time),
        tx(0.65F * w),
        ty(0.12F * h),
        flare_weights{1.0F / 2, 1.0F / 3, 1.0F / 4, 1.0F / 5, 1.0F / 6, 1.0F / 7},
        flare_offsets{},
        halation_gain(_mm_mul_ps(splat(plan.halation), plan.halation_colour)),
        flare_gain(_mm_mul_ps(splat(plan.flare), plan.flare_colour)),
        ghost_gain(_mm_mul_ps(splat(plan.ghosts), plan.ghost_colour)) {
    for (int n = 1; n <= 6; ++n) flare_offsets[n - 1] = 1.5F * s * static_cast<float>(n * n);
  }
};

// Four pixels on their way through the effects: which are drawn (`live`, bit k for pixel k),
// their sample positions and colours, and the cell of each one's own position.
struct PixelQuad {
  unsigned live = 0;
  Lanes px, py, r2;
  Lanes current[4];
  Lanes c[4];
  LensQuadCells own;
};

// The cells of `count` sample positions of four pixels, position n's in cells[n]: worked out
// once, then each pixel runs through its samples in their order with its sums kept at hand.
template <size_t N>
struct QuadCellSet {
  LensQuadCells cells[N];
};

// The pixels whose cell has something within the reach of `reach_max` above `limit`.
unsigned quad_lit(const PixelQuad& q, const uint8_t* reach_max, uint8_t limit) {
  unsigned lit = 0;
  for (int k = 0; k < 4; ++k) {
    if (((q.live >> k) & 1) && reach_max[q.own.block[k]] > limit) lit |= 1U << k;
  }
  return lit;
}

// For each pixel k in `pixels`: sums[k] = the samples' sum in their order, sample n adding
// blend x 0.25 (a mean) or above(blend, threshold) x weights[n], thresholded samples skipped
// where their cell is dark.
template <bool thresholded, size_t N>
void quad_sums(const LensSampler& sampler, const QuadCellSet<N>& set, unsigned pixels,
               const PixelQuad& q, const float* weights, float threshold, uint8_t limit,
               Lanes (&sums)[4]) {
  for (int k = 0; k < 4; ++k) {
    if (((pixels >> k) & 1) == 0) continue;
    const Lanes current = q.current[k];
    Lanes sum = _mm_setzero_ps();
    for (size_t n = 0; n < N; ++n) {
      const LensQuadCells& cells = set.cells[n];
      if constexpr (!thresholded) {
        sum = add(sum, sampler.blend(cells, k, current), 0.25F);
        continue;
      }
      if (sampler.dark(cells, k, limit)) continue;
      sum = add(sum, above(sampler.blend(cells, k, current), threshold), weights[n]);
    }
    sums[k] = sum;
  }
}

// Every effect between the position and the vignette, in the pixel form's order.
void quad_effects(const GlobalPlan& plan, const QuadFrameTerms& t, const LensSampler& sampler,
                  const LensBlocks& blocks, PixelQuad& q) {
  const unsigned live = q.live;
  sampler.cells(q.px, q.py, q.own);
  // Every lane, drawn or not (a pixel past the strip or a HUD pixel lies on the frame all the
  // same, and is not stored): no branch for the common case.
  for (int k = 0; k < 4; ++k) q.c[k] = sampler.blend(q.own, k, q.current[k]);
  if (const float l = plan.sharpen; l > 0) {
    QuadCellSet<4> set;
    const Lanes step = splat(t.s);
    sampler.cells(_mm_add_ps(q.px, step), q.py, set.cells[0]);
    sampler.cells(_mm_sub_ps(q.px, step), q.py, set.cells[1]);
    sampler.cells(q.px, _mm_add_ps(q.py, step), set.cells[2]);
    sampler.cells(q.px, _mm_sub_ps(q.py, step), set.cells[3]);
    Lanes mean[4];
    quad_sums<false>(sampler, set, live, q, nullptr, 0, 0, mean);
    for (int k = 0; k < 4; ++k) {
      if ((live >> k) & 1) {
        q.c[k] = _mm_add_ps(q.c[k], _mm_mul_ps(splat(0.65F * l), _mm_sub_ps(q.c[k], mean[k])));
      }
    }
  }
  if (plan.halation > 0) {
    if (const unsigned lit = quad_lit(q, blocks.ring_max, kHalationLimit); lit != 0) {
      QuadCellSet<16> set;
      float weights[16];
      const float ring_weights[2] = {0.65F, 0.35F};
      size_t n = 0;
      for (int r = 0; r < 2; ++r) {
        for (const auto& [ox, oy] : plan.ring_offsets[r]) {
          sampler.cells(_mm_add_ps(q.px, splat(ox)), _mm_add_ps(q.py, splat(oy)), set.cells[n]);
          weights[n++] = ring_weights[r];
        }
      }
      Lanes rings[4];
      quad_sums<true>(sampler, set, lit, q, weights, 0.65F, kHalationLimit, rings);
      for (int k = 0; k < 4; ++k) {
        if ((lit >> k) & 1) {
          q.c[k] = _mm_add_ps(q.c[k], _mm_div_ps(_mm_mul_ps(t.halation_gain, rings[k]), splat(8)));
        }
      }
    }
  }
  if (const float l = plan.radial; l > 0) {
    const Lanes dx = _mm_sub_ps(q.px, splat(t.w / 2));
    const Lanes dy = _mm_sub_ps(q.py, splat(t.h / 2));
    QuadCellSet<4> set;
    for (int n = 1; n <= 4; ++n) {
      const Lanes f = splat(0.012F * static_cast<float>(n) * l);
      sampler.cells(_mm_sub_ps(q.px, _mm_mul_ps(f, dx)), _mm_sub_ps(q.py, _mm_mul_ps(f, dy)),
                    set.cells[n - 1]);
    }
    Lanes mean[4];
    quad_sums<false>(sampler, set, live, q, nullptr, 0, 0, mean);
    for (int k = 0; k < 4; ++k) {
      if ((live >> k) & 1) {
        q.c[k] = _mm_add_ps(_mm_mul_ps(q.c[k], splat(1 - 0.65F * l)),
                            _mm_mul_ps(splat(0.65F * l), mean[k]));
      }
    }
  }
  if (plan.flare > 0) {
    if (const unsigned lit = quad_lit(q, blocks.flare_max, kFlareLimit); lit != 0) {
      QuadCellSet<12> set;
      float weights[12];
      for (int n = 0; n < 6; ++n) {
        const Lanes offset = splat(t.flare_offsets[n]);
        sampler.cells(_mm_add_ps(q.px, offset), q.py, set.cells[2 * n]);
        sampler.cells(_mm_sub_ps(q.px, offset), q.py, set.cells[2 * n + 1]);
        weights[2 * n] = weights[2 * n + 1] = t.flare_weights[n];
      }
      Lanes flare[4];
      quad_sums<true>(sampler, set, lit, q, weights, 0.78F, kFlareLimit, flare);
      for (int k = 0; k < 4; ++k) {
        if ((lit >> k) & 1) q.c[k] = _mm_add_ps(q.c[k], _mm_mul_ps(t.flare_gain, flare[k]));
      }
    }
  }
  if (const float l = plan.shafts; l > 0) {
    QuadCellSet<8> set;
    float weights[8];
    const Lanes to_x = _mm_sub_ps(splat(t.tx), q.px);
    const Lanes to_y = _mm_sub_ps(splat(t.ty), q.py);
    for (int n = 1; n <= 8; ++n) {
      const float f = 0.055F * static_cast<float>(n);
      sampler.cells(_mm_add_ps(q.px, _mm_mul_ps(splat(f), to_x)),
                    _mm_add_ps(q.py, _mm_mul_ps(splat(f), to_y)), set.cells[n - 1]);
      weights[n - 1] = 1 - f;
    }
    Lanes shafts[4];
    quad_sums<true>(sampler, set, live, q, weights, 0.72F, kShaftLimit, shafts);
    for (int k = 0; k < 4; ++k) {
      if ((live >> k) & 1) q.c[k] = _mm_add_ps(q.c[k], _mm_mul_ps(splat(0.14F * l), shafts[k]));
    }
  }
  if (plan.ghosts > 0) {
    QuadCellSet<3> set;
    float weights[3];
    const float scales[3] = {-0.35F, -0.7F, -1.05F};
    const Lanes mid_x = splat(t.w / 2), mid_y = splat(t.h / 2);
    const Lanes from_x = _mm_sub_ps(q.px, mid_x), from_y = _mm_sub_ps(q.py, mid_y);
    for (int n = 0; n < 3; ++n) {
      const Lanes k = splat(scales[n]);
      sampler.cells(_mm_add_ps(mid_x, _mm_mul_ps(k, from_x)),
                    _mm_add_ps(mid_y, _mm_mul_ps(k, from_y)), set.cells[n]);
      weights[n] = 1.0F / static_cast<float>(n + 1);
    }
    Lanes ghosts[4];
    quad_sums<true>(sampler, set, live, q, weights, 0.8F, kGhostLimit, ghosts);
    for (int k = 0; k < 4; ++k) {
      if ((live >> k) & 1) q.c[k] = _mm_add_ps(q.c[k], _mm_mul_ps(t.ghost_gain, ghosts[k]));
    }
  }
}

}  // namespace

void write_lens_quads(const GlobalPlan& plan, const EnhancementImage& image,
                      const LensBlocks& blocks, float time, uint8_t* out, uint32_t first,
                      uint32_t end) {
  const LensSampler sampler(image, blocks);
  const QuadFrameTerms t(plan, image, time);
  const Lanes steps = _mm_setr_ps(0, 1, 2, 3);

  // Column strips, as in the pixel form: the cells a strip reads stay in the core's cache.
  constexpr uint32_t kStrip = 128;
  for (uint32_t strip = 0; strip < image.width; strip += kStrip) {
    const uint32_t strip_end = std::min(strip + kStrip, image.width);
    for (uint32_t y = first; y < end; ++y) {
      const float fy = static_cast<float>(y);
      const float v = (fy + 0.5F) * 2 / t.h - 1;
      const float vv = v * v;
      const float haze_row = std::sin(fy / (18 * t.s) - 1.7F * time);
      const float haze_b = fy / (7 * t.s);
      const float haze_c = fy / (43 * t.s);
      const float scanline =
          1 -
          plan.scanlines * (0.1F + 0.1F * std::sin(std::numbers::pi_v<float> * (fy + 0.5F) / t.s));
      const uint32_t grain_row = 9277U * (y / image.scale) + 26699U * plan.tick;
      const uint8_t* tags = image.tags + size_t{y} * image.width;
      const float* own = image.plane_at(0, y);
      uint8_t* row_out = out + 4 * size_t{y} * image.width;

      for (uint32_t x = strip; x < strip_end; x += 4) {
        PixelQuad q;
        for (uint32_t k = 0; k < 4 && x + k < strip_end; ++k) {
          if (tags[x + k] != kHudTag) q.live |= 1U << k;
        }
        if (q.live == 0) continue;
        for (uint32_t k = 0; k < 4; ++k) {
          q.current[k] = _mm_loadu_ps(own + 4 * ((q.live >> k) & 1 ? x + k : x));
        }
        const Lanes fx = _mm_add_ps(splat(static_cast<float>(x)), steps);
        const Lanes u = _mm_sub_ps(
            _mm_div_ps(_mm_mul_ps(_mm_add_ps(fx, splat(0.5F)), splat(2)), splat(t.w)), splat(1));
        q.r2 = _mm_add_ps(_mm_mul_ps(u, u), splat(vv));
        q.px = fx;
        q.py = splat(fy);
        if (const float l = plan.curvature; l > 0) {
          const Lanes bend = _mm_mul_ps(splat(l), q.r2);
          q.px = _mm_add_ps(q.px,
                            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(bend, u), splat(t.w)), splat(0.035F)));
          q.py = _mm_add_ps(
              q.py, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(bend, splat(v)), splat(t.h)), splat(0.035F)));
        }
        if (plan.haze > 0) {
          alignas(16) float across[4], down[4];
          _mm_store_ps(across, _mm_sub_ps(_mm_add_ps(_mm_div_ps(fx, splat(t.s37)), splat(haze_b)),
                                          splat(t.t09)));
          _mm_store_ps(down, _mm_add_ps(_mm_add_ps(_mm_div_ps(fx, splat(t.s29)), splat(haze_c)),
                                        splat(t.t12)));
          for (int k = 0; k < 4; ++k) {
            across[k] = std::sin(across[k]);
            down[k] = std::sin(down[k]);
          }
          const Lanes wave =
              _mm_add_ps(splat(haze_row), _mm_mul_ps(splat(0.35F), _mm_load_ps(across)));
          q.px = _mm_add_ps(q.px, _mm_mul_ps(splat(t.haze_x), wave));
          q.py = _mm_add_ps(q.py, _mm_mul_ps(splat(t.haze_y), _mm_load_ps(down)));
        }
        quad_effects(plan, t, sampler, blocks, q);

        alignas(16) float r2[4];
        _mm_store_ps(r2, q.r2);
        for (uint32_t k = 0; k < 4; ++k) {
          if (((q.live >> k) & 1) == 0) continue;
          Lanes c = q.c[k];
          if (const float l = plan.vignette; l > 0) {
            c = _mm_mul_ps(c, splat(1 - l * std::min(0.36F * r2[k], 1.0F)));
          }
          if (const float l = plan.grain; l > 0) {
            const float noise = grain_mix(1973U * ((x + k) / image.scale) + grain_row);
            c = _mm_add_ps(c, splat(0.065F * l * noise));
          }
          if (plan.scanlines > 0) c = _mm_mul_ps(c, splat(scanline));
          store_enhancement_pixel(c, row_out + 4 * (x + k));
        }
      }
    }
  }
}

}  // namespace zorvane::render::lens
