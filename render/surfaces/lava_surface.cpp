/*
 * Computes the height, slopes, heat, crust and bubble of one lava point from its arguments alone,
 * so calls share no state. lava_surface sums four sine waves with their derivatives, then reads
 * value noise at drifting, wave-warped coordinates for the crust and heat. add_bubble must run
 * last, because it adds to the height and slopes and reshapes the heat and crust already written.
 */
#include "render/surfaces/lava_surface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvane::render::lava_detail {

namespace {

constexpr uint32_t kPrimeI = 1597334677U;
constexpr uint32_t kPrimeJ = 3812015801U;
constexpr float kPi = 3.14159265358979323846F;

// The hash's three mixing steps and its 16-bit scaling.
float mixed(uint32_t n) {
  n ^= n >> 16;
  n *= 2246822519U;
  n ^= n >> 13;
  return static_cast<float>(n & 0xFFFFU) / 65535.0F;
}

// floor(v) as a signed 32-bit cell index; values beyond that range saturate and NaN gives 0, so
// no input converts out of range.
int32_t cell_index(float floored) {
  // The negated test also catches NaN. 2147483648 is exact as a float while INT32_MAX is not, so
  // the upper test uses the power of two.
  if (!(floored >= -2147483648.0F)) return std::isnan(floored) ? 0 : INT32_MIN;
  if (floored >= 2147483648.0F) return INT32_MAX;
  return static_cast<int32_t>(floored);
}

// Hashes of neighbouring cells wrap in unsigned arithmetic, as the GPU's do.
float hash_u(uint32_t i, uint32_t j) {
  return mixed((i * kPrimeI) ^ (j * kPrimeJ));
}

// The weight is one half when the footprint reaches 1 / k: for k = 0.87 that is about 1.15 units,
// and at twice that it is 1/17.
float fade(float k, float footprint) {
  const float x = k * footprint;
  const float x2 = x * x;
  return 1.0F / (x2 * x2 + 1.0F);
}

// Expects s in 0..1; the zero slope at both ends hides the cell borders in the noise.
float smoothstep(float s) {
  return (3.0F - 2.0F * s) * s * s;
}

float linstep(float e0, float e1, float x) {
  return std::clamp((x - e0) / (e1 - e0), 0.0F, 1.0F);
}

float fraction(float v) {
  return v - std::floor(v);
}

float lerp(float a, float b, float s) {
  return a + (b - a) * s;
}

// Value noise in [-0.5, 0.5].
float noise(float x, float y) {
  const float fx = std::floor(x), fy = std::floor(y);
  const auto i = static_cast<uint32_t>(cell_index(fx));
  const auto j = static_cast<uint32_t>(cell_index(fy));
  const float sx = smoothstep(x - fx), sy = smoothstep(y - fy);
  return lerp(lerp(hash_u(i, j), hash_u(i + 1, j), sx),
              lerp(hash_u(i, j + 1), hash_u(i + 1, j + 1), sx), sy) -
         0.5F;
}

void add_bubble(LavaSample& out, float x, float y, float t, float footprint) {
  const float cx = x / kBubbleCell, cy = y / kBubbleCell;
  const auto ci = static_cast<uint32_t>(cell_index(std::floor(cx)));
  const auto cj = static_cast<uint32_t>(cell_index(std::floor(cy)));
  const float o = hash_u(ci, cj);
  if (!(o > 0.64F)) return;
  // A cycle lasts 1 / 0.14, about 7.1 time units. The squared sine is 0 at both ends, so the jump
  // of s back to 0 does not show.
  const float s = fraction(0.14F * t + 7.0F * o);
  const float swell_root = std::sin(kPi * s);
  const float swell = swell_root * swell_root;
  const float h1 = mixed((cj * kPrimeJ) ^ (ci * kPrimeI + 284587791U));
  const float h2 = mixed((ci * kPrimeI) ^ (cj * kPrimeJ - 1120691467U));
  // The centre lies 0.28 to 0.72 across the cell and r stays below 0.195, so the dome cannot cross
  // a border and neighbouring cells need no look.
  const float dx = fraction(cx) - (0.44F * h1 + 0.28F);
  const float dy = fraction(cy) - (0.44F * h2 + 0.28F);
  const float r = 0.14F * s + 0.055F;
  const float dome = std::clamp(1.0F - (dx * dx + dy * dy) / (r * r), 0.0F, 1.0F);
  const float x_fade = fade(0.18F, footprint);
  out.height += 10.0F * swell * x_fade * dome * dome * dome;
  // Derivative of the dome height: 10 x 3 dome^2 times -2 dx / r^2, with 1 / kBubbleCell from the
  // change to cell units.
  const float g = -60.0F * swell * x_fade * dome * dome / (kBubbleCell * r * r);
  out.slope_x += dx * g;
  out.slope_y += dy * g;
  out.bubble = swell * dome * dome * x_fade;
  const float rim = x_fade * swell * smoothstep(linstep(0.02F, 0.18F, dome)) *
                    (1.0F - smoothstep(linstep(0.25F, 0.55F, dome)));
  // Heat and crust both read out.bubble, so it has to be set before them.
  out.heat =
      std::clamp(0.22F * rim + std::clamp(0.25F * out.bubble + out.heat, 0.0F, 1.0F), 0.0F, 1.0F);
  out.crust = (1.0F - std::max(0.85F * rim, out.bubble)) * out.crust;
}

}  // namespace

