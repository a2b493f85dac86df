// The row form of the whole-frame lens effects. It does each pixel's operations in the lane-wise
// form's order (so the bytes are the same), with what a row shares computed once, a lean
// bilinear sampler over the float plane (no branch for HUD pixels on rows that hold none), and
// the thresholded samples (halation, flare, shafts, ghosts) skipped where their cell is too dark
// to give anything above the threshold.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "render/enhance/global_lens_plan.h"
#include "render/enhance/global_lens_sampler.h"

namespace zorvane::render::lens {
namespace {

// The largest of `in` within `reach` places of each place, over `count` places `stride` apart
// (the pixels of a row, or the rows of a band of columns), each place `lanes` bytes side by
// side, into `out`; `work` (the same places) is working space. Maxima over windows of doubling
// length, then each place's window as two of them that cover it (at the edges one may cover
// more than the reach: an upper bound all the same).
//
// Sixteen bytes at a time: to[k] = max(a[k], b[k]) for k below n. `to` may be `a` with `b` ahead
// of it (each group is read before it is written, and later groups only read further on).
void window_bytes_max(uint8_t* to, const uint8_t* a, const uint8_t* b, size_t n) {
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i larger = _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), larger);
  }
  for (; k < n; ++k) to[k] = std::max(a[k], b[k]);
}

void window_max(const uint8_t* in, size_t stride, uint32_t count, uint32_t lanes, uint32_t reach,
                uint8_t* work, uint8_t* out) {
  const auto place = [&](uint8_t* base, uint32_t i) { return base + i * stride; };
  const uint32_t window = std::min(2 * reach + 1, count);
  // Places of single bytes side by side (a row) go sixteen places at a time where the window's
  // ends are plain offsets; other places sixteen lanes at a time.
  const bool row = lanes == 1 && stride == 1;
  uint32_t length = 1;
  if (row) {
    std::memcpy(work, in, count);
  } else {
    for (uint32_t i = 0; i < count; ++i) std::memcpy(place(work, i), in + i * stride, lanes);
  }
  while (2 * length <= window) {
    uint32_t i = 0;
    if (row && count > length) {
      window_bytes_max(work, work, work + length, count - length);
      i = count - length;
    }
    for (; i < count; ++i) {
      uint8_t* to = place(work, i);
      window_bytes_max(to, to, place(work, std::min(i + length, count - 1)), lanes);
    }
    length *= 2;
  }
  const auto edge = [&](uint32_t i) {
    const uint32_t low = i > reach ? i - reach : 0;
    const uint32_t high = std::min(i + reach, count - 1);
    const uint32_t last = high + 1 >= low + length ? high + 1 - length : low;
    window_bytes_max(place(out, i), place(work, low), place(work, last), lanes);
  };
  // Inside, the window of place i is [i - reach, i + reach]: its two halves start at i - reach
  // and i + reach + 1 - length.
  if (row && count > 2 * reach + 1) {
    for (uint32_t i = 0; i <= reach; ++i) edge(i);
    const uint32_t inner = count - 1 - reach - reach;  // places reach + 1 .. count - 1 - reach
    window_bytes_max(out + reach + 1, work + 1, work + 2 * reach + 2 - length, inner);
    for (uint32_t i = count - reach; i < count; ++i) edge(i);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) edge(i);
}

}  // namespace

uint32_t halation_reach(const GlobalPlan& plan, float scale) {
  return static_cast<uint32_t>(std::ceil(2 * (1.5F * plan.halation + 1.5F) * scale)) + 2;
}

uint32_t flare_reach(float scale) {
  return static_cast<uint32_t>(std::ceil(1.5F * scale * 36)) + 2;
}

