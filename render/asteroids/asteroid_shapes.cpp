// The built-in asteroids as decoded shapes, so that the normal model pipeline draws them with
// shading and depth bands like any cartridge model.
#include <algorithm>
#include <cmath>
#include <string>

#include "render/asteroids/asteroid_data.h"
#include "render/asteroids/asteroid_models.h"

namespace zorvane::render {

namespace {

// Shade offsets of the ten light levels and the darkening per depth band, in ramp steps.
constexpr double kShadeOffsets[10] = {-1.6, -1.2, -0.8, -0.4, 0, 0.4, 0.8, 1.2, 1.6, 2.0};
constexpr double kBandDarkening = 0.35;

// Band b, row r, shade s: a position k on the ramp in half steps; an odd k dithers the two
// neighbouring ramp colours.
assets::ShadeTables shade_tables(const asteroid_data::Model& model) {
  assets::ShadeTables tables{};
  const int n = model.ramp_length;
  for (int band = 0; band < 4; ++band) {
    for (int row = 0; row < n; ++row) {
      for (int shade = 0; shade < 10; ++shade) {
        const double position = 2 * (row + kShadeOffsets[shade] - kBandDarkening * band);
        const long k = std::clamp(std::lround(position), 0L, long{2 * n - 2});
        tables[band][row * 10 + shade] =
            static_cast<uint8_t>((model.ramp[static_cast<size_t>((k + 1) / 2)] << 4) |
                                 model.ramp[static_cast<size_t>(k / 2)]);
      }
    }
  }
  return tables;
}

assets::Shape build_shape(uint32_t index, uint32_t level) {
  const asteroid_data::Model& model = asteroid_data::models[index];
  const asteroid_data::Level& data = model.levels[level];
  assets::Shape shape;
  shape.name = "ASTEROID_MODEL_" + std::to_string(index) + "_LOD" + std::to_string(level);
  shape.header.address = (3 * index + level) | 0xFF0000;
  shape.header.value_8 = 256;
  shape.header.values_10[3] = 256;
  for (const auto& v : data.vertices) shape.points.push_back({v[0], v[1], v[2]});
  for (uint16_t row = 0; row < model.ramp_length; ++row) {
    shape.colours.push_back(static_cast<uint16_t>(row << 8));
  }
  for (uint8_t i = 0; i < model.flat_count; ++i) {
    shape.colours.push_back(0xC000 | model.flat_colours[i]);
  }
  shape.shade_tables = shade_tables(model);
  shape.has_shade_tables = true;
  for (size_t f = 0; f < data.faces.size(); ++f) {
    const auto& corners = data.faces[f];
    assets::Face face;
    face.id = static_cast<int16_t>(f);  // each face is tested with its own winding
    face.colour = data.colours[f];
    face.normal_x = data.normals[f][0];
    face.normal_y = data.normals[f][1];
    face.normal_z = data.normals[f][2];
    face.vertices = {corners[0], corners[1], corners[2]};
    shape.faces.push_back(std::move(face));
    shape.visibility.push_back({corners});
  }
  return shape;
}

}  // namespace

const std::array<assets::Shape, 12>& asteroid_model_shapes() {
  static const std::array<assets::Shape, 12> shapes = [] {
    std::array<assets::Shape, 12> built;
    for (uint32_t i = 0; i < 12; ++i) built[i] = build_shape(i / 3, i % 3);
    return built;
  }();
  return shapes;
}

}  // namespace zorvane::render
