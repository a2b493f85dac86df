/*
 * Builds terrain patches from noise, caches them and joins them into batches. A frame runs
 * begin_frame, then its patch calls, then end_frame: touched_ collects the keys asked for, and
 * end_frame drops the cached patches not among them. patch calls make_shape only on a cache miss,
 * and Batch::append copies patches with equal colours into one shape.
 */
#include "render/terrain/enhanced_terrain.h"

#include <algorithm>
#include <cmath>

#include "render/terrain/terrain_noise.h"

namespace zorvane::render {

namespace {

constexpr int32_t kCellsPerPatch = 4;
constexpr int32_t kCellSize = 128;
constexpr int32_t kPatchSize = kCellsPerPatch * kCellSize;
constexpr size_t kBatchVertices = 256;  // face indices are bytes

struct Normal {
  double x, y, z;
};

Normal cross(const assets::Vec3i& p0, const assets::Vec3i& p1, const assets::Vec3i& p2) {
  const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
  const double bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
  return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

assets::Face triangle(const std::vector<assets::Vec3i>& points, uint32_t a, uint32_t b,
                      uint32_t c) {
  const Normal n = cross(points[a], points[b], points[c]);
  // Whole-number points give a cross product of length 0 or at least 1, so the lower bound acts
  // only on a triangle without area, where it avoids dividing by 0.
  const double length = std::max(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0);
  assets::Face face;
  face.normal_x = static_cast<int32_t>(120 * n.x / length);
  face.normal_y = static_cast<int32_t>(120 * n.y / length);
  face.normal_z = static_cast<int32_t>(120 * n.z / length);
  // Lit (colour 1) when facing the light from (-1, -1, -1) / sqrt 3, else shaded (colour 2).
  const double light = -(n.x + n.y + n.z) * 0.577350269 / length;
  // Level ground has the unit normal (0, -1, 0), as up is negative y; its light is 0.577, so it
  // gets colour 2.
  face.colour = light > 0.72 ? 1 : 2;
  face.vertices = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)};
  return face;
}

}  // namespace

double EnhancedTerrain::height(int32_t cell_x, int32_t cell_z, double fraction_x, double fraction_z,
                               uint32_t kind) {
  // The fractions count cells and may pass 1: make_shape hands in 0 to 4.
  const double x = cell_x + fraction_x;
  const double z = cell_z + fraction_z;
  const double base = terrain_noise(x, z, 8, 19);
  const double fine = terrain_noise(x, z, 1, 73);
  // Noise up to 0.35 gives a mountain factor of 0, 0.525 gives 0.5, and 0.70 or more gives 1. At 0
  // the kinds that use it return -0.5, which make_shape rounds to -1.
  const double e = std::clamp((terrain_noise(x, z, 16, 131) - 0.35) / 0.35, 0.0, 1.0);
  const double mountain = e * e * (3 - 2 * e);
  switch (kind) {
    case 3: {
      // Highest where the noise crosses 0.5, which draws ridge lines; squaring narrows them.
      const double ridge = 1 - std::abs(2 * terrain_noise(x, z, 4, 53) - 1);
      return -0.5 - mountain * (7 * base + 22 * ridge * ridge);
    }
    case 2:
      return -0.6 * fine + (-1.2 * terrain_noise(x, z, 4, 41) - 0.5);
    case 1: {
      const double hills = terrain_noise(x, z, 4, 53);
      return -0.5 - mountain * (10 * base + 16 * hills * hills);
    }
    default: {
      const double hills = terrain_noise(x, z, 2, 97);
      return -0.5 - mountain * (8 * base + 13 * hills * hills);
    }
  }
}

