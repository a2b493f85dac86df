// Draws the window icon, 64 by 64 pixels: a delta-wing fighter climbing across a ringed planet on
// a night-blue tile, supersampled 4 x 4 per pixel, and writes it as PNG.
//
// usage: zorvane_window_icon_art OUTPUT.png
#include <lodepng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 64;
constexpr int kSamples = 4;

struct Colour {
  float r, g, b, a;
};

Colour over(Colour top, Colour bottom) {
  const float a = top.a + bottom.a * (1 - top.a);
  if (a <= 0) return {0, 0, 0, 0};
  const auto mix = [&](float t, float u) { return (t * top.a + u * bottom.a * (1 - top.a)) / a; };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// Signed area test: the point lies inside the triangle (a, b, c) in either winding.
bool inside_triangle(float x, float y, std::array<float, 6> t) {
  const auto edge = [&](float ax, float ay, float bx, float by) {
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
  };
  const float e0 = edge(t[0], t[1], t[2], t[3]);
  const float e1 = edge(t[2], t[3], t[4], t[5]);
  const float e2 = edge(t[4], t[5], t[0], t[1]);
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// The colour at a point of the 64-unit tile.
Colour sample(float x, float y) {
  Colour colour{0, 0, 0, 0};
  // The tile: rounded square, night blue darkening downwards.
  const float cx = std::clamp(x, 8.0f, 56.0f);
  const float cy = std::clamp(y, 8.0f, 56.0f);
  if (std::hypot(x - cx, y - cy) > 8.0f) return colour;
  colour = {0.04f, 0.07f + 0.05f * (1 - y / kSize), 0.20f + 0.12f * (1 - y / kSize), 1};

  // A few stars.
  constexpr std::array<std::array<float, 2>, 6> kStars{
      {{12, 14}, {50, 10}, {44, 22}, {9, 40}, {56, 46}, {22, 54}}};
  for (const auto& star : kStars) {
    if (std::hypot(x - star[0], y - star[1]) < 0.9f) colour = over({1, 1, 0.9f, 0.9f}, colour);
  }

  // The planet, lower left, lit from the upper right.
  const float px = x - 22;
  const float py = y - 42;
  const float pr = std::hypot(px, py);
  // The ring behind the planet: an ellipse band tilted by the slope of the y term.
  const float ring = std::hypot(px / 1.0f, (py + px * 0.25f) * 3.2f);
  const bool ring_band = ring > 20 && ring < 24;
  if (ring_band && py + px * 0.25f < 0) colour = over({0.95f, 0.72f, 0.35f, 0.9f}, colour);
  if (pr < 13) {
    const float light =
        std::clamp(0.35f + 0.65f * ((px * 0.6f - py * 0.8f) / 13 + 0.3f), 0.2f, 1.0f);
    colour = over({0.20f * light, 0.62f * light, 0.72f * light, 1}, colour);
  }
  if (ring_band && py + px * 0.25f >= 0) colour = over({0.98f, 0.78f, 0.40f, 0.95f}, colour);

  // The fighter, climbing to the upper right: a delta wing with a raised spine and engine glow.
  const std::array<float, 6> wing{52, 10, 26, 26, 40, 36};
  const std::array<float, 6> spine{52, 10, 33, 29, 36, 32};
  const std::array<float, 6> fin{38, 26, 31, 24, 35, 30};
  if (std::hypot(x - 31, y - 33) < 3.6f) colour = over({1.0f, 0.55f, 0.15f, 0.85f}, colour);
  if (inside_triangle(x, y, wing)) colour = over({0.82f, 0.85f, 0.90f, 1}, colour);
  if (inside_triangle(x, y, spine)) colour = over({0.96f, 0.97f, 1.0f, 1}, colour);
  if (inside_triangle(x, y, fin)) colour = over({0.85f, 0.22f, 0.18f, 1}, colour);
  return colour;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zorvane_window_icon_art OUTPUT.png\n", stderr);
    return 1;
  }
  std::vector<unsigned char> pixels(size_t{kSize} * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = sample(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      unsigned char* out = &pixels[(size_t{static_cast<size_t>(y)} * kSize + x) * 4];
      const auto byte = [](float v) {
        return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      };
      out[0] = a > 0 ? byte(r / a) : 0;
      out[1] = a > 0 ? byte(g / a) : 0;
      out[2] = a > 0 ? byte(b / a) : 0;
      out[3] = byte(a / (kSamples * kSamples));
    }
  }
  const unsigned error = lodepng::encode(argv[1], pixels, kSize, kSize);
  if (error != 0) {
    std::fprintf(stderr, "zorvane_window_icon_art: %s\n", lodepng_error_text(error));
    return 1;
  }
  return 0;
}
