/*
 * Turns one screen sample into the colour seen through the water. water_surface_sample meets the
 * view ray with the flat surface, bends it by the wave normal there and hands it to
 * water_receiver, which finds the first caster or the floor, scales its colour by the caustics and
 * mixes in water colour over the path. WaterCausticVisibility decides whether the light of a
 * caustic gets through. Rays are in camera space with the camera at the origin.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "render/surfaces/water_caustics.h"
#include "render/surfaces/water_waves.h"

namespace zorvane::render {

namespace {

using shadows::Vec3;

constexpr float kRayFar = 65536.0F;
constexpr float kRayNear = 0.05F;

float dot3(const Float3& a, const Float3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Float3 scaled(const Float3& a, float k) {
  return {a[0] * k, a[1] * k, a[2] * k};
}
Float3 plus(const Float3& a, const Float3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Float3 normalised(const Float3& a) {
  return scaled(a, 1.0F / std::sqrt(dot3(a, a)));
}
Float3 narrowed(const Vec3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
Vec3 widened(const Float3& v) {
  return {v[0], v[1], v[2]};
}

bool finite_record(const WaterCaustics& c) {
  const float values[] = {
      c.time,         c.level,     c.center_x,  c.center_y,      c.focal,         c.u_axis[0],
      c.u_axis[1],    c.u_axis[2], c.u_offset,  c.depth_axis[0], c.depth_axis[1], c.depth_axis[2],
      c.depth_offset, c.v_axis[0], c.v_axis[1], c.v_axis[2],     c.v_offset};
  return std::all_of(std::begin(values), std::end(values),
                     [](float v) { return std::isfinite(v); });
}

// The caster's colour, squared into linear light, or the sand's.
LinearRgb albedo_of(const shadows::Triangle& caster, std::span<const Rgba8> palette) {
  // The two entries are averaged before squaring: 255 and 0 give 0.5, then 0.25. The indexing
  // relies on water_receiver having asked for at least 256 palette entries.
  if (!caster.coloured) return kSandColour;
  const Rgba8 a = palette[caster.colour], b = palette[caster.dither_colour];
  const auto channel = [](uint8_t x, uint8_t y) {
    const float c = (static_cast<float>(x) + static_cast<float>(y)) / 510.0F;
    return c * c;
  };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

}  // namespace

// Keeps a pointer to the scene, which must outlive this object. up_ has to stay declared before
// up_query_, because the query is prepared from it.
WaterCausticVisibility::WaterCausticVisibility(const shadows::Scene& scene,
                                               const WaterCaustics& caustics)
    : scene_(&scene),
      u_axis_(caustics.u_axis),
      u_offset_(caustics.u_offset),
      depth_axis_(caustics.depth_axis),
      depth_offset_(caustics.depth_offset),
      v_axis_(caustics.v_axis),
      v_offset_(caustics.v_offset),
      up_(widened(depth_axis_) * -1),
      up_query_(scene.prepare_direction(up_)) {}

// Undoes the map to water coordinates: with orthonormal axes, removing the offsets and summing
// along the axes is the exact inverse.
Vec3 WaterCausticVisibility::camera_point(const Float3& water) const {
  return widened(u_axis_) * (double{water[0]} - u_offset_) +
         widened(depth_axis_) * (double{water[1]} - depth_offset_) +
         widened(v_axis_) * (double{water[2]} - v_offset_);
}

float WaterCausticVisibility::operator()(const Float3& receiver, const Float3& surface) const {
  const Vec3 a = camera_point(receiver), b = camera_point(surface);
  const double w = shadows::length(b - a);
  if (!(w > 0.002) || !std::isfinite(w)) return 0;
  // Trimming both ends of the segment keeps the surfaces it starts and ends on from blocking it: a
  // 50-unit path skips 0.05 at each end, and paths over 100 units skip 0.1.
  const double bias = std::min(0.001 * w, 0.1);
  const Vec3 toward = (b - a) * (1 / w);
  if (scene_->occluded(a, toward, bias, w - bias)) return 0;
  if (scene_->occluded(b, up_, bias, kRayFar, nullptr, &up_query_)) return 0;
  return 1;
}

std::optional<LinearRgb> water_surface_sample(const shadows::Scene& scene,
                                              const WaterCaustics& caustics,
                                              std::span<const Rgba8> palette, float x, float y,
                                              float size,
                                              const WaterCausticVisibility& visibility) {
  if (!(caustics.focal > 0) || !finite_record(caustics)) return std::nullopt;
  const Float3 d = normalised({(x + 0.5F - caustics.center_x) / caustics.focal,
                               (y + 0.5F - caustics.center_y) / caustics.focal, 1.0F});
  const float l = dot3(d, caustics.depth_axis);
  if (!(l > 1e-6F)) return std::nullopt;
  // The camera sits at water depth depth_offset, so m is the distance to the surface along the
  // ray, and is zero or negative for a camera at or below it.
  const float m = (caustics.level - caustics.depth_offset) / l;
  if (!(m > 0 && m < kRayFar)) return std::nullopt;
  const Float3 p = scaled(d, m);
  const float a = dot3(caustics.u_axis, p) + caustics.u_offset;
  const float b = dot3(caustics.v_axis, p) + caustics.v_offset;
  // A cell covers m x size / focal across the ray, stretched by 1 / l along the water; the 0.04
  // caps that stretch at 25. With m = 1000, size 1, focal 500 and l = 0.5 this is 4 units.
  const float footprint = m * size / caustics.focal / std::max(0.04F, l);

  const caustics_detail::WaveSlopes s =
      caustics_detail::wave_slopes(a, b, caustics.time, footprint);
  Float3 n = normalised(plus(plus(scaled(caustics.u_axis, s.a), scaled(caustics.v_axis, s.b)),
                             scaled(caustics.depth_axis, -1.0F)));
  // A wave seen at a low angle can face away; turning its normal to the viewer means that -n below
  // points into the water.
  if (dot3(n, d) > 0) n = scaled(n, -1.0F);
  const float c = -std::abs(dot3(n, d));
  // Snell's law from air into water; no total reflection on this side.
  const float eta = caustics_detail::kWaterIndex;
  // Looking straight down, c = -1 gives k = 0.25, and 0.75 d + 0.25 d leaves the ray unbent. The
  // root's argument is at least 1 - 0.5625.
  const float k = eta * c + std::sqrt(1.0F - eta * eta * (1.0F - c * c));
  const Float3 refracted = plus(scaled(d, eta), scaled(n, -k));
  const Float3 origin = plus(p, scaled(n, -0.05F));
  return water_receiver(scene, caustics, widened(origin), widened(refracted), palette, kWaterColour,
                        footprint, &visibility);
}

LinearRgb water_receiver(const shadows::Scene& scene, const WaterCaustics& caustics,
                         const Vec3& origin, const Vec3& direction, std::span<const Rgba8> palette,
                         const LinearRgb& water_colour, float footprint,
                         const WaterCausticVisibility* visibility) {
  const Float3 o = narrowed(origin), dir = narrowed(direction);
  const float m = dot3(caustics.depth_axis, dir);
  if (palette.size() < 256 || !std::isfinite(m) || !(m > 0)) return water_colour;
  const float h0 = dot3(caustics.depth_axis, o) + caustics.depth_offset;
  const float floor_t = (caustics.level + kWaterFloorDepth - h0) / m;
  if (!(floor_t < kRayFar && floor_t > kRayNear && std::isfinite(floor_t))) return water_colour;

  LinearRgb albedo = kSandColour;
  float facing = 1;
  float distance = floor_t;
  // The search stops at floor_t, so a hit lies in front of the floor; without one the sand
  // defaults above stand.
  if (const auto hit = scene.nearest_hit(origin, direction, kRayNear, floor_t, false)) {
    const shadows::Triangle& caster = scene.triangles[hit->triangle];
    albedo = albedo_of(caster, palette);
    Vec3 normal = shadows::unit_or_zero(cross(caster.b - caster.a, caster.c - caster.a));
    if (normal == Vec3{}) return water_colour;
    if (dot(normal, direction) > 0) normal = normal * -1;
    // Share of the vertical light the face takes: 1 when level, 0 when upright or overhanging,
    // which skips the caustics.
    facing = std::clamp(-dot3(caustics.depth_axis, narrowed(normal)), 0.0F, 1.0F);
    distance = static_cast<float>(hit->distance);
  }

  const Float3 r = plus(o, scaled(dir, distance));
  const Float3 water{dot3(caustics.u_axis, r) + caustics.u_offset,
                     dot3(caustics.depth_axis, r) + caustics.depth_offset,
                     dot3(caustics.v_axis, r) + caustics.v_offset};
  const float depth = water[1] - caustics.level;
  if (caustics.mode >= 1 && caustics.mode <= 3 && depth > 0 && facing > 0) {
    const caustics_detail::CausticSample caustic =
        caustics_detail::water_caustic_sample(water[0], water[2], caustics.time, depth, footprint);
    const Float3 surface{caustic.u, caustics.level, caustic.v};
    const float lit = visibility != nullptr
                          ? (*visibility)(water, surface)
                          : WaterCausticVisibility(scene, caustics)(water, surface);
    if (lit > 0) {
      // Unfocused light has the intensity caustic_fade(depth) and leaves the gain at 1. With mode
      // 1, facing 1 and depth 640, a threefold focus gives 3 x 0.67 - 0.67 = 1.34 and a gain of
      // about 1.45. Shadowed receivers skip this and keep their plain colour.
      const float gain =
          std::clamp(static_cast<float>(caustics.mode) * facing *
                             (caustic.intensity - caustics_detail::caustic_fade(depth)) / 3.0F +
                         1.0F,
                     0.25F, 3.0F);
      albedo = scaled(albedo, gain);
    }
  }
  const float s = std::max(distance, 0.0F);
  // Red is lost first: after 640 units about 0.20 of the red, 0.60 of the green and 0.80 of the
  // blue remain, and water colour fills the rest.
  const Float3 kept{std::exp(-0.0025F * s), std::exp(-0.0008F * s), std::exp(-0.00035F * s)};
  LinearRgb out;
  for (size_t k = 0; k < 3; ++k) out[k] = kept[k] * albedo[k] + (1.0F - kept[k]) * water_colour[k];
  return out;
}

}  // namespace zorvane::render
