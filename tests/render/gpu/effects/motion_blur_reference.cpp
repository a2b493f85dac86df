/*
 * Works on the CPU in double precision, pixel by pixel. For an exposure, every visible world pixel
 * is drawn again from its still colour at each shutter instant; the drawn colours are summed in
 * linear light, and their mean is encoded back to sRGB bytes. The guides are built on a separate
 * path that shares only the world test and the depth test with the exposure. No state is kept
 * between calls, and the spans passed in must cover every pixel.
 */
#include "tests/render/gpu/effects/motion_blur_reference.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render::test {

namespace {

double to_linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double to_srgb(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Rounds to the nearest of 256 levels, halves upwards: 0.5 becomes floor(127.5 + 0.5) / 255 = 128
// / 255.
double eight_bit(double c) {
  return std::floor(std::clamp(c, 0.0, 1.0) * 255 + 0.5) / 255;
}

bool positive_finite(double v) {
  return std::isfinite(v) && v > 0;
}

using ExposedColour = std::array<double, 3>;

// Draws the particles at instant t over an sRGB colour of pixel (x, y).
ExposedColour draw(ExposedColour colour, double x, double y, double nearest, double t,
                   const MotionBlurParticleBlock& block, const ParticleShutter& shutter) {
  for (double& c : colour) c = eight_bit(c);
  // Each particle takes three consecutive rows and one previous row. Block order matters, because
  // kind 7 covers what is already drawn while the other kinds add light to it.
  for (uint32_t k = 0; k < block.count; ++k) {
    const ParticleRow& place = block.rows[3 * k];
    const ParticleRow& kind_row = block.rows[3 * k + 1];
    const ParticleRow& tint = block.rows[3 * k + 2];
    const ParticleRow& previous = block.previous[k];
    const double kind = kind_row[0];
    double px = place[0], py = place[1], depth = kind_row[1], size = place[2];
    double phase = kind_row[2];
    // Without usable history the particle stays at its current place, size and phase for every t.
    if (previous[3] != 0 && shutter.history_valid && shutter.ratio > 0) {
      const double dx = (previous[0] - place[0]) * shutter.ratio;
      const double dy = (previous[1] - place[1]) * shutter.ratio;
      const double dz = (previous[2] - kind_row[1]) * shutter.ratio;
      // Motion, like a pixel's, reaches at most twice the blur radius.
      const double m = std::max(std::abs(dx), std::abs(dy));
      // One factor shortens x, y and depth alike, so the direction is kept. With radius 8 and a
      // motion of (30, 40), it is 16 / 50 = 0.32. The test on m avoids dividing by zero when the
      // particle moves only in depth.
      const double limit = m > 0 ? std::min(1.0, 2 * shutter.radius / std::hypot(dx, dy)) : 1.0;
      depth = kind_row[1] + dz * t * limit;
      // Drops the particle for this instant only; it can still be drawn at another t. The lower
      // bound also keeps the division by depth below well defined.
      if (depth < 32 || depth > 10000) continue;
      px += dx * t * limit;
      py += dy * t * limit;
      // Size goes with the inverse of depth: 10 at depth 100 becomes 5 at depth 200.
      size = place[2] * kind_row[1] / depth;
      if (kind == 7) phase -= t * block.exposure * limit;
    }
    // A particle up to 8 units behind the surface is still drawn: over a surface at 100 it
    // disappears only beyond 108. An infinite nearest hides nothing.
    if (positive_finite(nearest) && nearest + 8 < depth) continue;
    const double ox = x - px, oy = y - py;
    const double aspect = kind == 4 ? 5 : 1;
    const double extent = size + 4 * block.scale;
    if (std::abs(ox) > extent || std::abs(oy) > extent * aspect) continue;
    if (kind == 7) {
      // A square spinning eleven radians per unit of phase.
      const double angle = 11 * phase;
      const double rx = ox * std::cos(angle) - oy * std::sin(angle);
      const double ry = ox * std::sin(angle) + oy * std::cos(angle);
      // Coverage falls linearly to zero at the square's edge. With size 10 and scale 2 the ramp is
      // 1 wide, so a distance of 9.25 gives 0.75 before the factor place[3].
      const double cover = std::clamp((size - std::max(std::abs(rx), std::abs(ry))) /
                                          std::max(0.5, 0.5 * block.scale),
                                      0.0, 1.0) *
                           place[3];
      for (size_t c = 0; c < 3; ++c) colour[c] = colour[c] * (1 - cover) + tint[c] * cover;
    } else {
      // The falloff is squared below, so halfway out a quarter of the tint is added. The lower
      // bound of 0.5 keeps the divisor above zero.
      const double f = std::max(0.0, 1 - std::hypot(ox, oy / aspect) / std::max(size, 0.5));
      for (size_t c = 0; c < 3; ++c) colour[c] += tint[c] * f * f * place[3];
    }
  }
  // Added light may pass 1 inside the loop and is clamped only here, after the last particle.
  for (double& c : colour) c = eight_bit(c);
  return colour;
}

}  // namespace

bool world_pixel(uint32_t word) {
  const uint32_t tag = (word >> 8) & 0xFF;
  return tag <= 5 && (tag != 1 || (word & (1u << 28)) != 0);
}

std::vector<MotionBlurGuide> motion_guides(std::span<const uint32_t> words,
                                           std::span<const float> depth,
                                           std::span<const std::array<float, 4>> motion) {
  std::vector<MotionBlurGuide> guides(words.size());
  for (size_t k = 0; k < words.size(); ++k) {
    if (!world_pixel(words[k])) continue;
    guides[k].blurrable = true;
    // Such a pixel stays blurrable but keeps the default depth and motion of its guide.
    if (!positive_finite(depth[k])) continue;
    guides[k].depth = depth[k];
    const auto& m = motion[k];
    // The depth tolerance is relative above 100 and fixed below: 0.01 at depth 1000, 0.001 at
    // depth 50.
    if (m[3] == 1 && std::isfinite(m[0]) && std::isfinite(m[1]) && std::isfinite(m[2]) &&
        std::abs(m[2] - depth[k]) <= std::max(depth[k] * 0.00001f, 0.001f)) {
      guides[k].motion_x = m[0];
      guides[k].motion_y = m[1];
      guides[k].has_motion = true;
    }
  }
  return guides;
}

std::vector<uint8_t> expose_particles(const StillFrame& frame, const MotionBlurParticleBlock& block,
                                      const ParticleShutter& shutter) {
  // Starting from a copy keeps the alpha of every pixel and all bytes of the skipped ones.
  std::vector<uint8_t> out(frame.rgba.begin(), frame.rgba.end());
  const uint32_t n = shutter.samples;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t k = size_t{y} * frame.width + x;
      if (!world_pixel(frame.words[k]) || frame.rgba[4 * k + 3] == 0) continue;
      const ExposedColour base{frame.rgba[4 * k] / 255.0, frame.rgba[4 * k + 1] / 255.0,
                               frame.rgba[4 * k + 2] / 255.0};
      // A still world pixel is its own nearest surface.
      const double nearest = positive_finite(frame.depth[k]) ? frame.depth[k] : INFINITY;
      ExposedColour total{0, 0, 0};
      for (uint32_t j = 0; j < n; ++j) {
        // Instants are spread evenly with both ends included: five samples give -0.5, -0.25, 0,
        // 0.25 and 0.5. A single sample sits at 0, which also avoids dividing by n - 1 = 0.
        const double t = n == 1 ? 0.0 : static_cast<double>(j) / (n - 1) - 0.5;
        const ExposedColour drawn = draw(base, x, y, nearest, t, block, shutter);
        for (size_t c = 0; c < 3; ++c) total[c] += to_linear(drawn[c]);
      }
      for (size_t c = 0; c < 3; ++c) {
        // The mean is taken before encoding: half black and half white gives 0.5 in linear light,
        // which is byte 188 and not 128.
        const double value = to_srgb(std::clamp(total[c] / n, 0.0, 1.0));
        out[4 * k + c] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
      }
    }
  }
  return out;
}

}  // namespace zorvane::render::test