void fill_lens_blocks(const EnhancementImage& image, const GlobalPlan& plan,
                      const LensBlocks& blocks, RowWorkers* workers) {
  const uint32_t w = image.width, h = image.height;
  const auto scale = static_cast<float>(image.scale);
  // Only the thresholded effects read the cells' maxima; the HUD rows every sample reads.
  const bool thresholds = plan.halation > 0 || plan.flare > 0 || plan.shafts > 0 || plan.ghosts > 0;
  // Each pixel with its right neighbour (in `work`), then each such pair with the pair below.
  run_rows(workers, h, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const uint8_t* rgba = image.rgba + 4 * size_t{y} * w;
      const uint8_t* tags = image.tags + size_t{y} * w;
      blocks.row_hud[y] = std::find(tags, tags + w, kHudTag) != tags + w ? 1 : 0;
      if (!thresholds) continue;
      uint8_t* pair = blocks.work + size_t{y} * w;
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = rgba + 4 * x;
        pair[x] = tags[x] == kHudTag ? 255 : std::max({p[0], p[1], p[2]});
      }
      for (uint32_t x = 0; x + 1 < w; ++x) pair[x] = std::max(pair[x], pair[x + 1]);
    }
  });
  run_rows(workers, h, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const uint32_t below = std::min(y + 1, h - 1);
      blocks.hud_rows[y] = blocks.row_hud[y] | blocks.row_hud[below];
      if (!thresholds) continue;
      const uint8_t* top = blocks.work + size_t{y} * w;
      const uint8_t* bottom = blocks.work + size_t{below} * w;
      uint8_t* out = blocks.block_max + size_t{y} * w;
      for (uint32_t x = 0; x < w; ++x) out[x] = std::max(top[x], bottom[x]);
    }
  });
  if (plan.halation <= 0 && plan.flare <= 0) return;
  // The reaches along each row, then the rings' down the columns; each only for its effect.
  const uint32_t ring = halation_reach(plan, scale), flare = flare_reach(scale);
  run_rows(workers, h, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const size_t row = size_t{y} * w;
      if (plan.halation > 0) {
        window_max(blocks.block_max + row, 1, w, 1, ring, blocks.work + row,
                   blocks.ring_work + row);
      }
      if (plan.flare > 0) {
        window_max(blocks.block_max + row, 1, w, 1, flare, blocks.work + row,
                   blocks.flare_max + row);
      }
    }
  });
  if (plan.halation <= 0) return;
  // Bands of columns, each down all rows.
  run_rows(workers, w, [&](uint32_t first, uint32_t end) {
    window_max(blocks.ring_work + first, w, h, end - first, ring, blocks.work + first,
               blocks.ring_max + first);
  });
}

