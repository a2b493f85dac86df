/*
 * Paints numbered backdrop pictures procedurally into a byte buffer. The index picks a recipe with
 * size, channels, colours and painter, and also sets the noise seed. For each block the painter
 * gets its centre as fractions u across and v down, returns a colour, and the block's pixels are
 * filled with it. All variation comes from a hash of lattice positions and seed, so blocks do not
 * depend on the order in which they are painted.
 */
#include "tools/backdrop_art/backdrop_painting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zorvane::tools {

namespace {

using Rgb = std::array<float, 3>;

// Every feature is painted on blocks of this many pixels square: the pictures stay small in the
// program, and the runtime's samplers smooth them when scaled.
constexpr uint32_t kBlock = 4;

Rgb mix(const Rgb& a, const Rgb& b, float t) {
  // Callers rely on this clamp: the dune weight drops to -0.2 and the comet's glow can pass 1.
  t = std::clamp(t, 0.0F, 1.0F);
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

float smooth(float t) {
  // Has zero slope at 0 and 1, which hides the lattice lines in the noise: 0.25 gives 0.156.
  // Expects t already within 0 to 1.
  return t * t * (3 - 2 * t);
}

// Mixes by multiplication and shifts on unsigned values, where overflow is well defined.
uint32_t hash(uint32_t i, uint32_t k, uint32_t seed) {
  uint32_t v = (i * 0x5F356495U) ^ (k * 0xE336BEB9U) ^ (seed * 0x9E3779B9U);
  v ^= v >> 16;
  v *= 0x85EBCA77U;
  v ^= v >> 13;
  v *= 0xC2B2AE35U;
  v ^= v >> 16;
  return v;
}

float hash_unit(uint32_t i, uint32_t k, uint32_t seed) {
  // Both 0 and 1 can occur. A test of the form `< share` passes for about that share of the
  // inputs.
  return static_cast<float>(hash(i, k, seed) & 0xFFFF) / 65535.0F;
}

// Value noise on a lattice of `cells` columns that wraps across u, so panoramas join.
float noise(float u, float v, uint32_t cells, uint32_t seed) {
  const float x = u * static_cast<float>(cells);
  const float y = v * static_cast<float>(cells);
  const float fx = x - std::floor(x);
  const float fy = y - std::floor(y);
  // Adding `cells` before the second remainder brings negative columns back into range: -1 of 8
  // becomes 7.
  const auto ix =
      static_cast<uint32_t>(static_cast<int64_t>(std::floor(x)) % cells + cells) % cells;
  // Rows do not wrap; the offset keeps them from going negative down to -4096.
  const auto iy = static_cast<uint32_t>(static_cast<int64_t>(std::floor(y)) + 4096);
  // The last column blends into column 0, which makes the left and right edges meet.
  const uint32_t jx = (ix + 1) % cells;
  const float a =
      hash_unit(ix, iy, seed) + (hash_unit(jx, iy, seed) - hash_unit(ix, iy, seed)) * smooth(fx);
  const float b = hash_unit(ix, iy + 1, seed) +
                  (hash_unit(jx, iy + 1, seed) - hash_unit(ix, iy + 1, seed)) * smooth(fx);
  return a + (b - a) * smooth(fy);
}

float fbm(float u, float v, uint32_t cells, uint32_t seed) {
  float sum = 0;
  float weight = 0.5F;
  for (uint32_t octave = 0; octave < 4; ++octave) {
    // Each octave doubles the lattice and halves the weight. The column count stays whole, so
    // every octave still wraps across u.
    sum += weight * noise(u, v, cells << octave, seed + octave);
    weight *= 0.5F;
  }
  // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375, so this restores the range 0 to 1.
  return sum / 0.9375F;
}

enum class Feature { kNone, kMountains, kDunes, kCity, kNebula, kDebris, kComet, kLimb, kSea };

// The recipes fill this by position, so the field order matters. Some features give the colours
// another role: the nebula uses cloud and ground for its two gases, and the comet glows in the
// cloud colour.
struct Panorama {
  Rgb top;
  Rgb horizon;
  Rgb ground;
  Rgb cloud;
  float clouds;  // 0: clear, 1: overcast
  float stars;   // share of blocks lit as stars
  Feature feature;
};

// As a fraction of the height from the top: about row 521 of 724.
constexpr float kHorizon = 0.72F;

// Layers go from back to front: sky, stars, nebula, clouds and then the feature, each covering
// what came before.
Rgb paint_panorama(const Panorama& p, float u, float v, uint32_t seed, uint32_t bx, uint32_t by) {
  // The exponent holds the top colour for longer: halfway to the horizon the blend is only 0.33.
  Rgb c = mix(p.top, p.horizon, std::pow(std::clamp(v / kHorizon, 0.0F, 1.0F), 1.6F));
  // Stars thin out downwards: a share of 0.01 is down to 0.005 at half height. Each star fills one
  // block.
  if (p.stars > 0 && hash_unit(bx, by, seed + 99) < p.stars * (1 - v))
    c = mix(c, {255, 250, 235}, 0.9F);
  if (p.feature == Feature::kNebula) {
    // The first gas starts at a noise of 0.4 and is fullest from 0.8; the second starts at 0.55.
    const float n = fbm(u, v * 0.35F, 6, seed + 5);
    c = mix(c, p.cloud, smooth(std::clamp((n - 0.4F) * 2.5F, 0.0F, 1.0F)) * 0.8F);
    c = mix(c, p.ground,
            smooth(std::clamp((fbm(u, v * 0.35F, 9, seed + 17) - 0.55F) * 3, 0.0F, 1.0F)));
  }
  if (p.clouds > 0 && v < kHorizon + 0.05F) {
    // Scaling v by 0.3 suits the wide picture: at 2172 by 724 pixels a lattice cell of the first
    // octave is about 272 wide and 302 high.
    const float n = fbm(u, v * 0.3F, 8, seed);
    // More cloud lowers the threshold: 0.45 starts covering at a noise of 0.55 and is complete at
    // about 0.88.
    const float cover = smooth(std::clamp((n - (1 - p.clouds)) * 3, 0.0F, 1.0F));
    c = mix(c, mix(p.cloud, p.horizon, v * 0.5F), cover);
  }
  // v is held fixed, so this is a skyline that varies only across the picture and joins at its
  // edges.
  const float ridge = fbm(u, 0.5F, 12, seed + 31);
  switch (p.feature) {
    case Feature::kMountains: {
      // Squaring the ridge sharpens the peaks: 0.5 puts the top at 0.615. The snow weight below is
      // 0.6 at the summit and reaches 0 at 0.05 further down.
      const float peak = kHorizon - 0.05F - 0.22F * ridge * ridge;
      if (v > peak)
        c = mix(p.ground, {235, 240, 245}, std::clamp((peak + 0.05F - v) * 12, 0.0F, 1.0F));
      break;
    }
    case Feature::kDunes:
      if (v > kHorizon - 0.04F * ridge)
        c = mix(p.ground, p.horizon, 0.4F * std::sin(40 * v + 9 * ridge) + 0.2F);
      break;
    case Feature::kCity:
      // Rounding the ridge down to fifths makes flat roofs: 0.5 becomes 0.4, which puts the roof
      // at 0.672.
      if (v > kHorizon - 0.12F * std::floor(ridge * 5) / 5) {
        c = p.ground;
        if (hash_unit(bx, by, seed + 7) < 0.22F) c = {255, 214, 140};
      }
      break;
    case Feature::kDebris:
      // Dividing the block numbers by 3 gives neighbouring blocks the same hash, so each piece is
      // 3 by 3 blocks, or 12 pixels square.
      if (hash_unit(bx / 3, by / 3, seed + 3) < 0.02F)
        c = mix(p.cloud, p.ground, noise(u, v, 40, seed));
      break;
    case Feature::kComet: {
      const float du = u - 0.6F;
      const float dv = (v - 0.35F) * 3;
      // A round-off head plus a tail that runs only towards smaller u. The tail starts at 0.6 and
      // at 0.25 from the head is down to about 0.08.
      const float glow =
          std::exp(-(du * du + dv * dv) * 400) +
          std::exp(-dv * dv * 60) * std::exp(-std::max(-du, 0.0F) * 8) * (du < 0 ? 0.6F : 0.0F);
      c = mix(c, p.cloud, glow);
      break;
    }
    case Feature::kLimb: {
      // One full cosine cycle makes the edge meet itself at both sides: 0.63 at u = 0, 0.47 in the
      // middle.
      const float rise = 0.55F + 0.08F * std::cos(2 * std::numbers::pi_v<float> * u);
      if (v > rise) c = mix(p.ground, p.cloud, fbm(u, v, 10, seed + 11) * (1 - (v - rise)));
      break;
    }
    case Feature::kSea:
      // Six times the lattice rows squeeze the noise into flat streaks that read as waves.
      if (v > kHorizon) c = mix(p.ground, p.cloud, 0.25F * noise(u, v * 6, 64, seed + 2));
      break;
    default:
      // The nebula has no case above, so it gets this ground band too. The blend is complete at
      // about v = 0.89.
      if (v > kHorizon) c = mix(p.horizon, p.ground, (v - kHorizon) * 6);
      break;
  }
  return c;
}

enum class Body { kCratered, kStorm, kBanded, kCloud, kFace, kOcean, kLava };

struct Planet {
  Body body;
  Rgb dark;
  Rgb light;
};

// A round body centred in the square, lit from the upper left; oceans and lava fill the square.
Rgb paint_body(const Planet& p, float u, float v, uint32_t seed, float& alpha) {
  alpha = 1;
  if (p.body == Body::kOcean || p.body == Body::kLava) {
    const float n = fbm(u, v, 10, seed);
    // The sixth power leaves only narrow bright veins: a sine of 0.8 contributes just 0.26.
    const float t = p.body == Body::kLava ? std::pow(std::abs(std::sin(n * 18)), 6.0F) : n;
    return mix(p.dark, p.light, t);
  }
  // Puts the disc's edge at 1, with a margin of 5% of the picture on each side.
  const float x = (u - 0.5F) / 0.45F;
  const float y = (v - 0.5F) / 0.45F;
  const float r2 = x * x + y * y;
  if (r2 > 1) {
    // A picture with three channels stores no alpha, so its corners are simply black.
    alpha = 0;
    return {0, 0, 0};
  }
  const float z = std::sqrt(1 - r2);
  // Treats the disc as a sphere with z towards the viewer. The centre gets 0.845, and the lower
  // right edge falls below zero and is clamped to black.
  const float light = std::clamp(0.25F + 0.85F * (-0.5F * x - 0.5F * y + 0.7F * z), 0.0F, 1.0F);
  float t = 0.5F;
  switch (p.body) {
    case Body::kCratered: {
      t = 0.4F + 0.3F * fbm(u, v, 12, seed);
      for (uint32_t k = 0; k < 24; ++k) {
        const float cx = hash_unit(k, 1, seed) * 1.6F - 0.8F;
        const float cy = hash_unit(k, 2, seed) * 1.6F - 0.8F;
        const float cr = 0.04F + 0.12F * hash_unit(k, 3, seed);
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / cr;
        // Overlapping craters build up: inside two floors 0.5 becomes 0.3 and then 0.18, while a
        // later rim sets 0.95 whatever was there.
        if (d < 1) t = d > 0.8F ? 0.95F : t * 0.6F;
      }
      break;
    }
    case Body::kStorm: {
      // Adding the radius to the angle winds the arms into a spiral. The factor 3 on the next line
      // must stay whole, or a seam would show where atan2 jumps from pi to -pi.
      const float angle = std::atan2(y, x) + 3 * std::sqrt(r2);
      t = 0.5F + 0.5F * std::sin(angle * 3 + 6 * fbm(u, v, 6, seed));
      break;
    }
    case Body::kBanded:
      t = 0.5F + 0.5F * std::sin(y * 14 + 2.5F * fbm(u, v, 8, seed));
      break;
    case Body::kCloud:
      t = fbm(u, v, 8, seed);
      // Opaque up to a squared radius of 0.75, then fading to nothing at the edge; it shows only
      // in pictures with four channels.
      alpha = std::clamp((1 - r2) * 4, 0.0F, 1.0F);
      break;
    case Body::kFace: {
      t = 0.6F + 0.2F * fbm(u, v, 10, seed);
      // True inside the ellipse with centre (cx, cy) and half-axes rx and ry, in disc coordinates.
      const auto in = [&](float cx, float cy, float rx, float ry) {
        return ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry) < 1;
      };
      if (in(-0.35F, -0.25F, 0.14F, 0.1F) || in(0.35F, -0.25F, 0.14F, 0.1F)) t = 0.1F;
      if (in(0, 0.4F, 0.4F, 0.08F)) t = 0.15F;
      break;
    }
    default:
      break;
  }
  const Rgb surface = mix(p.dark, p.light, t);
  return {surface[0] * light, surface[1] * light, surface[2] * light};
}

Rgb paint_vortex(float u, float v, uint32_t seed) {
  const float x = (u - 0.5F) * 2;
  const float y = (v - 0.5F) * 2;
  const float r = std::sqrt(x * x + y * y);
  // Four arms, again a whole number because of the jump in atan2; the term 9 * r winds them up.
  const float arms = std::sin(std::atan2(y, x) * 4 + 9 * r + 3 * fbm(u, v, 6, seed));
  const float glow = std::exp(-r * 2.5F);
  return mix(mix(Rgb{20, 6, 40}, Rgb{120, 40, 200}, 0.5F + 0.5F * arms), Rgb{255, 240, 255}, glow);
}

struct Recipe {
  uint32_t width;
  uint32_t height;
  uint32_t channels;
  int painter;  // 0 panorama, 1 body, 2 vortex
  Panorama sky;
  Planet planet;
};

constexpr Panorama kNoSky{};
constexpr Planet kNoPlanet{};

Recipe panorama(const Panorama& sky, uint32_t channels = 3, uint32_t width = 2172,
                uint32_t height = 724) {
  return {width, height, channels, 0, sky, kNoPlanet};
}

Recipe planet(Body body, const Rgb& dark, const Rgb& light, uint32_t channels = 3) {
  return {1254, 1254, channels, 1, kNoSky, {body, dark, light}};
}

// Indices 0 to 37 are valid. The index also feeds the seed, so moving a recipe to another case
// changes its noise as well as its number.
Recipe recipe(uint32_t index) {
  using F = Feature;
  switch (index) {
    case 0:
      return panorama(
          {{40, 90, 180}, {170, 205, 235}, {70, 90, 80}, {250, 250, 255}, 0.45F, 0, F::kMountains});
    case 1:
      return panorama(
          {{50, 30, 90}, {240, 140, 90}, {40, 30, 50}, {200, 110, 140}, 0.4F, 0.002F, F::kNone});
    case 2:
      return panorama({{10, 12, 20}, {50, 55, 70}, {15, 15, 20}, {70, 75, 90}, 0.8F, 0, F::kNone});
    case 3:
      return panorama(
          {{90, 150, 210}, {230, 215, 180}, {200, 160, 100}, {255, 255, 250}, 0.15F, 0, F::kDunes});
    case 4:
      return panorama(
          {{0, 0, 8}, {60, 120, 220}, {30, 70, 150}, {240, 245, 255}, 0.55F, 0.004F, F::kSea});
    case 5:
      return panorama(
          {{0, 0, 0}, {140, 40, 20}, {50, 15, 10}, {90, 80, 80}, 0.5F, 0.004F, F::kNone});
    case 6:
      return panorama(
          {{5, 8, 30}, {40, 50, 100}, {15, 15, 25}, {60, 60, 90}, 0.2F, 0.01F, F::kCity});
    case 7:
      return panorama(
          {{5, 0, 15}, {30, 10, 40}, {40, 80, 220}, {220, 50, 60}, 0, 0.008F, F::kNebula});
    case 8:
      return panorama(
          {{100, 160, 230}, {210, 230, 250}, {120, 150, 90}, {255, 255, 255}, 0.7F, 0, F::kNone});
    case 9:
      return panorama(
          {{120, 80, 20}, {250, 200, 90}, {110, 70, 20}, {255, 230, 150}, 0.65F, 0, F::kNone});
    case 10:
      return panorama(
          {{120, 160, 220}, {250, 200, 140}, {220, 130, 60}, {255, 240, 220}, 0.1F, 0, F::kDunes});
    case 11:
      return panorama({{150, 180, 210},
                       {225, 235, 245},
                       {200, 210, 225},
                       {250, 250, 255},
                       0.3F,
                       0,
                       F::kMountains});
    case 12:
      return panorama(
          {{30, 110, 120}, {150, 210, 200}, {40, 90, 80}, {230, 250, 245}, 0.5F, 0, F::kNone});
    case 13:
      return panorama(
          {{60, 120, 200}, {190, 220, 240}, {20, 70, 140}, {250, 250, 255}, 0.5F, 0, F::kSea});
    case 14:
      return panorama(
          {{5, 10, 30}, {30, 40, 80}, {10, 20, 40}, {50, 60, 90}, 0.15F, 0.01F, F::kCity});
    case 15:
      return panorama(
          {{70, 140, 220}, {200, 225, 245}, {30, 100, 160}, {255, 255, 255}, 0.3F, 0, F::kSea});
    case 16:
      return panorama(
          {{60, 10, 20}, {200, 80, 60}, {60, 20, 20}, {230, 90, 80}, 0.6F, 0, F::kNone});
    case 17:
      return panorama({{80, 140, 200},
                       {190, 220, 220},
                       {50, 110, 50},
                       {245, 250, 245},
                       0.3F,
                       0,
                       F::kMountains});
    case 18:
      return panorama(
          {{10, 5, 35}, {70, 40, 110}, {20, 15, 30}, {90, 60, 120}, 0.25F, 0.006F, F::kCity}, 3,
          2164, 727);
    case 19:
      return panorama(
          {{0, 0, 5}, {10, 10, 20}, {60, 50, 45}, {140, 120, 100}, 0, 0.006F, F::kDebris});
    case 20:
      return panorama(
          {{0, 0, 5}, {15, 10, 25}, {90, 90, 100}, {160, 160, 170}, 0, 0.01F, F::kDebris});
    case 21:
      return panorama(
          {{10, 0, 0}, {40, 10, 5}, {255, 200, 80}, {230, 90, 30}, 0, 0.006F, F::kNebula});
    case 22:
      return panorama({{0, 0, 10}, {10, 20, 40}, {0, 0, 0}, {200, 240, 255}, 0, 0.008F, F::kComet});
    case 23:
      return planet(Body::kCratered, {60, 58, 55}, {200, 195, 185});
    case 24:
      return planet(Body::kStorm, {90, 40, 30}, {240, 200, 150});
    case 25:
      return planet(Body::kBanded, {140, 100, 60}, {245, 225, 190});
    case 26:
      return planet(Body::kCloud, {40, 90, 200}, {230, 240, 255}, 4);
    case 27:
      return panorama(
          {{90, 20, 10}, {250, 120, 40}, {60, 20, 10}, {255, 170, 90}, 0.5F, 0, F::kNone});
    case 28:
      return panorama(
          {{0, 0, 5}, {10, 30, 25}, {20, 90, 60}, {120, 220, 170}, 0, 0.008F, F::kLimb});
    case 29:
      // The picture is twice as wide as it is high and the vortex works in fractions, so the swirl
      // comes out as a wide oval.
      return {1774, 887, 3, 2, kNoSky, kNoPlanet};
    case 30:
      return planet(Body::kCloud, {200, 130, 40}, {120, 170, 240});
    case 31:
      return panorama(
          {{40, 0, 0}, {255, 110, 20}, {80, 10, 0}, {255, 200, 60}, 0.55F, 0, F::kNone});
    case 32:
      return panorama(
          {{30, 10, 60}, {120, 80, 180}, {40, 20, 60}, {200, 160, 255}, 0.6F, 0.004F, F::kNone}, 4);
    case 33:
      return planet(Body::kFace, {90, 90, 100}, {220, 220, 230}, 4);
    case 34:
      return panorama({{0, 0, 0}, {5, 5, 15}, {0, 0, 0}, {0, 0, 0}, 0, 0.012F, F::kNone});
    case 35:
      return planet(Body::kOcean, {10, 50, 110}, {80, 170, 220});
    case 36:
      return planet(Body::kLava, {40, 5, 0}, {255, 170, 30});
    case 37:
      return panorama(
          {{40, 20, 30}, {160, 70, 50}, {60, 25, 20}, {120, 60, 50}, 0.35F, 0, F::kMountains});
    default:
      throw std::out_of_range("backdrop index out of range");
  }
}

uint8_t byte(float value) {
  // Adding 0.5 after the clamp rounds to nearest, and 255.5 still truncates to 255.
  return static_cast<uint8_t>(std::clamp(value, 0.0F, 255.0F) + 0.5F);
}

}  // namespace

