// Writes a GLSL include holding the constants of a C++ table that a shader and its CPU twin
// share. The shader includes the generated file by name (shaders find the generated folder on
// their include path).
//
// usage: zorvane_shader_tables scalefx|backdrop <output.glsl>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "render/backdrops/backdrop_regions.h"
#include "render/filters/scalefx_formulas.h"

namespace {

namespace scalefx = zorvane::render::scalefx;

// A float as GLSL reads it back to the same 32-bit value.
std::string glsl_float(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  std::string out = text;
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

template <size_t N>
void offsets(std::ostringstream& out, const char* name,
             const std::array<std::array<int, 2>, N>& table) {
  out << "const ivec2 " << name << "[" << N << "] = ivec2[" << N << "](";
  for (size_t k = 0; k < N; ++k) {
    out << (k == 0 ? "" : ", ") << "ivec2(" << table[k][0] << ", " << table[k][1] << ")";
  }
  out << ");\n";
}

std::string scalefx_tables() {
  std::ostringstream out;
  out << "// Generated from render/filters/scalefx_formulas.h; do not edit.\n"
      << "const float kColourThreshold = " << glsl_float(scalefx::kColourThreshold) << ";\n";
  // The neighbour names in the order of scalefx::Neighbour.
  constexpr std::string_view kNames[] = {"A",  "B",  "C",  "D",  "E",  "F",  "G",  "H", "I",
                                         "D0", "D1", "F0", "F1", "B0", "B1", "H0", "H1"};
  static_assert(std::size(kNames) == scalefx::kNeighbourOffset.size());
  for (size_t k = 0; k < std::size(kNames); ++k) {
    out << "const int kNeighbour" << kNames[k] << " = " << k << ";\n";
  }
  offsets(out, "kNeighbourOffset", scalefx::kNeighbourOffset);
  offsets(out, "kCodeOffset", scalefx::kCodeOffset);
  out << "// Row-major by (sub-pixel y, sub-pixel x).\nconst int kSubPixelChannel[9] = int[9](";
  for (size_t row = 0; row < 3; ++row) {
    for (size_t column = 0; column < 3; ++column) {
      out << (row + column == 0 ? "" : ", ") << scalefx::kSubPixelChannel[row][column];
    }
  }
  out << ");\n";
  return out.str();
}

// The atlas places of the enhanced backdrop: the city's moon discs (x, y, radius, variant), the
// face discs and the cloud-limb rectangles (x0, y0, x1, y1).
template <typename Row, size_t N, typename Fields>
void vec4_table(std::ostringstream& out, const char* name, const std::array<Row, N>& table,
                size_t count, Fields fields) {
  out << "const vec4 " << name << "[" << count << "] = vec4[" << count << "](";
  for (size_t k = 0; k < count; ++k) {
    const std::array<float, 4> v = fields(table[k]);
    out << (k == 0 ? "" : ", ") << "vec4(" << glsl_float(v[0]) << ", " << glsl_float(v[1]) << ", "
        << glsl_float(v[2]) << ", " << glsl_float(v[3]) << ")";
  }
  out << ");\n";
}

std::string backdrop_tables() {
  namespace render = zorvane::render;
  std::ostringstream out;
  out << "// Generated from render/backdrops/backdrop_regions.h; do not edit.\n";
  const auto moon = [](const render::MoonDisc& m) {
    return std::array<float, 4>{m.x, m.y, m.radius, m.variant};
  };
  const auto rect = [](const render::AtlasRect& r) {
    return std::array<float, 4>{r.x0, r.y0, r.x1, r.y1};
  };
  vec4_table(out, "kBackdropCityMoons", render::kCityMoons, render::kCityMoons.size(), moon);
  vec4_table(out, "kBackdropFaceDiscs", render::kFacePlanetRegions, render::kFaceDiscs, rect);
  vec4_table(out, "kBackdropCloudLimbs", render::kCloudLimbRegions,
             render::kCloudLimbRegions.size(), rect);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc == 3 ? argv[1] : "";
  if (kind != "scalefx" && kind != "backdrop") {
    std::fprintf(stderr, "usage: zorvane_shader_tables scalefx|backdrop <output.glsl>\n");
    return 2;
  }
  std::ofstream file(argv[2], std::ios::trunc);
  file << (kind == "scalefx" ? scalefx_tables() : backdrop_tables());
  file.close();
  if (!file) {
    std::fprintf(stderr, "zorvane_shader_tables: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
