/*
 * Recolours one pixel by its class, scaling sky pixels with noise or sine light and surface pixels
 * with a pattern projected onto a ground plane below the horizon line. Both public functions enter
 * styled_environment_colour, which picks sky_colour or surface_colour or hands the colour back;
 * surface_colour calls lava_colour for code 9. They differ only in the Powers type passed down the
 * templates, so a change to a formula reaches both. No state is kept here between calls: movement
 * comes from the phase and scroll in the effects.
 */
#include "render/environment/environment_colour.h"

#include <cmath>

#include "render/backdrops/value_noise.h"
#include "render/surfaces/lava_surface.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kLavaCode = 9;
constexpr float kInvSqrt3 = 0.57735F;

float luminance(const Rgb& c) {
  return 0.3F * c[0] + 0.59F * c[1] + 0.11F * c[2];
}

// The even and small powers of the surface and sky waves: the library's pow in the reference
// form, repeated squares (a few units in the last place from it) in the fast one.
struct LibraryPowers {
  static float power(float x, int n) { return std::pow(x, static_cast<float>(n)); }
};

struct SquaredPowers {
  static float power(float x, int n) {
    const float x2 = x * x;
    switch (n) {
      case 4:
        return x2 * x2;
      case 6:
        return x2 * x2 * x2;
      case 16: {
        const float x4 = x2 * x2;
        const float x8 = x4 * x4;
        return x8 * x8;
      }
      case 32: {
        const float x4 = x2 * x2;
        const float x8 = x4 * x4;
        const float x16 = x8 * x8;
        return x16 * x16;
      }
      // An exponent without a case still gets its value from the library, at the library's cost;
      // the callers here ask for 4, 6, 16 and 32.
      default:
        return std::pow(x, static_cast<float>(n));
    }
  }
};

template <typename Powers>
Rgb sky_colour(const Rgb& colour, float x, float y, const EnvironmentEffects& e) {
  float along = (y - e.horizon_slope * x) * 0.03F;
  float angle = 0.018F * x;
  // The order matters for swirl: angle takes the unshifted along, then along is shifted by the new
  // angle.
  if (e.motion == 2) {
    angle = std::sin(0.15F * e.phase + along) * 0.5F + 0.018F * x;
    along += 0.3F * std::cos(0.1F * e.phase + angle);
  } else if (e.motion == 1) {
    angle = 0.04F * e.phase + 0.018F * x;
  }
  const float p = value_noise(angle, along);
  const float q = value_noise(2.7F * angle, 2.7F * along);
  // Highlight and per-channel gains (blue, green, red) by sky style.
  float h = 0;
  std::array<float, 3> gain_bgr{1, 1, 1};
  switch (e.style) {
    case 1:
      // Only a mix above 0.35 adds light: p and q both 0.6 give 0.65 * 0.25 = 0.1625.
      h = 0.65F * std::max(0.65F * p + 0.35F * q - 0.35F, 0.0F);
      break;
    case 2:
      h = 0.08F * std::max(std::sin(2 * std::sin(angle) + 2 * along), 0.0F);
      break;
    case 3:
      // The wave is cut at 0 before the even power, which would otherwise turn its troughs into a
      // second set of bright bands.
      h = 0.2F *
          Powers::power(std::max(std::sin(2 * std::sin(0.4F * along) + 1.7F * angle), 0.0F), 6);
      gain_bgr = {1.14F, 1.12F, 0.85F};
      break;
    case 4:
      h = 0.035F * (0.65F * p + 0.35F * q);
      gain_bgr = {0.85F, 0.92F, 1.23F};
      break;
    default:
      break;
  }
  // The gains run blue first and the colour red first, hence the crossed indexes: style 3 scales
  // red by 0.85 + h and blue by 1.14 + h.
  return clamp_bytes({colour[0] * (gain_bgr[2] + h), colour[1] * (gain_bgr[1] + h),
                      colour[2] * (gain_bgr[0] + h)});
}

