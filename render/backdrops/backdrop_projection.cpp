// The per-pixel mapping from a console layer's screen position to the backdrop that replaces it.
#include <cmath>

#include "render/backdrops/backdrop_image.h"
#include "render/backdrops/backdrop_regions.h"

namespace zorvane::render {

namespace {

struct Point {
  float x;
  float y;
};

bool present(const BackdropShape& ellipse) {
  return ellipse[2] > 0 && ellipse[3] > 0;
}

// The point in the ellipse's own units: inside when its length is at most 1.
Point normalised(const BackdropShape& ellipse, float x, float y) {
  return {(x - ellipse[0]) / ellipse[2], (y - ellipse[1]) / ellipse[3]};
}

bool inside(const BackdropShape& ellipse, float x, float y) {
  if (!present(ellipse)) return false;
  const Point n = normalised(ellipse, x, y);
  return n.x * n.x + n.y * n.y <= 1;
}

bool above(float x, float y, float a, float b) {
  return y < a + b * x;
}

bool inside(const AtlasRect& r, float x, float y) {
  return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

float determinant(const BackdropShape& affine) {
  return 1 - affine[0] * affine[1];
}

// Where an atlas point sits on screen when the layer's shear is undone around it, so a disc is
// drawn round however the layer is sheared.
Point screen_centre(float cx, float cy, const BackdropShape& affine, float det) {
  const float sx = ((cx - affine[2]) - affine[0] * (cy - affine[3])) / det;
  return {sx, (cy - affine[3]) - affine[1] * sx};
}

Point forward(float x, float y, const BackdropShape& affine) {
  return {x + affine[0] * y + affine[2], y + affine[1] * x + affine[3]};
}

int code_of(float p3) {
  return p3 == std::floor(p3) && p3 >= 0 && p3 <= 10 ? static_cast<int>(p3) : -1;
}

}  // namespace

AtlasHit face_planet_coordinates(float x, float y, const BackdropShape& affine) {
  const float det = determinant(affine);
  if (std::abs(det) < 0.001F) return {};
  for (size_t i = 0; i < kFaceDiscs; ++i) {
    const AtlasRect& r = kFacePlanetRegions[i];
    const float cx = (r.x0 + r.x1) / 2;
    const float cy = (r.y0 + r.y1) / 2;
    const float radius = (r.x1 - r.x0) / 2;
    const Point s = screen_centre(cx, cy, affine, det);
    const float dx = x - s.x;
    const float dy = y - s.y;
    if (dx * dx + dy * dy <= radius * radius) return {{cx + dx, cy + dy}, true};
  }
  // The rest of a sheared face tile takes the atlas's opaque black corner texel, so the
  // console's own tiles do not show through.
  const Point layer = forward(x, y, affine);
  for (size_t i = 0; i < kFaceDiscs; ++i)
    if (inside(kFacePlanetRegions[i], layer.x, layer.y)) return {{0, 0}, true};
  return {};
}

AtlasHit cloud_limb_coordinates(float x, float y, const BackdropShape& affine) {
  const float det = determinant(affine);
  if (std::abs(det) < 0.001F) return {};
  const bool unsheared = affine[0] == 0 && affine[1] == 0;
  for (const AtlasRect& r : kCloudLimbRegions) {
    const float cx = (r.x0 + r.x1) / 2;
    const float cy = (r.y0 + r.y1) / 2;
    Point s = screen_centre(cx, cy, affine, det);
    if (unsheared) {
      // An unsheared layer repeats every 512 pixels.
      const float wrapped = s.x - 512 * std::floor((s.x + 256) / 512);
      if (wrapped >= -128 && wrapped < 128) s.x = wrapped;
    }
    const float ax = x + cx - s.x;
    const float ay = y + cy - s.y;
    if (inside(r, ax, ay)) return {{ax, ay}, true};
  }
  if (unsheared) return {};
  const Point layer = forward(x, y, affine);
  for (const AtlasRect& r : kCloudLimbRegions)
    if (inside(r, layer.x, layer.y)) return {{0, 0}, true};
  return {};
}

bool BackdropImage::covers(float x, float y, float a, float b, const BackdropDescriptor& p,
                           const BackdropShapes& q) {
  switch (code_of(p[3])) {
    case 7:
    case 10:
      return true;
    case 6:
    case 8:
      return above(x, y, a, b);
    case 5:
      return face_planet_coordinates(x, y, q[1]).inside;
    case 9:
      return cloud_limb_coordinates(x, y, q[1]).inside;
    case 3:
      return inside(q[0], x, y);
    case 4: {
      const Point sheared = forward(x, y, q[1]);
      return inside(q[0], sheared.x, sheared.y);
    }
    default:
      if (code_of(p[3]) == 0 && !above(x, y, a, b)) return false;
      return !inside(q[0], x, y) && !inside(q[1], x, y);
  }
}

BackdropPosition BackdropImage::coordinates(float x, float y, float a, float b, float c,
                                            const BackdropDescriptor& p, const BackdropShapes& q) {
  const int code = code_of(p[3]);
  if (code == 8) {
    const float tx = x + q[1][0];
    const float ty = y + q[1][1];
    for (const MoonDisc& moon : kCityMoons) {
      const float nx = (tx - moon.x) / moon.radius;
      const float ny = (ty - moon.y) / moon.radius;
      if (nx * nx + ny * ny <= 1)
        return {moon.variant * 0.5F + (nx + 1) * 0.25F, (ny + 1) * 0.5F + 2};
    }
  } else if (code == 5 || code == 9) {
    const AtlasHit hit =
        code == 5 ? face_planet_coordinates(x, y, q[1]) : cloud_limb_coordinates(x, y, q[1]);
    if (!hit.inside) return {0, 0};
    return {hit.position[0] / 512, hit.position[1] / 512};
  } else if (code == 10 || code == 6 || code == 7) {
    // Two bodies over the sky take the left and right halves of the lower band.
    for (size_t i = 0; i < 2; ++i) {
      if (!inside(q[i], x, y)) continue;
      const Point n = normalised(q[i], x, y);
      return {((n.x + 1) * 0.5F + static_cast<float>(i)) * 0.5F, (n.y + 1) * 0.5F + 2};
    }
  }
  if (code == 4) {
    return {(q[1][0] * y + x + q[1][2] - q[0][0] + c) * p[0],
            (q[1][1] * x + y + q[1][3] - q[0][1]) * p[1] + p[2]};
  }
  const float k = 1 / std::sqrt(b * b + 1);
  const float below = (y - a - b * x) * k;
  const float along = (x + b * y) * k;
  const float u = (along + c) * p[0];
  float v = below * p[1] + p[2];
  if (code == 10 && v > 0.8F) {
    // The ground plane below the horizon is squeezed into 0.8-1.8; the sampler expands it.
    const float w = v - 0.8F;
    v = 0.8F + w / (1 + w);
  } else if (code == 6 || code == 7 || code == 8) {
    v = clamp_unit(v);
  }
  return {u, v};
}

}  // namespace zorvane::render