assets::Shape EnhancedTerrain::make_shape(int32_t x, int32_t z, uint32_t kind, uint32_t detail) {
  // Cells per side: 4 at full detail, 2 at detail 1, 1 at detail 0; a coarse cell spans several
  // full-detail cells.
  const uint32_t cells = 1U << std::min(detail, kFullDetail);
  const uint32_t stride = static_cast<uint32_t>(kCellsPerPatch) / cells;
  const uint32_t side = cells + 1;
  assets::Shape shape;
  shape.name = "Enhanced terrain";
  shape.points.reserve(size_t{side} * side);
  // Neighbouring patches sample the same cells along their shared edge.
  for (uint32_t i = 0; i < side; ++i) {
    for (uint32_t j = 0; j < side; ++j) {
      // j runs along x and i along z, so a point's index is i x side + j, which the faces below
      // rely on.
      const double h = height(kCellsPerPatch * x, kCellsPerPatch * z, j * stride, i * stride, kind);
      shape.points.push_back({static_cast<int32_t>(kCellSize * stride * j),
                              static_cast<int32_t>(std::lround(h)),
                              static_cast<int32_t>(kCellSize * stride * i)});
    }
  }
  // Far row of cells first, each row from column 0.
  for (int32_t row = static_cast<int32_t>(cells) - 1; row >= 0; --row) {
    for (uint32_t column = 0; column < cells; ++column) {
      const uint32_t k = side * static_cast<uint32_t>(row) + column;
      // Both triangles share the diagonal from k + 1 to k + side and wind the same way, so their
      // normals agree on level ground.
      shape.faces.push_back(triangle(shape.points, k, k + 1, k + side));
      shape.faces.push_back(triangle(shape.points, k + 1, k + side + 1, k + side));
    }
  }
  shape.wide_points.assign(shape.points.size(), true);
  shape.colours.assign(4, 0);
  return shape;
}

EnhancedTerrain::Patch& EnhancedTerrain::patch(int32_t x, int32_t z, uint32_t kind, uint32_t detail,
                                               const std::array<uint8_t, 4>& colours) {
  // Clamping the detail here lets larger values share the full-detail entry.
  const Key key{x, z, kind, std::min(detail, kFullDetail)};
  auto found = cache_.find(key);
  if (found == cache_.end()) {
    found = cache_.emplace(key, Patch{make_shape(x, z, kind, key.detail), key}).first;
  }
  Patch& patch = found->second;
  // Colours are not part of the key, so each call overwrites them and the last one wins. The low
  // four bits are doubled into a byte: 0xA x 17 = 0xAA.
  for (size_t k = 0; k < 4; ++k)
    patch.shape.colours[k] = static_cast<uint16_t>((colours[k] & 0xF) * 17);
  touched_.push_back(key);
  return patch;
}

void EnhancedTerrain::begin_frame() {
  touched_.clear();
}

void EnhancedTerrain::end_frame() {
  // binary_search needs this order; repeated keys do no harm. A frame that asked for no patch
  // empties the cache.
  std::sort(touched_.begin(), touched_.end());
  std::erase_if(cache_, [&](const auto& entry) {
    return !std::binary_search(touched_.begin(), touched_.end(), entry.first);
  });
}

bool EnhancedTerrain::Batch::append(const Patch& patch) {
  const assets::Shape& source = patch.shape;
  // Both refusals come before any change, so a false result leaves the batch as it was. A
  // full-detail patch has 25 points: ten fit, and an eleventh would make 275.
  if (shape.points.size() + source.points.size() > kBatchVertices) return false;
  if (count > 0 && shape.colours != source.colours) return false;
  if (count == 0) {
    x = patch.key.x;
    z = patch.key.z;
    shape.name = "Enhanced terrain batch";
    shape.colours = source.colours;
  }
  const auto first = static_cast<uint8_t>(shape.points.size());
  // Points are placed relative to the batch's first patch, 512 units per patch step.
  const int32_t dx = kPatchSize * (patch.key.x - x);
  const int32_t dz = kPatchSize * (patch.key.z - z);
  for (const assets::Vec3i& p : source.points) shape.points.push_back({p.x + dx, p.y, p.z + dz});
  // Each face is taken by value, so the cached patch keeps its own indices.
  for (assets::Face face : source.faces) {
    for (uint8_t& v : face.vertices) v = static_cast<uint8_t>(v + first);
    shape.faces.push_back(std::move(face));
  }
  shape.wide_points.resize(shape.points.size(), true);
  ++count;
  return true;
}

}  // namespace zorvane::render