// The molten surface seen from above the horizon line: lava waves and crust from the lava model,
// lit from (-1, -1, -1) / sqrt 3 with a specular glint.
template <typename Powers>
Rgb lava_colour(float x, float depth, const EnvironmentEffects& e) {
  // The larger ground step to a neighbouring pixel, for a level horizon: a row down moves the
  // position by up to (384 |x| + 32768) / depth², a column across by 384 / depth. At x 0 and depth
  // 16 these are 128 and 24. The caller's floor of 16 keeps depth off zero.
  const float footprint = std::max((std::abs(x) * 384 + 32768) / (depth * depth), 384 / depth);
  const lava_detail::LavaSample lava = lava_detail::lava_surface(
      384 * x / depth + e.ground_scroll[0], e.ground_scroll[1] + 32768 / depth, e.phase, footprint);
  float vx = -x / 256;
  float vy = -depth / 256;
  float vz = 1;
  const float vl = std::sqrt(vx * vx + vy * vy + vz * vz);
  vx /= vl;
  vy /= vl;
  vz /= vl;
  // Half vector for the glint: the light's direction plus the view vector with its z reversed. The
  // two could cancel, so hl is tested before dividing.
  const float hx = vx - kInvSqrt3;
  const float hy = vy - kInvSqrt3;
  const float hz = -kInvSqrt3 - vz;
  const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  // The y axis points down, so a flat surface has the normal (0, -1, 0), giving diffuse 0.577 and
  // c about 0.725.
  const float nl = std::sqrt(lava.slope_x * lava.slope_x + 1 + lava.slope_y * lava.slope_y);
  const float nx = lava.slope_x / nl;
  const float ny = -1 / nl;
  const float nz = lava.slope_y / nl;
  const float diffuse = std::clamp(-(nx + ny + nz) * kInvSqrt3, 0.0F, 1.0F);
  const float facing = hl > 0 ? (nx * hx + ny * hy + nz * hz) / hl : 0.0F;
  const float specular =
      Powers::power(std::clamp(facing, 0.0F, 1.0F), 32) * (0.16F * lava.crust + 0.1F);
  const float w = clamp_unit(e.gain) * 255;
  const float c = 0.65F * diffuse + 0.35F;
  const float open = 1 - lava.crust;
  const float heat = lava.heat;
  // Green and blue follow higher powers of heat, so cooling lava turns red: with no crust or
  // glint, heat 1 gives about (1, 0.80, 0.12) and heat 0.5 about (0.9, 0.07, 0.004), before w.
  return {((0.2F * heat + 0.8F) * open + 0.065F * lava.crust * c + specular) * w,
          (0.48F * specular + (0.78F * Powers::power(heat, 4) + 0.022F) * open +
           0.019F * lava.crust * c) *
              w,
          (0.16F * specular + (0.12F * Powers::power(heat, 6) + 0.002F) * open +
           0.012F * lava.crust * c) *
              w};
}

// Tint factors (red, green, blue) of the surface codes 1-8; code 0 and 9 keep their colour.
constexpr std::array<std::array<float, 3>, 9> kTints{{
    {1, 1, 1},
    {0.7F, 1.2F, 0.56F},
    {1.25F, 0.95F, 0.67F},
    {1.3F, 1.15F, 0.75F},
    {0.88F, 0.93F, 0.98F},
    {0.46F, 0.95F, 1.5F},
    {1.15F, 1.18F, 1.22F},
    {1.55F, 1.15F, 0.45F},
    {1.27F, 0.58F, 0.43F},
}};

