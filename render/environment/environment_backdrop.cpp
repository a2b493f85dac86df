// The backdrop branch of the environment pass: whether the backdrop covers a background pixel,
// where it samples, the light style and colour ramp, the haze and ground fade of the ground
// codes, the sky tints and the brightness gain.
#include <cmath>

#include "render/backdrops/backdrop_regions.h"
#include "render/backdrops/backdrop_styles.h"
#include "render/environment/backdrop_branch.h"
#include "render/environment/environment_colour.h"
#include "render/environment/environment_pixels.h"

namespace zorvane::render {

namespace {

using backdrop_branch::Coverage;
using backdrop_branch::decide_coverage;
using backdrop_branch::kForegroundClass;

int code_of(float p3) {
  return backdrop_branch::projection_code(p3);
}

bool is_ground_code(int code) {
  return code == 6 || code == 7 || code == 8 || code == 10;
}

bool in_city_moon(float x, float y) {
  for (const MoonDisc& moon : kCityMoons) {
    const float nx = (x - moon.x) / moon.radius;
    const float ny = (y - moon.y) / moon.radius;
    if (nx * nx + ny * ny <= 1) return true;
  }
  return false;
}

// value + amount * wave(angle). Below the swirl band the amount is zero, and the wave of a
// finite angle is finite, so the sum is the value itself unless the value is a zero (whose sign
// the wave's sign would decide): the wave is then not worked out.
template <typename Wave>
float swirl(float value, float amount, float angle, Wave wave) {
  if (amount == 0 && value != 0 && std::isfinite(angle)) return value;
  return value + amount * wave(angle);
}

}  // namespace

int backdrop_branch::projection_code(float p3) {
  return p3 == std::floor(p3) && p3 >= 0 && p3 <= 10 ? static_cast<int>(p3) : -1;
}

Coverage backdrop_branch::decide_coverage(const EnvironmentEffects& e, float u, float y, float line,
                                          int cls, int code) {
  const float a = e.horizon_offset;
  const float b = e.horizon_slope;
  const BackdropDescriptor& p = e.descriptor;
  const BackdropShapes& q = e.shapes;
  if (code == 8 && in_city_moon(u + q[1][0], y + q[1][1])) {
    return {cls == kSkyPixelClass || BackdropImage::covers(u, y, a, b, p, q), false};
  }
  if (cls == kForegroundClass) return {};
  if ((code == 0 || code == 6 || code == 8) && cls != kSkyPixelClass) {
    // Only unclassified pixels above the horizon may show the panorama.
    return {cls == 0 && line > y && BackdropImage::covers(u, y, a, b, p, q), false};
  }
  if (code == 6 || code == 8) return {true, false};
  if (code == 0) {
    BackdropDescriptor panorama = p;
    panorama[3] = 1;
    return {BackdropImage::covers(u, y, a, b, panorama, q), false};
  }
  return {BackdropImage::covers(u, y, a, b, p, q), true};
}

BackdropPosition backdrop_branch::sky_motion(const EnvironmentEffects& e, BackdropPosition at) {
  const float k = clamp_unit((0.72F - at.v) / 0.2F);
  if (e.motion == 2) {
    const BackdropPosition before = at;
    at.u = swirl(before.u, 0.012F * k, 6 * before.v + 0.15F * e.phase,
                 [](float a) { return std::sin(a); });
    at.v = swirl(before.v, 0.008F * k, 9 * before.u + 0.1F * e.phase,
                 [](float a) { return std::cos(a); });
  } else if (e.motion == 1) {
    at.u += 0.006F * k * e.phase;
  }
  return at;
}

namespace {

struct Styled {
  BackdropPosition at;
  Rgb colour;
};

// Coordinates with the sky motion, the projected sample and the light style.
Styled styled_sample(const EnvironmentEffects& e, float u, float y, const BackdropDescriptor& p,
                     const BackdropShapes& q) {
  const BackdropPosition at = backdrop_branch::sky_motion(
      e, BackdropImage::coordinates(u, y, e.horizon_offset, e.horizon_slope, e.scroll, p, q));
  const std::array<float, 3> params{e.scroll * p[0], p[1] == 0 ? 1 : p[0] / p[1], p[2]};
  const Rgb colour = e.backdrop->sample_projected(at.u, at.v, p[3], params);
  return {at, backdrop_style(colour, at, e.style, e.motion == 0 ? 0.0F : e.phase)};
}

}  // namespace

bool draw_backdrop_pixel(const EnvironmentEffects& e, LogicalPixel pixel, int32_t cls,
                         uint8_t* rgb) {
  const int code = code_of(e.descriptor[3]);
  if (cls == kForegroundClass && code != 8) return false;
  const float u = pixel.x + e.backdrop_x_offset;
  const float y = pixel.y;
  const Coverage coverage = decide_coverage(e, u, y, horizon_line(e, pixel.x), cls, code);
  if (!coverage.drawn) return false;

  const BackdropShapes& q = e.shapes;
  const Styled first = styled_sample(e, u, y, e.descriptor, q);
  const float cv = first.at.v;
  Rgb colour = backdrop_ramp_colour(first.colour, e.ramp);
  const bool limb = code == 9 && cv >= 0.625F;
  if (limb) colour = BackdropImage::limb_colour(colour, e.ramp);

  const bool ground = is_ground_code(code) && cv >= 2;
  const bool hazy = ground && code != 8 && q[1][2] < 0;
  if (ground) {
    if (hazy) {
      const float h = smoothstep(clamp_unit((cv - 2) / std::max(q[1][1], 0.0001F)));
      for (float& c : colour) c = (1 - 0.65F * h) * (0.32F * (1 - h) * (255 - c) + c);
    }
    colour = BackdropImage::moon_colour(colour, first.at, e.ramp);
  }

  std::array<float, 4> tint{0, 0, 0, 1};
  if (!limb && (cv < 2 || !is_ground_code(code))) {
    const bool below = y >= horizon_line(e, u);
    tint = below && coverage.general ? e.tints[1] : e.tints[0];
  }

  float fade = 1;
  Rgb sky{0, 0, 0};
  if (hazy) {
    fade = 1 - smoothstep(clamp_unit(((cv - 2) - q[1][0]) / std::max(q[1][1] - q[1][0], 0.0001F)));
    if (fade < 1) {
      // The far ground dissolves into the plain sky panorama.
      BackdropDescriptor plain = e.descriptor;
      plain[3] = code == 10 ? 10 : 6;
      const Styled second = styled_sample(e, u, y, plain, BackdropShapes{});
      for (size_t i = 0; i < 3; ++i)
        sky[i] = e.tints[0][3] * second.colour[i] + 255 * e.tints[0][i];
    }
  }

  for (size_t i = 0; i < 3; ++i) {
    const float c = colour[i] * tint[3] + 255 * tint[i];
    rgb[i] = round_channel(interpolate(sky[i], c, fade) * e.gain);
  }
  return true;
}

}  // namespace zorvane::render
