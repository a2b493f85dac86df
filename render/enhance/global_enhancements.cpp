/*
 * Applies the whole-picture effects chosen by the flags, in one fixed order.
 * apply_global_enhancements turns the flags into a plan and picks one of two paths. A plan without
 * off-pixel samples is worked out in place, row by row; any other plan reads a copy of the frame,
 * with lens blocks filled before the rows are written. global_channel gives a single pixel's
 * colour through global_lanes, the per-pixel form.
 */
#include "render/enhance/global_enhancements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/enhance/global_lens_plan.h"

namespace zorvane::render {
namespace {

// The distortions come first and only move the sample position (px, py); the later taps start from
// that moved position. The light effects sample the image again instead of reading c, so they do
// not feed on each other. Scale must be at least 1, since several terms divide by it.
Lanes global_lanes(const lens::GlobalPlan& plan, const EnhancementImage& image, uint32_t x,
                   uint32_t y, float time) {
  const float w = static_cast<float>(image.width);
  const float h = static_cast<float>(image.height);
  const float s = static_cast<float>(image.scale);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  // Pixel centres map to just inside -1 to 1: at width 320, column 0 gives -0.996875 and column
  // 319 gives 0.996875. r2 is therefore near 0 in the middle and near 2 in the corners.
  const float u = (fx + 0.5F) * 2 / w - 1;
  const float v = (fy + 0.5F) * 2 / h - 1;
  const float r2 = u * u + v * v;
  const Lanes current = image.pixel_lanes(x, y);
  float px = fx;
  float py = fy;
  // A tap that meets a HUD pixel takes this pixel's undistorted colour instead, so the overlay
  // does not bleed into the picture.
  const auto at = [&](float sx, float sy) { return image.sample(sx, sy, current); };

  if (const float l = plan.curvature; l > 0) {
    // The shift grows with the distance from the middle: at l = 1 and width 320, the middle of the
    // right edge reads about 11 columns further out. The sampler clamps such positions, which
    // repeats the edge pixels.
    px += l * r2 * u * w * 0.035F;
    py += l * r2 * v * h * 0.035F;
  }
  if (const float l = plan.haze; l > 0) {
    // Lengths are multiplied by s and wave positions divided by it, so the ripple keeps its
    // proportions at every scale. At l = 1 and s = 1 a row shifts by at most 2.5 x 1.35 = 3.375
    // columns.
    px += 2.5F * l * s *
          (std::sin(fy / (18 * s) - 1.7F * time) +
           0.35F * std::sin(fx / (37 * s) + fy / (7 * s) - 0.9F * time));
    py += 0.8F * l * s * std::sin(fx / (29 * s) + fy / (43 * s) + 1.2F * time);
  }
  Lanes c = at(px, py);

  if (const float l = plan.sharpen; l > 0) {
    Lanes mean = _mm_setzero_ps();
    mean = lens::add(mean, at(px + s, py), 0.25F);
    mean = lens::add(mean, at(px - s, py), 0.25F);
    mean = lens::add(mean, at(px, py + s), 0.25F);
    mean = lens::add(mean, at(px, py - s), 0.25F);
    // Adds the difference from the four neighbours' mean, so flat areas stay as they are. With l =
    // 1, a colour of 0.5 over a mean of 0.4 becomes 0.565. Results outside [0, 1] are left for the
    // final clamp.
    c = _mm_add_ps(c, _mm_mul_ps(splat(0.65F * l), _mm_sub_ps(c, mean)));
  }
  if (const float l = plan.halation; l > 0) {
    Lanes rings = _mm_setzero_ps();
    const float weights[2] = {0.65F, 0.35F};
    for (int r = 0; r < 2; ++r) {
      for (const auto& [ox, oy] : plan.ring_offsets[r])
        rings = lens::add(rings, lens::above(at(px + ox, py + oy), 0.65F), weights[r]);
    }
    c = _mm_add_ps(
        c, _mm_div_ps(_mm_mul_ps(_mm_mul_ps(splat(l), plan.halation_colour), rings), splat(8)));
  }
  if (const float l = plan.radial; l > 0) {
    const float dx = px - w / 2;
    const float dy = py - h / 2;
    Lanes mean = _mm_setzero_ps();
    for (int n = 1; n <= 4; ++n) {
      // At l = 1 the taps lie 1.2, 2.4, 3.6 and 4.8 percent of the way to the middle, so the blur
      // lengthens outward and vanishes at the centre.
      const float f = 0.012F * static_cast<float>(n) * l;
      mean = lens::add(mean, at(px - f * dx, py - f * dy), 0.25F);
    }
    c = _mm_add_ps(_mm_mul_ps(c, splat(1 - 0.65F * l)), _mm_mul_ps(splat(0.65F * l), mean));
  }
  if (const float l = plan.flare; l > 0) {
    Lanes flare = _mm_setzero_ps();
    for (int n = 1; n <= 6; ++n) {
      // The squared step spreads the taps along the row: 1.5, 6, 13.5, 24, 37.5 and 54 pixels at
      // scale 1, with weights falling from 1/2 to 1/7.
      const float offset = 1.5F * s * static_cast<float>(n * n);
      const float weight = 1.0F / static_cast<float>(n + 1);
      flare = lens::add(flare, lens::above(at(px + offset, py), 0.78F), weight);
      flare = lens::add(flare, lens::above(at(px - offset, py), 0.78F), weight);
    }
    c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(splat(l), plan.flare_colour), flare));
  }
  if (const float l = plan.shafts; l > 0) {
    // Toward a light source high on the right of the picture.
    const float tx = 0.65F * w;
    const float ty = 0.12F * h;
    Lanes shafts = _mm_setzero_ps();
    for (int n = 1; n <= 8; ++n) {
      // The taps go from 5.5 to 44 percent of the way to the light, and their weights fall from
      // 0.945 to 0.56.
      const float f = 0.055F * static_cast<float>(n);
      shafts =
          lens::add(shafts, lens::above(at(px + f * (tx - px), py + f * (ty - py)), 0.72F), 1 - f);
    }
    c = _mm_add_ps(c, _mm_mul_ps(splat(0.14F * l), shafts));
  }
  if (const float l = plan.ghosts; l > 0) {
    Lanes ghosts = _mm_setzero_ps();
    // Negative factors mirror the position through the middle: a pixel 100 columns right of it
    // reads 35, 70 and 105 columns to its left.
    const float scales[3] = {-0.35F, -0.7F, -1.05F};
    for (int n = 0; n < 3; ++n) {
      const float k = scales[n];
      ghosts = lens::add(ghosts,
                         lens::above(at(w / 2 + k * (px - w / 2), h / 2 + k * (py - h / 2)), 0.8F),
                         1.0F / static_cast<float>(n + 1));
    }
    c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(splat(l), plan.ghost_colour), ghosts));
  }
  if (const float l = plan.vignette; l > 0) {
    // Uses the undistorted r2 and follows the light effects, so it dims them too. At l = 1 a
    // corner keeps about 0.28 of its brightness.
    c = _mm_mul_ps(c, splat(1 - l * std::min(0.36F * r2, 1.0F)));
  }
  if (const float l = plan.grain; l > 0) {
    c = _mm_add_ps(c, splat(0.065F * l * lens::grain_noise(x, y, image.scale, plan.tick)));
  }
  if (const float l = plan.scanlines; l > 0) {
    // The sine repeats every 2 x s rows. At scale 1 it is 1 on even rows and -1 on odd ones, so
    // even rows lose 0.2 x l and odd rows keep their brightness.
    const float factor =
        1 - l * (0.1F + 0.1F * std::sin(std::numbers::pi_v<float> * (fy + 0.5F) / s));
    c = _mm_mul_ps(c, splat(factor));
  }
  // std::clamp(c, 0, 1): NaN stays NaN, as the byte conversion expects.
  const Lanes below = _mm_cmplt_ps(c, _mm_setzero_ps());
  c = _mm_andnot_ps(below, c);
  const Lanes high = _mm_cmplt_ps(splat(1), c);
  return _mm_or_ps(_mm_and_ps(high, splat(1)), _mm_andnot_ps(high, c));
}