float lava_hash(int32_t i, int32_t j) {
  return hash_u(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
}

LavaSample lava_surface(float x, float y, float t, float footprint) {
  const float s0 = std::sin(0.11F * t + 0.006F * x - 0.008F * y);
  const float c0 = std::cos(0.11F * t + 0.006F * x - 0.008F * y);
  const float e = fade(0.01F, footprint);
  // The s0 term bends this phase, so the slopes below carry the chain-rule parts 0.65 x 0.006 =
  // 0.0039 and 0.65 x -0.008 = -0.0052.
  const float phase_a = -0.45F * t + (0.018F * x + 0.011F * y) + 0.65F * e * s0;
  const float sa = std::sin(phase_a), ca = std::cos(phase_a);
  const float phase_1 = 0.6F * t + 0.047F * x - 0.025F * y;
  const float s1 = std::sin(phase_1), c1 = std::cos(phase_1);
  const float phase_2 = (0.022F * y - 0.009F * x) - 0.32F * t;
  const float s2 = std::sin(phase_2), c2 = std::cos(phase_2);
  const float phase_3 = -0.73F * t + 0.173F * x + 0.129F * y;
  const float s3 = std::sin(phase_3), c3 = std::cos(phase_3);
  const float f3 = fade(0.216F, footprint), f2 = fade(0.024F, footprint);
  const float fa = fade(0.022F, footprint), f1 = fade(0.054F, footprint);

  LavaSample out;
  out.height = f3 * 0.38F * s3 + f2 * 5.0F * s2 + fa * 9.0F * sa + f1 * 2.5F * s1;
  out.slope_x = f3 * 0.06574F * c3 - f2 * 0.045F * c2 +
                fa * (0.0039F * c0 * e + 0.018F) * 9.0F * ca + f1 * 0.1175F * c1;
  out.slope_y = f2 * 0.11F * c2 + fa * (-0.0052F * c0 * e + 0.011F) * 9.0F * ca -
                f1 * 0.0625F * c1 + f3 * 0.04902F * c3;

  const float p = 0.9F * t + x + 9.0F * f2 * std::sin(-0.096F * t + (0.022F * y - 0.009F * x));
  const float q = -1.5F * t + y + 12.0F * fa * std::sin(-0.135F * t + (0.018F * x + 0.011F * y));
  const float g1 = noise(0.012F * p, 0.012F * q);
  const float g2 = fade(0.255F, footprint) * noise(0.085F * p + 1.8F * g1, 0.085F * q - 1.3F * g1);
  const float g3 = fade(0.87F, footprint) * noise(0.29F * p + 17.0F, 0.29F * q - 9.0F);

  // For a large footprint g2 and g3 vanish and m settles at 0.5, which gives a crust of about 0.68
  // and no seam.
  const float m = 0.2F * g3 + g2 + 0.5F;
  out.crust = 0.97F * smoothstep(linstep(0.36F, 0.58F, m));
  // A glowing seam where m is near 0.4.
  const float seam = 1.0F - smoothstep(linstep(0.014F, 0.06F, std::abs(m - 0.4F)));
  out.heat = std::clamp(0.15F * g1 + 0.18F * g3 + 0.32F * seam + 0.5F, 0.0F, 1.0F);
  out.bubble = 0;
  // At the cut-off fade(0.18, 24) is already about 0.003, so the bubbles end without a visible
  // step.
  if (footprint < kBubbleFootprint) add_bubble(out, x, y, t, footprint);
  return out;
}

}  // namespace zorvane::render::lava_detail
