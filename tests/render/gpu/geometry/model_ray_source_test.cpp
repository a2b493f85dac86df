// Model ray sources on the CPU: the packing of ray materials (texture masks of 4,095 and 4,094,
// scrolled coordinates, the 1e8 bound, an untouched output on failure), the triangle fans of
// packed polygons and of the axis road, the warp's face-relative topology and the emptying of
// a source.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_model_ray_source.h"
#include "render/gpu/geometry/ray_materials.h"

namespace zorvane::render {
namespace {

using Words4 = std::array<uint32_t, 4>;

std::vector<Words4> ray_words(const std::vector<RayTriangle>& triangles) {
  std::vector<Words4> words;
  for (const RayTriangle& t : triangles) words.push_back({t.a, t.b, t.c, t.polygon});
  return words;
}

// The texture fields keep their defaults, so the command draws its two colours without a texture
// window.
RasterCommand ray_flat_material(uint32_t even, uint32_t odd, uint32_t dither, uint32_t base) {
  RasterCommand command;
  command.even = even;
  command.odd = odd;
  command.dither = dither;
  command.colour_base = base;
  return command;
}

// Scrolls are given as signed numbers and stored in unsigned fields, so -10 becomes 4,294,967,286.
// The packer has to read them back as signed.
RasterCommand ray_textured_material(uint32_t first, uint32_t u_mask, uint32_t v_mask,
                                    int32_t scroll_u = 0, int32_t scroll_v = 0) {
  RasterCommand command;
  command.even = 1;
  command.odd = 2;
  command.textured = 1;
  command.texture_offset = first;
  command.u_mask = u_mask;
  command.v_mask = v_mask;
  command.colour_base = 7;
  command.scroll_x = static_cast<uint32_t>(scroll_u);
  command.scroll_y = static_cast<uint32_t>(scroll_v);
  return command;
}

// Two triangles (corners 0-2, 3-5) with the given materials, over 16,384 texel bytes; corner 3
// has u 5, v 7.
PackedFaces ray_two_triangles(const RasterCommand& first, const RasterCommand& second) {
  PackedFaces faces;
  faces.corners = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0},
                   {3, 5, 7, 0}, {4, 0, 3, 0}, {5, 20, 1, 0}};
  faces.polygons = {{0, 3, 0, 0}, {3, 3, 0, 0}};
  faces.materials = {first, second};
  faces.primitives = {PackedPrimitive::kPolygon, PackedPrimitive::kPolygon};
  faces.texels.assign(16'384, 9);
  return faces;
}

// The first three numbers of an entry are positions in the corner list and the last is the
// polygon, so each triangle covers exactly the three corners of its own polygon.
const std::vector<RayTriangle> kRayTwoTriangles = {{0, 1, 2, 0}, {3, 4, 5, 1}};

TEST(PackRayMaterials, TableOfMaterials) {
  struct Case {
    std::string name;
    RasterCommand second;
    // The last three rows break the topology. Corner 3 belongs to polygon 1 and not to 0, corner 6
    // lies past the six corners 0 to 5, and polygon 2 lies past the two materials.
    std::vector<RayTriangle> triangles;
    bool packed;
  };
  // Masks 4,095 and 3 span 4,096 * 4 = 16,384 texels, exactly the whole list, so an offset of 1
  // already runs past it. 4,094 is not one less than a power of two and is refused. Corner 3
  // decides the bound: its u becomes 5 + 100,000,000 and is refused, while its v becomes 7 +
  // 99,999,993 = 1e8, which is still allowed.
  const std::vector<Case> cases = {
      {"mask 4,095 filling the texels", ray_textured_material(0, 4095, 3), kRayTwoTriangles, true},
      {"mask 4,094", ray_textured_material(0, 4094, 3), kRayTwoTriangles, false},
      {"window past the texels", ray_textured_material(1, 4095, 3), kRayTwoTriangles, false},
      {"scroll of -10", ray_textured_material(0, 1, 1, -10, 3), kRayTwoTriangles, true},
      {"u beyond 1e8", ray_textured_material(0, 1, 1, 100'000'000, 0), kRayTwoTriangles, false},
      {"v at 1e8", ray_textured_material(0, 1, 1, 0, 100'000'000 - 7), kRayTwoTriangles, true},
      {"colour above 255", ray_flat_material(256, 0, 0, 0), kRayTwoTriangles, false},
      {"corner of another polygon", ray_flat_material(1, 1, 0, 0), {{0, 1, 3, 0}}, false},
      {"corner past the list", ray_flat_material(1, 1, 0, 0), {{3, 4, 6, 1}}, false},
      {"material past the list", ray_flat_material(1, 1, 0, 0), {{0, 1, 2, 2}}, false},
  };
  for (const Case& c : cases) {
    const PackedFaces faces = ray_two_triangles(ray_flat_material(12, 34, 1, 5), c.second);
    // The output starts with recognisable values. A refusal must leave all three fields as they
    // are, and a success must replace them, with mode going from 77 to 0.
    RayMaterials out;
    out.records = {kNoRayMaterial};
    out.texels = {1, 2, 3};
    out.mode = 77;
    EXPECT_EQ(pack_ray_materials(faces, c.triangles, out), c.packed) << c.name;
    if (!c.packed) {
      EXPECT_EQ(out.records, std::vector<RayMaterial>{kNoRayMaterial}) << c.name;
      EXPECT_EQ(out.texels, (std::vector<uint8_t>{1, 2, 3})) << c.name;
      EXPECT_EQ(out.mode, 77u) << c.name;
      continue;
    }
    ASSERT_EQ(out.records.size(), c.triangles.size()) << c.name;
    EXPECT_EQ(out.texels, faces.texels) << c.name;
    EXPECT_EQ(out.mode, 0u) << c.name;
    // Every packed row uses the two standard triangles, so record 0 comes from the flat first
    // material whatever the second one is.
    EXPECT_EQ(out.records[0], (RayMaterial{.dither = 1, .even = 12, .odd = 34, .colour_base = 5}));
  }
}

TEST(PackRayMaterials, ScrolledCoordinatesAreSignedSums) {
  const PackedFaces faces =
      ray_two_triangles(ray_flat_material(0, 0, 0, 0), ray_textured_material(16, 1, 3, -10, 3));
  RayMaterials out;
  ASSERT_TRUE(pack_ray_materials(faces, kRayTwoTriangles, out));
  // The coordinates are pairs of corner plus scroll: corner 3 gives 5 - 10 = -5 and 7 + 3 = 10,
  // corner 4 gives -10 and 6, corner 5 gives 10 and 4. The masks do not wrap them at this stage,
  // so negative values stay in the record.
  const RayMaterial expected{.uv = {-5.0f, 10.0f, -10.0f, 6.0f, 10.0f, 4.0f},
                             .textured = 1,
                             .even = 1,
                             .odd = 2,
                             .colour_base = 7,
                             .face = 1,
                             .offset = 16,
                             .u_mask = 1,
                             .v_mask = 3};
  EXPECT_EQ(out.records[1], expected);
}

// The triangle list is empty, so the refusal can come only from comparing the lengths of the
// material and polygon lists.
TEST(PackRayMaterials, RefusesMismatchedMaterialLists) {
  PackedFaces faces =
      ray_two_triangles(ray_flat_material(0, 0, 0, 0), ray_flat_material(0, 0, 0, 0));
  faces.materials.pop_back();
  RayMaterials out;
  EXPECT_FALSE(pack_ray_materials(faces, {}, out));
}

// Five corners fan into three triangles around the first corner. The line and the point are left
// out by their kind, and the last polygon because two corners make no triangle. Points are
// numbered from 100, so a mix-up of point numbers and corner positions would show.
TEST(ModelRayTriangles, FansOfPolygonsOnly) {
  PackedFaces faces;
  for (uint32_t c = 0; c < 10; ++c) faces.corners.push_back({100 + c, 0, 0, 0});
  faces.polygons = {{0, 5, 0, 0}, {5, 2, 0, kPolygonLine}, {7, 1, 0, kPolygonPoint}, {8, 2, 0, 0}};
  faces.primitives = {PackedPrimitive::kPolygon, PackedPrimitive::kLine, PackedPrimitive::kPoint,
                      PackedPrimitive::kPolygon};
  std::vector<RayTriangle> triangles;
  std::vector<RayTriangle> corners;
  append_model_ray_triangles(faces, triangles, &corners);
  EXPECT_EQ(ray_words(triangles),
            (std::vector<Words4>{{100, 101, 102, 0}, {100, 102, 103, 0}, {100, 103, 104, 0}}));
  EXPECT_EQ(ray_words(corners), (std::vector<Words4>{{0, 1, 2, 0}, {0, 2, 3, 0}, {0, 3, 4, 0}}));

  // The rewrite works in place and sets the top bit of the polygon word. The corners stay as they
  // were here, since polygon 0 starts at corner 0.
  rewrite_warp_ray_topology(corners);
  EXPECT_EQ(ray_words(corners),
            (std::vector<Words4>{
                {0, 1, 2, 0x80000000u}, {0, 2, 3, 0x80000000u}, {0, 3, 4, 0x80000000u}}));

  // The polygon would need corners 0 to 10, but the list ends at 9. The fan builder throws rather
  // than hand out positions that do not exist.
  faces.polygons[0].corner_count = 11;  // past the corner list
  EXPECT_THROW(append_model_ray_triangles(faces, triangles, nullptr), std::runtime_error);
}

// Each polygon's first corner is subtracted from its triangles: in polygon 2, 4, 5, 6 becomes 0,
// 1, 2 and 4, 6, 7 becomes 0, 2, 3. The polygon number stays in the low bits under the top bit.
TEST(ModelRayTriangles, WarpTopologyRestartsAtEachPolygon) {
  std::vector<RayTriangle> corners = {{4, 5, 6, 2}, {4, 6, 7, 2}, {8, 9, 10, 3}, {11, 12, 13, 5}};
  rewrite_warp_ray_topology(corners);
  EXPECT_EQ(ray_words(corners), (std::vector<Words4>{{0, 1, 2, 0x80000002u},
                                                     {0, 2, 3, 0x80000002u},
                                                     {0, 1, 2, 0x80000003u},
                                                     {0, 1, 2, 0x80000005u}}));
}

// Only faces 0 and 3 give triangles: face 1 has two vertices, and face 2 is marked as a point
// although it has three. The last word keeps the number of the face in the shape, so face 3 is not
// renumbered to 1.
TEST(ModelRayTriangles, AxisRoadFansTheShapeFaces) {
  assets::Shape shape;
  shape.faces.resize(4);
  shape.faces[0].vertices = {4, 5, 6, 7};
  shape.faces[1].vertices = {1, 2};
  shape.faces[2].vertices = {1, 2, 3};
  shape.faces[2].is_point = 1;
  shape.faces[3].vertices = {9, 8, 7};
  std::vector<RayTriangle> triangles;
  append_axis_ray_triangles(shape, triangles);
  EXPECT_EQ(ray_words(triangles), (std::vector<Words4>{{4, 5, 6, 0}, {4, 6, 7, 0}, {9, 8, 7, 3}}));
}

TEST(GpuModelRaySource, ClearKeepsOnlyTheInputFlags) {
  GpuModelRaySource source;
  source.want_materials = true;
  source.cpu_materials = true;
  // The address only has to differ from null, so that clear() can be seen to reset it.
  source.points = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{16});
  source.point_count = 3;
  source.mode = 2;
  source.triangles = {{0, 1, 2, 0}};
  source.topology = {{0, 1, 2, 0}};
  source.prepared_triangle_count = 4;
  // Rejection counts as finished materials: the source holds one triangle, so it gets one
  // kNoRayMaterial record, and materials_ready is set along with reject_all.
  reject_all_ray_materials(source);
  EXPECT_TRUE(source.reject_all);
  EXPECT_TRUE(source.materials_ready);
  EXPECT_EQ(source.materials.records, std::vector<RayMaterial>{kNoRayMaterial});

  // The two flags are the caller's request and survive, so a source can be emptied and filled
  // again without being set up anew. Everything a draw put into it goes back to null, zero or
  // empty.
  source.clear();
  EXPECT_TRUE(source.want_materials);
  EXPECT_TRUE(source.cpu_materials);
  EXPECT_FALSE(source.materials_ready);
  EXPECT_FALSE(source.reject_all);
  EXPECT_EQ(source.points, nullptr);
  EXPECT_EQ(source.point_count, 0u);
  EXPECT_EQ(source.mode, 0u);
  EXPECT_TRUE(source.triangles.empty());
  EXPECT_TRUE(source.topology.empty());
  EXPECT_TRUE(source.materials.records.empty());
  EXPECT_EQ(source.prepared_triangle_count, 0u);
}

}  // namespace
}  // namespace zorvane::render