template <typename Powers>
Rgb surface_colour(const Rgb& incoming, uint32_t code, float x, float y,
                   const EnvironmentEffects& e) {
  const float d = y - (e.horizon_offset + e.horizon_slope * x);
  // The floor keeps the divisions below finite at the line and above it, where d is zero or
  // negative.
  const float depth = std::max(d, code == kLavaCode ? 16.0F : 4.0F);
  float gx = e.ground_scroll[0] / 64 + 24 * x / depth;
  float gy = e.ground_scroll[1] / 64 + 2048 / depth;
  if (e.variant == 2) {
    gy = 0.8F * std::sin(0.2F * gx + 1.5F * e.phase) + gy;
  } else if (e.variant == 1) {
    gx += 0.6F * std::sin(0.17F * gy + e.phase);
  }
  float detail = 0;
  std::array<float, 3> depth_gain_rgb{0, 0, 0};
  Rgb colour = incoming;
  if (code == 5) {
    const float s1 = std::sin(0.09F * gx);
    const float s2 = std::sin(2 * s1 + 0.42F * gy - 0.8F * e.phase);
    const float s3 = std::sin(0.035F * gx + 0.23F * s2);
    // The fine ripple fades towards the horizon, where rows lie far apart in gy: from depth 16 to
    // 17 gy changes by about 7.5, over three periods of its first sine.
    detail = 0.3F * Powers::power(std::max(s3, 0.0F), 16) + 0.1F * s2 +
             0.025F * std::sin(3.1F * gy - 0.9F * gx) * std::sin(2.7F * gx + 1.3F * gy) *
                 clamp_unit(depth / 100);
    depth_gain_rgb = {-0.14F, 0.06F, 0.18F};
  } else if (code == 8) {
    detail = 0.025F * (2 * value_noise(0.1F * gx, 0.1F * gy) - 1);
  } else if (code == kLavaCode) {
    colour = lava_colour<Powers>(x, depth, e);
  }
  // Grass, dirt, sand and snow recolour only when the level forces a material.
  const bool tinted = (code >= 5 && code <= 8) || (code >= 1 && code <= 4 && e.kind >= 2);
  if (tinted) {
    // Going through luminance drops the incoming hue: a grey of 100 with code 5 becomes (46, 95,
    // 150).
    const float l = luminance(colour);
    colour = {l * kTints[code][0], l * kTints[code][1], l * kTints[code][2]};
    if (code == 2) {
      const float m = luminance(colour);
      colour = {0.2F * colour[0] + 0.864F * m, 0.2F * colour[1] + 0.768F * m,
                0.2F * colour[2] + 0.64F * m};
    }
  }
  if (e.variant == 3) detail += 0.08F * std::sin(1.5F * e.phase + 0.1F * gy);
  const float dc = clamp_unit(depth / 32);
  const float h = dc * detail;
  for (size_t i = 0; i < 3; ++i) colour[i] *= 1 + depth_gain_rgb[i] * dc + h;
  colour = clamp_bytes(colour);
  if (code != kLavaCode) return colour;
  // Lava fades into the incoming colour at the horizon line.
  return interpolate(incoming, colour, smoothstep(clamp_unit(d / 8)));
}

template <typename Powers>
Rgb styled_environment_colour(const Rgb& colour, int32_t pixel_class, float x, float y,
                              const EnvironmentEffects& effects) {
  if (pixel_class == kSkyPixelClass) {
    return effects.style == 0 ? colour : sky_colour<Powers>(colour, x, y, effects);
  }
  if (pixel_class < 0 || pixel_class > 5 || effects.kind == 0) return colour;
  // Kind 1 can yield only codes 0 to 5; 6 to 9 need a kind of 7 to 10, so lava is kind 10. The
  // range test above keeps a negative class out of the cast.
  const uint32_t code = effects.kind == 1 ? static_cast<uint32_t>(pixel_class) : effects.kind - 1;
  if (code > kLavaCode) return colour;
  return surface_colour<Powers>(colour, code, x, y, effects);
}

}  // namespace

Rgb environment_colour(const Rgb& colour, int32_t pixel_class, float x, float y,
                       const EnvironmentEffects& effects) {
  return styled_environment_colour<SquaredPowers>(colour, pixel_class, x, y, effects);
}

Rgb environment_colour_reference(const Rgb& colour, int32_t pixel_class, float x, float y,
                                 const EnvironmentEffects& effects) {
  return styled_environment_colour<LibraryPowers>(colour, pixel_class, x, y, effects);
}

}  // namespace zorvane::render