PaintedBackdrop paint_backdrop(uint32_t index) {
  const Recipe r = recipe(index);
  PaintedBackdrop out{r.width, r.height, r.channels, {}};
  out.bytes.resize(size_t{r.width} * r.height * r.channels);
  const uint32_t seed = 1000 + index * 77;
  // Rounds up so that a partial block covers the remainder: 1254 pixels need 314 blocks, the last
  // only 2 pixels wide.
  const uint32_t blocks_x = (r.width + kBlock - 1) / kBlock;
  const uint32_t blocks_y = (r.height + kBlock - 1) / kBlock;
  for (uint32_t by = 0; by < blocks_y; ++by) {
    for (uint32_t bx = 0; bx < blocks_x; ++bx) {
      // Sampling at block centres keeps u strictly between 0 and 1, so the first and last columns
      // of a panorama are neighbours rather than duplicates.
      const float u = (static_cast<float>(bx) + 0.5F) / static_cast<float>(blocks_x);
      const float v = (static_cast<float>(by) + 0.5F) / static_cast<float>(blocks_y);
      float alpha = 1;
      Rgb c;
      if (r.painter == 0) {
        c = paint_panorama(r.sky, u, v, seed, bx, by);
        // The body painter sets its own alpha; a panorama with four channels gets a noisy one
        // between 0.6 and 1 here.
        if (r.channels == 4) alpha = 0.6F + 0.4F * fbm(u, v, 8, seed + 50);
      } else if (r.painter == 1) {
        c = paint_body(r.planet, u, v, seed, alpha);
      } else {
        c = paint_vortex(u, v, seed);
      }
      const std::array<uint8_t, 4> pixel{byte(c[0]), byte(c[1]), byte(c[2]), byte(alpha * 255)};
      // The limits clip blocks at the right and bottom edges, where writing all 4 pixels would
      // spill into the next row or past the buffer.
      for (uint32_t y = by * kBlock; y < std::min(r.height, (by + 1) * kBlock); ++y) {
        for (uint32_t x = bx * kBlock; x < std::min(r.width, (bx + 1) * kBlock); ++x) {
          uint8_t* p = out.bytes.data() + (size_t{y} * r.width + x) * r.channels;
          // Copies only as many bytes as there are channels, so alpha is dropped from pictures
          // with three.
          std::copy_n(pixel.begin(), r.channels, p);
        }
      }
    }
  }
  return out;
}

}  // namespace zorvane::tools