// True when every effect on works on the pixel's own colour alone (vignette, film grain,
// scanlines): no sample lies off the pixel.
bool pointwise(const lens::GlobalPlan& plan) {
  // An effect that samples off the pixel has to be listed here, or a plan with only that effect
  // would take the in-place path, which does not apply it.
  return plan.curvature <= 0 && plan.haze <= 0 && plan.sharpen <= 0 && plan.halation <= 0 &&
         plan.radial <= 0 && plan.flare <= 0 && plan.shafts <= 0 && plan.ghosts <= 0;
}

// Rows [first, end) of a pointwise plan from the frame's own bytes, in place: each pixel's
// sample on its own position is the pixel itself, and the effects take the four-pixel form's
// operations in its order.
void write_pointwise_rows(const lens::GlobalPlan& plan, const Framebuffer& frame, uint8_t* rgba,
                          uint32_t first, uint32_t end) {
  const float w = static_cast<float>(frame.width);
  const float h = static_cast<float>(frame.height);
  const uint32_t scale = std::max(frame.scale, 1U);
  const float s = static_cast<float>(scale);
  const float* unit = unit_bytes();
  for (uint32_t y = first; y < end; ++y) {
    const float fy = static_cast<float>(y);
    const float v = (fy + 0.5F) * 2 / h - 1;
    const float vv = v * v;
    const float scanline =
        1 - plan.scanlines * (0.1F + 0.1F * std::sin(std::numbers::pi_v<float> * (fy + 0.5F) / s));
    // The row's share of the grain seed, worked out once a row; unsigned sums wrap, so adding the
    // column's share later gives the same seed. Dividing by scale gives a whole block one grain:
    // at scale 3, columns 0 to 2 share it.
    const uint32_t grain_row = 9277U * (y / scale) + 26699U * plan.tick;
    const uint8_t* tags = frame.layer_tags.data() + size_t{y} * frame.width;
    uint8_t* row = rgba + 4 * size_t{y} * frame.width;
    for (uint32_t x = 0; x < frame.width; ++x) {
      if (tags[x] == kHudTag) continue;
      uint8_t* p = row + 4 * x;
      Lanes c = _mm_setr_ps(unit[p[0]], unit[p[1]], unit[p[2]], 0);
      if (const float l = plan.vignette; l > 0) {
        const float u = (static_cast<float>(x) + 0.5F) * 2 / w - 1;
        const float r2 = u * u + vv;
        c = _mm_mul_ps(c, splat(1 - l * std::min(0.36F * r2, 1.0F)));
      }
      if (const float l = plan.grain; l > 0) {
        const float noise = lens::grain_mix(1973U * (x / scale) + grain_row);
        c = _mm_add_ps(c, splat(0.065F * l * noise));
      }
      if (plan.scanlines > 0) c = _mm_mul_ps(c, splat(scanline));
      store_enhancement_pixel(c, p);
    }
  }
}

}  // namespace

