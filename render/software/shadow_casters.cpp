// The model's faces as caster triangles of the frame's ray-tracing scene, fanned from each
// face's first vertex, with the face's palette colours when the scene asks for them.
#include <algorithm>
#include <array>
#include <optional>

#include "render/shadows/scene.h"
#include "render/software/model_draw.h"

namespace zorvane::render {

namespace {

struct CasterColour {
  uint8_t colour = 0;
  uint8_t dither_colour = 0;
  bool coloured = false;
};

// A textured face reflects the texel colour it shows most: every step-th texel of about 32
// sampled, the most frequent non-zero value (ties to the lowest).
CasterColour texture_colour(const assets::TextureImage& texture, uint8_t base) {
  const size_t count = texture.pixels.size();
  const size_t step = std::max<size_t>(count / 32, 1);
  std::array<uint32_t, 256> seen{};
  for (size_t i = 0; i < count; i += step) ++seen[texture.pixels[i]];
  uint32_t best = 0, best_count = 0;
  for (uint32_t value = 1; value < seen.size(); ++value) {
    if (seen[value] > best_count) {
      best = value;
      best_count = seen[value];
    }
  }
  if (best_count == 0) return {};
  const auto index = static_cast<uint8_t>(best + base);
  return {index, index, true};
}

CasterColour caster_colour(const ModelDraw& draw, const assets::Face& face) {
  const FaceMaterial material = draw.material(face, std::nullopt);
  const uint8_t base = draw.settings.colour_base;
  if (material.texture != nullptr) return texture_colour(*material.texture, base);
  return {static_cast<uint8_t>(material.colour.first + base),
          static_cast<uint8_t>(material.colour.second + base), true};
}

shadows::Vec3 scene_point(const Vec3& p) {
  return {p.x, p.y, p.z};
}

}  // namespace

void add_shadow_casters(const ModelDraw& draw, shadows::Scene& scene) {
  // A line model's faces cast shadows, but its colours are its line's, not theirs.
  const bool colours = scene.capture_colours && !draw.pose.line_model;
  const size_t count = draw.rotated.size();
  for (const assets::Face& face : draw.shape.faces) {
    if (face.is_point != 0 || face.vertices.size() < 3) continue;
    const CasterColour colour = colours ? caster_colour(draw, face) : CasterColour{};
    const Vec3 offset = explosion_offset(face, draw.pose);
    const uint8_t first = face.vertices[0];
    if (first >= count) continue;
    for (size_t k = 2; k < face.vertices.size(); ++k) {
      const uint8_t previous = face.vertices[k - 1], current = face.vertices[k];
      if (previous >= count || current >= count) continue;
      scene.add({scene_point(draw.rotated[first] + offset),
                 scene_point(draw.rotated[previous] + offset),
                 scene_point(draw.rotated[current] + offset), colour.colour, colour.dither_colour,
                 colour.coloured});
    }
  }
}

}  // namespace zorvane::render
