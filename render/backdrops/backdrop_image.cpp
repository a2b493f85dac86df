/*
 * Samples a backdrop picture by projection code, and prepares it beforehand with the zenith fade
 * and the upload seal. sample_projected picks a sampler for the code; the samplers turn turns or
 * fractions into a column and row, and fetch clamps the neighbours and blends four texels.
 * Sampling only reads the picture, whereas prepare_zenith and seal_for_upload modify it and must
 * not overlap with sampling. Unusable pictures and non-finite positions give black.
 */
#include "render/backdrops/backdrop_image.h"

#include <atomic>
#include <cmath>
#include <numbers>

#include "render/backdrops/texel_lanes.h"

namespace zorvane::render {

namespace {

// The process-wide seal counter; 0 is never handed out, it means "not sealed".
std::atomic<uint64_t> next_seal{1};

Rgb channels(uint32_t word) {
  return unpack_rgb(word);
}

// Bilinear fetch at column X and band row R of the band [top, top + rows): the neighbour column
// and row are clamped to the last ones.
Rgb fetch(const BackdropImage& image, float column, float row, uint32_t rows, uint32_t top) {
  const uint32_t last_column = image.width - 1;
  const uint32_t c0 = std::min(last_column, static_cast<uint32_t>(column));
  const uint32_t c1 = std::min(last_column, c0 + 1);
  // Expects a non-negative row of at most rows - 1. Clamping to the band, not the picture, keeps
  // texels of the next band from bleeding in.
  const uint32_t r0 = std::min(rows - 1, static_cast<uint32_t>(row));
  const uint32_t r1 = std::min(rows - 1, r0 + 1);
  const float fx = column - std::floor(column);
  const float fy = row - static_cast<float>(r0);
  return image.bilinear(c0, c1, top + r0, top + r1, fx, fy);
}

}  // namespace

Rgb BackdropImage::bilinear(uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1, float fx,
                            float fy) const {
  return texel_lanes::to_rgb(texel_lanes::bilinear(*this, c0, c1, r0, r1, fx, fy));
}

void BackdropImage::seal_for_upload() {
  // Each call hands out a new number, even for unchanged pixels, so seal after the last edit.
  seal = next_seal.fetch_add(1);
}

void BackdropImage::prepare_zenith(uint32_t rows) {
  if (rows == 0 || !usable()) return;
  seal = 0;
  std::array<float, 3> sums{};
  for (uint32_t x = 0; x < width; ++x) {
    // The mean is taken before the loop below overwrites row 0.
    const Rgb c = channels(pixels[x]);
    for (size_t k = 0; k < 3; ++k) sums[k] += c[k];
  }
  const Rgb mean{sums[0] / static_cast<float>(width), sums[1] / static_cast<float>(width),
                 sums[2] / static_cast<float>(width)};
  const uint32_t count = std::min(height, rows);
  for (uint32_t j = 0; j < count; ++j) {
    // With five rows t runs 0, 0.25, 0.5, 0.75, 1: the first row becomes the plain mean and the
    // last keeps its picture. A single row becomes the mean.
    const float t = count < 2 ? 0.0F : static_cast<float>(j) / static_cast<float>(count - 1);
    const float w = smoothstep(t);
    uint32_t* row = pixels.data() + size_t{j} * width;
    for (uint32_t x = 0; x < width; ++x) {
      const Rgb c = channels(row[x]);
      uint32_t word = row[x] & 0xFF000000U;
      for (size_t k = 0; k < 3; ++k) {
        // Adding 0.5 rounds to nearest, and the cap at 255 keeps a channel from spilling into the
        // next one.
        const auto value = static_cast<uint32_t>(interpolate(mean[k], c[k], w) + 0.5F);
        word |= std::min(value, 255U) << (8 * k);
      }
      row[x] = word;
    }
  }
}

Rgb BackdropImage::sample_region(float x, float y, uint32_t rows, uint32_t top) const {
  // The sum is made in 64 bits so that a large top cannot wrap past the height check.
  if (width == 0 || rows == 0 || uint64_t{top} + rows > height || !std::isfinite(x) ||
      !std::isfinite(y) || !usable())
    return kBlackRgb;
  const uint32_t seam = width < 32 ? 1 : width / 32;
  // A 1254-pixel width gives a seam of 39 and a period of 1215. At x = 0 the blend shows column
  // 1215 alone, which continues column 1214 from the end of the previous turn.
  const uint32_t period = width == 1 ? 1 : width - seam;
  const float column = (x - std::floor(x)) * static_cast<float>(period);
  const float row = static_cast<float>(rows - 1) * std::clamp(y, 0.0F, 1.0F);
  const Rgb first = fetch(*this, column, row, rows, top);
  if (column >= static_cast<float>(seam)) return first;
  // The last `seam` columns fade into the first ones: the picture repeats every `period`.
  const Rgb second = fetch(*this, static_cast<float>(period) + column, row, rows, top);
  return interpolate(second, first, smoothstep(column / static_cast<float>(seam)));
}

Rgb BackdropImage::sample(float x, float y, bool wrap_vertical) const {
  if (!wrap_vertical || !std::isfinite(y) || height < 2) return sample_region(x, y, height, 0);
  const uint32_t seam = height < 32 ? 1 : height / 32;
  const auto span = static_cast<float>(height - seam);
  const auto last = static_cast<float>(height - 1);
  const float row = (y - std::floor(y)) * span;
  // Dividing by the last row undoes the scaling in sample_region, which is why heights below 2
  // took the early return.
  const Rgb first = sample_region(x, row / last, height, 0);
  if (row >= static_cast<float>(seam)) return first;
  const Rgb second = sample_region(x, (span + row) / last, height, 0);
  return interpolate(second, first, smoothstep(row / static_cast<float>(seam)));
}

Rgb BackdropImage::flat_lookup(float u, float v) const {
  if (!std::isfinite(u) || !std::isfinite(v) || !usable()) return kBlackRgb;
  const float column = std::clamp(u, 0.0F, 1.0F) * static_cast<float>(width - 1);
  const float row = std::clamp(v, 0.0F, 1.0F) * static_cast<float>(height - 1);
  return fetch(*this, column, row, height, 0);
}

namespace {

// Code 10: the sky band stretched towards infinity below 0.8, blended into a ground disc of
// radius 0.45 in the middle band turned by the fractional turn p0; the third band is flat.
Rgb sample_sky_and_ground(const BackdropImage& image, float u, float v,
                          const std::array<float, 3>& params) {
  if (image.height % 3 != 0 || !std::isfinite(u) || !std::isfinite(v)) return kBlackRgb;
  const uint32_t band = image.height / 3;
  const auto b = static_cast<float>(band);
  const auto last = static_cast<float>(image.height - 1);
  // v from 2 to 3 runs over the third band; with 512-row bands, 2.5 gives row 255.5 + 1024 =
  // 1279.5.
  if (v >= 2.0F) return image.flat_lookup(u, ((b - 1) * clamp_unit(v - 2.0F) + 2 * b) / last);
  const float t = std::max(v - 0.8F, 0.0F);
  // At v = 1.3, t is 0.5 and q is 1; the floor on the divisor keeps q finite and positive from v =
  // 1.8 on.
  const float q = t / std::max(1.0F - t, 0.0001F);
  const Rgb sky = image.sample_region(u, v <= 0.8F ? v : q + 0.8F, band, 0);
  if (q == 0) return sky;
  const float x = (u - params[0]) / params[1];
  const float y = q + 0.8F - params[2];
  // For y of 0 or more the length is at least sqrt(x * x + 1), so (a, c) stays in the unit circle
  // and nears its centre as y grows. The floor prevents division by zero when y is very negative.
  const float length = std::max(std::sqrt(x * x + 1 + y * y) + y, 0.001F);
  const float a = x / length;
  const float c = 1 / length;
  const float theta = 2 * std::numbers::pi_v<float> * (params[0] - std::floor(params[0]));
  const float disc_u = (a * std::cos(theta) - c * std::sin(theta)) * 0.45F + 0.5F;
  const float disc_w = (a * std::sin(theta) + c * std::cos(theta)) * 0.45F + 0.5F;
  const Rgb ground = image.flat_lookup(disc_u, ((b - 1) * disc_w + b) / last);
  // The ground has fully replaced the sky at q = 0.25, which is v = 1.
  return interpolate(sky, ground, smoothstep(clamp_unit(4 * q)));
}

}  // namespace

Rgb BackdropImage::sample_projected(float u, float v, float code,
                                    const std::array<float, 3>& params) const {
  // Testing the range before the cast matters, since converting NaN or a huge float to int is
  // undefined. Fractional or out-of-range codes become -1 and sample like codes 0 and 1.
  const int projection =
      code == std::floor(code) && code >= 0 && code <= 10 ? static_cast<int>(code) : -1;
  switch (projection) {
    case 2:
      return sample(u, v, true);
    case 3:
    case 4:
    case 5:
    case 9:
      return flat_lookup(u, v);
    case 6:
    case 7:
    case 8: {
      // A panorama band on top, a flat picture below; v 2-3 runs down the lower band.
      if (v < 2.0F) return sample_region(u, v, height / 2, 0);
      if (height < 2) return kBlackRgb;
      const auto half = static_cast<float>(height / 2);
      // With a height of 1024, v = 2.5 gives row 255.5 + 512 = 767.5, and v = 3 reaches the last
      // row, 1023.
      return flat_lookup(u, ((half - 1) * (v - 2.0F) + half) / static_cast<float>(height - 1));
    }
    case 10:
      return sample_sky_and_ground(*this, u, v, params);
    default:
      return sample(u, v, false);
  }
}

}  // namespace zorvane::render
