/*
 * Computes on the CPU what the two GPU passes should write, in the same order and with the same
 * roundings, so that the tests can compare results exactly. The expansion turns each triangle's
 * corner indices into positions, applies the three rows and emits three vertices, all zero when
 * one corner fails. The material path first rewrites a face entry as absolute corners plus a
 * polygon index, then puts both kinds of entry through the same checks. A failed check ends in an
 * empty optional, which becomes the no-material record. Nothing is kept between calls.
 */
#include "tests/render/gpu/lighting/ray_geometry_reference.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace zorvane::render::testing {

namespace {

float float_of(uint32_t bits) {
  return std::bit_cast<float>(bits);
}

// The double split over two words, rounded to float as C++ rounds; NaN as the quiet NaN.
float double_of(uint32_t low, uint32_t high) {
  const double value = std::bit_cast<double>(uint64_t{high} << 32 | low);
  // A plain conversion could carry over the sign and payload of the NaN, so one fixed pattern is
  // returned instead.
  if (std::isnan(value)) return std::bit_cast<float>(0x7FC00000U);
  return static_cast<float>(value);
}

bool finite(const Vertex& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The sum runs from left to right. Regrouping it could change the last bit, and the expansion test
// compares bits.
float row_times(const std::array<float, 4>& row, const std::array<float, 3>& p) {
  return row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
}

// Accepts 0 and runs of low one bits up to 4095. 4095 & 4096 is 0, but 4094 & 4095 is 4094, so
// 4094 fails.
bool mask_ok(uint32_t mask) {
  return mask <= 4095 && (mask & (mask + 1)) == 0;
}

// corner + scroll, exactly, as a float; none beyond 1e8 in magnitude.
std::optional<float> coordinate(uint32_t corner, uint32_t scroll) {
  // The corner is unsigned and the scroll signed, so the sum needs 64 bits: 5 with a scroll of
  // 0x7FFFFFFF is 2,147,483,652, which is then refused instead of wrapping.
  const int64_t sum = int64_t{corner} + static_cast<int32_t>(scroll);
  if (sum > 100'000'000 || sum < -100'000'000) return std::nullopt;
  return static_cast<float>(sum);
}

bool usable_polygon(const RayMaterialInputs& in, uint32_t p) {
  const Words4& polygon = in.polygons[p];
  const auto corners = static_cast<uint32_t>(in.corners.size());
  // The test on the first corner comes before the subtraction so that it cannot wrap. It also
  // makes the first corner readable for its face key.
  return polygon[1] >= 3 && polygon[0] < corners && polygon[1] <= corners - polygon[0];
}

std::optional<RayMaterial> resolve(const RayMaterialInputs& in, Words4 t) {
  const auto corner_count = static_cast<uint32_t>(in.corners.size());
  const auto material_count = static_cast<uint32_t>(in.polygons.size());
  if ((t[3] & 0x80000000U) != 0) {
    const uint32_t face = t[3] & 0x7FFFFFFFU;
    // A polygon's face key is the fourth word of its first corner and is the face number plus one.
    // The key here is thus at least 1, and a corner word of 0 matches no face.
    const uint32_t key = face + 1;
    std::optional<uint32_t> p;
    if (!in.lookup.empty()) {
      if (key > in.lookup.size()) return std::nullopt;
      // Lookup entries count polygons from 1, so 5 means polygon 4 and 0 means none.
      const uint32_t m = in.lookup[face];
      if (m < 1 || m > material_count) return std::nullopt;
      if (!usable_polygon(in, m - 1) || in.corners[in.polygons[m - 1][0]][3] != key) {
        return std::nullopt;
      }
      p = m - 1;
    } else {
      // The scan does not stop at a match, so the last polygon with the key wins.
      for (uint32_t c = 0; c < material_count; ++c) {
        if (usable_polygon(in, c) && in.corners[in.polygons[c][0]][3] == key) p = c;
      }
      if (!p) return std::nullopt;
    }
    const Words4& polygon = in.polygons[*p];
    // Face entries number corners within the polygon. Without this check, corner 3 of a triangle
    // would reach into the next polygon's corners.
    if (t[0] >= polygon[1] || t[1] >= polygon[1] || t[2] >= polygon[1]) return std::nullopt;
    // With polygon 5 starting at corner 15, {0, 1, 2} of face 5 becomes {15, 16, 17, 5}, the form
    // of a direct entry.
    t = {t[0] + polygon[0], t[1] + polygon[0], t[2] + polygon[0], *p};
  }
  if (t[3] >= material_count) return std::nullopt;
  const Words4& polygon = in.polygons[t[3]];
  if (polygon[0] > corner_count || polygon[1] > corner_count - polygon[0]) return std::nullopt;
  for (int k = 0; k < 3; ++k) {
    if (t[k] < polygon[0] || t[k] >= polygon[0] + polygon[1]) return std::nullopt;
  }
  const MaterialCommand& command = in.commands[t[3]];
  const uint32_t textured = command.flags[1];
  if (textured > 1 || command.colour[0] > 255 || command.colour[1] > 255 ||
      command.texture[3] > 255) {
    return std::nullopt;
  }
  RayMaterial record;
  if (textured != 0) {
    // The texels the masks can reach: 4095 and 3 give 4096 * 4 = 16,384. The value counts only
    // once both masks have passed, because || tests them first.
    const uint64_t window = uint64_t{command.texture[1] + 1} * (command.texture[2] + 1);
    if (!mask_ok(command.texture[1]) || !mask_ok(command.texture[2]) ||
        command.texture[0] > in.texel_count || window > in.texel_count - command.texture[0]) {
      return std::nullopt;
    }
    for (int k = 0; k < 3; ++k) {
      const Words4& corner = in.corners[t[k]];
      const auto u = coordinate(corner[1], command.flags[2]);
      const auto v = coordinate(corner[2], command.flags[3]);
      if (!u || !v) return std::nullopt;
      record.uv[2 * k] = *u;
      record.uv[2 * k + 1] = *v;
    }
    // The window is checked against texel_count before the base is added; the base just shifts the
    // result.
    record.offset = command.texture[0] + in.texel_base;
    record.u_mask = command.texture[1];
    record.v_mask = command.texture[2];
  }
  record.textured = textured;
  record.dither = command.colour[2];
  record.even = command.colour[0];
  record.odd = command.colour[1];
  record.colour_base = command.texture[3];
  // This is the polygon index, not the face number of the topology entry.
  record.face = t[3];
  return record;
}

}  // namespace

std::vector<Vertex> expand_ray_triangles(std::span<const RayPoint> points,
                                         std::span<const RayPoint> residuals,
                                         std::span<const Words4> triangles,
                                         const GpuRayGeometrySettings& settings) {
  std::vector<Vertex> vertices;
  for (uint32_t i = 0; i < settings.triangle_count; ++i) {
    bool valid = true;
    std::array<Vertex, 3> world{};
    for (int k = 0; k < 3; ++k) {
      const uint32_t p = triangles[i][k];
      if (p >= settings.point_count) {
        valid = false;
        // The corner is skipped before points is read; its vertex stays zero and the triangle is
        // already invalid.
        continue;
      }
      const Words4& camera = points[p].camera;
      std::array<float, 3> position{};
      bool visible = false;
      if (settings.mode == 0) {
        for (int c = 0; c < 3; ++c)
          position[c] = static_cast<float>(static_cast<int32_t>(camera[c]));
        visible = camera[3] == 0;
      } else {
        for (int c = 0; c < 3; ++c) position[c] = float_of(camera[c]);
        visible = float_of(camera[3]) > 0;
      }
      if (settings.mode == 2) {
        const RayPoint& residual = residuals[p];
        for (int c = 0; c < 3; ++c) {
          // Code 3 replaces the position; other codes add the camera words to it.
          position[c] = float_of(residual.camera[3]) == 3.0F
                            ? double_of(residual.camera[c], residual.screen[c])
                            : position[c] + float_of(residual.camera[c]);
        }
      }
      world[k] = {row_times(settings.row0, position), row_times(settings.row1, position),
                  row_times(settings.row2, position), 1};
      valid = valid && visible && finite(world[k]);
    }
    // An invalid triangle still takes its three slots, so the vertices of later triangles do not
    // move.
    for (int k = 0; k < 3; ++k) vertices.push_back(valid ? world[k] : Vertex{});
  }
  return vertices;
}

std::vector<RayMaterial> resolve_ray_materials(const RayMaterialInputs& inputs) {
  std::vector<RayMaterial> records;
  for (const Words4& t : inputs.topology) {
    // With reject_all the entry is not resolved at all, so the other inputs may be empty.
    const std::optional<RayMaterial> record = inputs.reject_all ? std::nullopt : resolve(inputs, t);
    records.push_back(record.value_or(kNoRayMaterial));
  }
  return records;
}

}  // namespace zorvane::render::testing