void write_lens_rows(const GlobalPlan& plan, const EnhancementImage& image,
                     const LensBlocks& blocks, float time, uint8_t* out, uint32_t first,
                     uint32_t end) {
  const LensSampler sampler(image, blocks);
  // Dark reach: every sample of the effect lies in a cell it covers.
  const auto dark_around = [&](const uint8_t* reach_max, float px, float py, uint8_t limit) {
    return reach_max[sampler.cell(px, py).block] <= limit;
  };
  const float w = static_cast<float>(image.width);
  const float h = static_cast<float>(image.height);
  const float s = static_cast<float>(image.scale);
  // Each constant as the lane-wise form computes it inside its expression.
  const float haze_x = 2.5F * plan.haze * s;
  const float haze_y = 0.8F * plan.haze * s;
  const float s37 = 37 * s, s29 = 29 * s;
  const float t09 = 0.9F * time, t12 = 1.2F * time;
  const float tx = 0.65F * w, ty = 0.12F * h;
  const float flare_weights[6] = {1.0F / 2, 1.0F / 3, 1.0F / 4, 1.0F / 5, 1.0F / 6, 1.0F / 7};
  float flare_offsets[6];
  for (int n = 1; n <= 6; ++n) flare_offsets[n - 1] = 1.5F * s * static_cast<float>(n * n);
  const Lanes halation_gain = _mm_mul_ps(splat(plan.halation), plan.halation_colour);
  const Lanes flare_gain = _mm_mul_ps(splat(plan.flare), plan.flare_colour);
  const Lanes ghost_gain = _mm_mul_ps(splat(plan.ghosts), plan.ghost_colour);

  // Column strips keep the cells a strip's pixels read (up to twice the halation ring above and
  // below, and the far samples' smaller strips) in the core's own cache: over whole rows they
  // are many times its size, and the pass waits on memory.
  constexpr uint32_t kStrip = 128;
  for (uint32_t strip = 0; strip < image.width; strip += kStrip) {
    const uint32_t strip_end = std::min(strip + kStrip, image.width);
    for (uint32_t y = first; y < end; ++y) {
      const float fy = static_cast<float>(y);
      const float v = (fy + 0.5F) * 2 / h - 1;
      const float vv = v * v;
      const float haze_row = std::sin(fy / (18 * s) - 1.7F * time);
      const float haze_b = fy / (7 * s);
      const float haze_c = fy / (43 * s);
      const float scanline =
          1 -
          plan.scanlines * (0.1F + 0.1F * std::sin(std::numbers::pi_v<float> * (fy + 0.5F) / s));
      const uint32_t grain_row = 9277U * (y / image.scale) + 26699U * plan.tick;
      const uint8_t* tags = image.tags + size_t{y} * image.width;
      const float* own = image.plane_at(0, y);
      uint8_t* row_out = out + 4 * size_t{y} * image.width;

      for (uint32_t x = strip; x < strip_end; ++x) {
        if (tags[x] == kHudTag) continue;
        const float fx = static_cast<float>(x);
        const float u = (fx + 0.5F) * 2 / w - 1;
        const float r2 = u * u + vv;
        const Lanes current = _mm_loadu_ps(own + 4 * x);
        float px = fx;
        float py = fy;
        if (const float l = plan.curvature; l > 0) {
          px += l * r2 * u * w * 0.035F;
          py += l * r2 * v * h * 0.035F;
        }
        if (plan.haze > 0) {
          px += haze_x * (haze_row + 0.35F * std::sin(fx / s37 + haze_b - t09));
          py += haze_y * std::sin(fx / s29 + haze_c + t12);
        }
        Lanes c = sampler.at(px, py, current);

        if (const float l = plan.sharpen; l > 0) {
          Lanes mean = _mm_setzero_ps();
          mean = add(mean, sampler.at(px + s, py, current), 0.25F);
          mean = add(mean, sampler.at(px - s, py, current), 0.25F);
          mean = add(mean, sampler.at(px, py + s, current), 0.25F);
          mean = add(mean, sampler.at(px, py - s, current), 0.25F);
          c = _mm_add_ps(c, _mm_mul_ps(splat(0.65F * l), _mm_sub_ps(c, mean)));
        }
        if (plan.halation > 0 && !dark_around(blocks.ring_max, px, py, kHalationLimit)) {
          Lanes rings = _mm_setzero_ps();
          const float weights[2] = {0.65F, 0.35F};
          for (int r = 0; r < 2; ++r) {
            for (const auto& [ox, oy] : plan.ring_offsets[r]) {
              rings = sampler.add_above(rings, px + ox, py + oy, current, 0.65F, kHalationLimit,
                                        weights[r]);
            }
          }
          c = _mm_add_ps(c, _mm_div_ps(_mm_mul_ps(halation_gain, rings), splat(8)));
        }
        if (const float l = plan.radial; l > 0) {
          const float dx = px - w / 2;
          const float dy = py - h / 2;
          Lanes mean = _mm_setzero_ps();
          for (int n = 1; n <= 4; ++n) {
            const float f = 0.012F * static_cast<float>(n) * l;
            mean = add(mean, sampler.at(px - f * dx, py - f * dy, current), 0.25F);
          }
          c = _mm_add_ps(_mm_mul_ps(c, splat(1 - 0.65F * l)), _mm_mul_ps(splat(0.65F * l), mean));
        }
        if (plan.flare > 0 && !dark_around(blocks.flare_max, px, py, kFlareLimit)) {
          Lanes flare = _mm_setzero_ps();
          for (int n = 0; n < 6; ++n) {
            const float offset = flare_offsets[n];
            flare = sampler.add_above(flare, px + offset, py, current, 0.78F, kFlareLimit,
                                      flare_weights[n]);
            flare = sampler.add_above(flare, px - offset, py, current, 0.78F, kFlareLimit,
                                      flare_weights[n]);
          }
          c = _mm_add_ps(c, _mm_mul_ps(flare_gain, flare));
        }
        if (const float l = plan.shafts; l > 0) {
          Lanes shafts = _mm_setzero_ps();
          for (int n = 1; n <= 8; ++n) {
            const float f = 0.055F * static_cast<float>(n);
            shafts = sampler.add_above(shafts, px + f * (tx - px), py + f * (ty - py), current,
                                       0.72F, kShaftLimit, 1 - f);
          }
          c = _mm_add_ps(c, _mm_mul_ps(splat(0.14F * l), shafts));
        }
        if (plan.ghosts > 0) {
          Lanes ghosts = _mm_setzero_ps();
          const float scales[3] = {-0.35F, -0.7F, -1.05F};
          for (int n = 0; n < 3; ++n) {
            const float k = scales[n];
            ghosts =
                sampler.add_above(ghosts, w / 2 + k * (px - w / 2), h / 2 + k * (py - h / 2),
                                  current, 0.8F, kGhostLimit, 1.0F / static_cast<float>(n + 1));
          }
          c = _mm_add_ps(c, _mm_mul_ps(ghost_gain, ghosts));
        }
        if (const float l = plan.vignette; l > 0) {
          c = _mm_mul_ps(c, splat(1 - l * std::min(0.36F * r2, 1.0F)));
        }
        if (const float l = plan.grain; l > 0) {
          const float noise = grain_mix(1973U * (x / image.scale) + grain_row);
          c = _mm_add_ps(c, splat(0.065F * l * noise));
        }
        if (plan.scanlines > 0) c = _mm_mul_ps(c, splat(scanline));
        store_enhancement_pixel(c, row_out + 4 * x);
      }
    }
  }
}

}  // namespace zorvane::render::lens