// Builds a plan on each call and passes the flags on unmasked. It does not test for HUD pixels, so
// that is left to the caller.
Rgb global_channel(uint32_t flags, const EnhancementImage& image, uint32_t x, uint32_t y,
                   float time) {
  const lens::GlobalPlan plan(flags, static_cast<float>(image.scale), time);
  return to_rgb(global_lanes(plan, image, x, y, time));
}

void apply_global_enhancements(uint32_t flags, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                               std::vector<uint8_t>& scratch, float time, RowWorkers* workers) {
  const uint32_t masked = flags & kGlobalEnhancementMask;
  if (masked == 0 || frame.width == 0 || frame.height == 0) return;
  EnhancementCopy copy;
  const lens::GlobalPlan plan(masked, static_cast<float>(std::max(frame.scale, 1U)), time);
  if (pointwise(plan)) {
    // No pixel reads another: the copy's bytes serve, without the float plane and the blocks.
    if (!prepare_enhancement(frame, rgba, scratch, workers, copy, 0, EnhancementPlane::kNone)) {
      return;
    }
    run_rows(workers, frame.height, [&](uint32_t first, uint32_t end) {
      write_pointwise_rows(plan, frame, rgba.data(), first, end);
    });
    return;
  }
  const size_t block_bytes = lens::LensBlocks::bytes(frame.width, frame.height);
  if (!prepare_enhancement(frame, rgba, scratch, workers, copy, block_bytes)) return;
  const lens::LensBlocks blocks(copy.extra, frame.width, frame.height);
  // The blocks come from the copy and are an input of the row writers below, so they are filled
  // before any row is written.
  lens::fill_lens_blocks(copy.image, plan, blocks, workers);
  uint8_t* out = rgba.data();
  run_rows(workers, frame.height, [&](uint32_t first, uint32_t end) {
    lens::write_lens_quads(plan, copy.image, blocks, time, out, first, end);
  });
}

}  // namespace zorvane::render
