// What a model draw can report about itself, for tests and frame debugging; owned by the caller
// and refilled by every draw that is given one.
#pragma once

#include <array>
#include <vector>

#include "render/software/model_points.h"

namespace zorvane::render {

struct PolygonRenderDiagnostics {
  std::vector<std::array<double, 3>> view_vertices;    // after near clipping
  std::vector<std::array<double, 2>> screen_vertices;  // projected, logical pixels
  double signed_area = 0;                              // twice the signed screen area
};

struct RenderDiagnostics {
  // A line model's ends: in view space, projected and after screen clipping.
  Vec3 line_start;
  Vec3 line_end;
  std::array<double, 2> line_screen_start{};
  std::array<double, 2> line_screen_end{};
  std::array<double, 2> line_clipped_start{};
  std::array<double, 2> line_clipped_end{};
  bool line_drawn = false;
  std::vector<PolygonRenderDiagnostics> polygons;  // one per polygon that reached projection
};

}  // namespace zorvane::render
