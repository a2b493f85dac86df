// The triangulation of a set of directions on the unit sphere: the convex hull of points in
// convex position, whose faces run counter-clockwise seen from outside. Every point is a
// vertex, every edge is shared by two faces, and there are 2n - 4 faces.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zorvane::tools {

using Direction = std::array<double, 3>;
using Triangle = std::array<uint32_t, 3>;

// n directions spread evenly over the sphere along a golden-angle spiral.
std::vector<Direction> spiral_directions(uint32_t count);

// Throws std::runtime_error when the points are degenerate (four coplanar on the hull, or a
// point inside it).
std::vector<Triangle> sphere_hull(const std::vector<Direction>& points);

}  // namespace zorvane::tools
