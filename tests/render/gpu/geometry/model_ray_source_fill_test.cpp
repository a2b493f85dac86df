// The ray-source step of a packed model draw on the CPU side (render/gpu/geometry/
// model_ray_source_fill.h): over a table of roads (plain native and continuous, axis, colour
// warp, prepared topology with and without its resident copy, materials wanted or not, on the
// CPU or the GPU) the points, mode, triangles, topology and material inputs a demo shape's draw
// hands the rays, against the CPU fans and the material packer. The GPU buffers are stand-ins:
// the step only passes them on. The exploding axis road runs on the device
// (model_ray_casters_parity_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/gpu/geometry/model_ray_source_fill.h"
#include "render/gpu/packing/packed_bsp.h"
#include "tests/render/gpu/geometry/projection_kit.h"

namespace zorvane::render {
namespace {

// The result is a distinct address that serves for comparison only and must not be dereferenced.
// Id 20, for example, becomes address 320, so a check can tell which input ended up in which
// field.
SDL_GPUBuffer* fill_stand_in(uintptr_t id) {
  return reinterpret_cast<SDL_GPUBuffer*>(id * 16);
}

// Like the buffers, this is only an address to compare. The packet of another device carries a
// null device instead, which is enough to differ from it.
SDL_GPUDevice* const kFillDevice = reinterpret_cast<SDL_GPUDevice*>(uintptr_t{0x7000});

// These are the states of the packet that holds the resident copy. With kNone the draw gets no
// packet; the last three each spoil one thing in a matching packet: its device, its uploaded flag,
// or the size of its corner list.
enum class FillPacket { kNone, kMatching, kOtherDevice, kNotUploaded, kShortList };

// The defaults describe the plain native road without materials, so a row of the table names only
// what departs from it. The rows use designated initialisers, which must follow the order of these
// fields.
struct FillCase {
  std::string name;
  bool continuous = false;
  bool residuals = false;
  bool axis = false;
  bool warp = false;
  bool prepared = false;
  FillPacket packet = FillPacket::kNone;
  bool want_materials = false;
  bool cpu_materials = false;
  // Expected.
  uint32_t mode = 0;
  bool materials_ready = false;
  bool reject_all = false;
};

std::vector<FillCase> fill_cases() {
  // The expected mode follows from two inputs: 0 for native points, 1 for continuous ones, and 2
  // for continuous ones that come with residuals.
  return {
      {.name = "plain native, no materials"},
      {.name = "plain continuous with residuals", .continuous = true, .residuals = true, .mode = 2},
      {.name = "plain continuous", .continuous = true, .mode = 1},
      {.name = "GPU materials", .want_materials = true, .materials_ready = true},
      {.name = "CPU materials",
       .want_materials = true,
       .cpu_materials = true,
       .materials_ready = true},
      {.name = "axis, no materials", .axis = true},
      {.name = "axis, GPU materials",
       .axis = true,
       .want_materials = true,
       .materials_ready = true,
       .reject_all = true},
      {.name = "axis, CPU materials",
       .continuous = true,
       .axis = true,
       .want_materials = true,
       .cpu_materials = true,
       .mode = 1,
       .materials_ready = true,
       .reject_all = true},
      {.name = "warp, no materials", .continuous = true, .warp = true, .mode = 1},
      {.name = "warp, GPU materials",
       .warp = true,
       .want_materials = true,
       .materials_ready = true},
      {.name = "warp, CPU materials", .warp = true, .want_materials = true, .cpu_materials = true},
      {.name = "prepared, no materials", .prepared = true},
      {.name = "prepared, GPU materials, resident",
       .prepared = true,
       .packet = FillPacket::kMatching,
       .want_materials = true,
       .materials_ready = true},
      {.name = "prepared, CPU materials",
       .prepared = true,
       .packet = FillPacket::kMatching,
       .want_materials = true,
       .cpu_materials = true,
       .materials_ready = true},
      {.name = "prepared, packet of another device",
       .prepared = true,
       .packet = FillPacket::kOtherDevice,
       .want_materials = true,
       .materials_ready = true},
      {.name = "prepared, packet not uploaded",
       .prepared = true,
       .packet = FillPacket::kNotUploaded,
       .want_materials = true,
       .materials_ready = true},
      {.name = "prepared, resident list of another size",
       .prepared = true,
       .packet = FillPacket::kShortList,
       .want_materials = true,
       .materials_ready = true},
  };
}

// Only continuous, axis and warp reach the pose. The residuals, the prepared topology and the
// packet go into the ModelRayDraw, and the material flags into the source.
RenderPose fill_pose(const FillCase& c) {
  RenderPose pose;
  pose.z = 4000;
  pose.scale = 1;
  pose.vanish = {128, 112};
  pose.matrix = true;
  pose.rotation = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  pose.continuous = c.continuous;
  pose.line_model = c.axis;
  pose.colour_warp = c.warp;
  return pose;
}

// A demo shape with polygons, a textured one when an edition has it (CPU materials then carry
// texture windows).
const assets::Shape& fill_shape() {
  const RenderPose pose = fill_pose({});
  const assets::Shape* polygonal = nullptr;
  for (const bool ov : {false, true}) {
    for (const assets::Shape& shape : testing::demo_edition_shapes(ov)) {
      const PackedFaces faces = pack_faces(shape, pack_bsp(shape, false), pose, {});
      for (size_t p = 0; p < faces.polygons.size(); ++p) {
        // A polygon of fewer than three corners yields no triangle, and the tests need a shape
        // whose fans are not empty.
        if (faces.polygons[p].corner_count < 3) continue;
        if (faces.materials[p].textured != 0) return shape;
        // The first shape with a real polygon is kept as the second choice while the search for a
        // textured one goes on through both editions.
        if (polygonal == nullptr) polygonal = &shape;
      }
    }
  }
  return *polygonal;
}

// The returned triangles name points, while corners receives the same fans as positions in the
// corner list. A null corners is allowed when only the first list is wanted.
std::vector<RayTriangle> fill_fans(const PackedFaces& faces, std::vector<RayTriangle>* corners) {
  std::vector<RayTriangle> triangles;
  append_model_ray_triangles(faces, triangles, corners);
  return triangles;
}

using FillWords = std::vector<std::array<uint32_t, 4>>;

// Each triangle becomes four plain words, so that whole lists can be compared with one EXPECT_EQ.
FillWords fill_words(std::span<const RayTriangle> triangles) {
  FillWords words;
  for (const RayTriangle& t : triangles) words.push_back({t.a, t.b, t.c, t.polygon});
  return words;
}

TEST(ModelRaySourceFill, TableOfRoads) {
  const assets::Shape& shape = fill_shape();
  ASSERT_FALSE(shape.faces.empty());
  const RenderSettings settings;
  for (const FillCase& c : fill_cases()) {
    SCOPED_TRACE(c.name);
    const RenderPose pose = fill_pose(c);
    // The prepared source is packed with the axis and warp flags off. A warp case gets its faces
    // from pack_warp_faces below, which takes the full pose.
    RenderPose packed_pose = pose;
    packed_pose.line_model = false;
    packed_pose.colour_warp = false;
    // Each of the next three objects is built from the one before it, and the draw and the packet
    // point into them, so they have to stay alive until the checks are done.
    const PreparedBspSource bsp_source(shape, false);
    const PreparedFacesSource faces_source(shape, bsp_source, packed_pose, settings);
    const PreparedRayTopology topology(faces_source, true);
    const PackedFaces local =
        c.warp ? pack_warp_faces(shape, bsp_source.bsp(), pose, settings) : faces_source.faces();
    // The expectations below read the same faces the draw is given, whichever of the two packings
    // the case uses.
    const PackedFaces& faces = c.prepared ? faces_source.faces() : local;

    // The packet holds only a pointer to this flag, so the flag is a local of the loop body that
    // lives as long as the packet.
    const uint8_t uploaded = c.packet == FillPacket::kNotUploaded ? 0 : 1;
    GpuPreparedModelSource packet;
    packet.device = c.packet == FillPacket::kOtherDevice ? nullptr : kFillDevice;
    packet.faces_source = &faces_source;
    packet.ray_topology = &topology;
    packet.uploaded = &uploaded;
    packet.buffers[static_cast<size_t>(PreparedStream::kRayTriangles)] = fill_stand_in(20);
    packet.buffers[static_cast<size_t>(PreparedStream::kRayCorners)] = fill_stand_in(21);
    // A triangle is four 32-bit words, hence 16 bytes. The full size is stated for this list in
    // every case, so a packet with a short corner list can still offer its triangle buffer.
    packet.sizes[static_cast<size_t>(PreparedStream::kRayTriangles)] =
        static_cast<uint32_t>(topology.triangles().size() * 16);
    // Taking off 16 bytes makes the corner list exactly one triangle shorter than the topology.
    // The size check must then refuse this buffer alone.
    packet.sizes[static_cast<size_t>(PreparedStream::kRayCorners)] =
        static_cast<uint32_t>(topology.corner_triangles().size() * 16) -
        (c.packet == FillPacket::kShortList ? 16 : 0);

    ModelRayDraw draw;
    draw.device = kFillDevice;
    draw.shape = &shape;
    draw.pose = &pose;
    draw.settings = &settings;
    draw.points = fill_stand_in(1);
    draw.residuals = c.residuals ? fill_stand_in(2) : nullptr;
    // This count has no tie to the shape. It is an arbitrary number that must come out in the
    // source unchanged.
    draw.point_count = 77;
    // The continuous, axis and warp choices are given to the draw as well as to the pose, and both
    // are taken from the same case so that they agree.
    draw.continuous = c.continuous;
    draw.axis_road = c.axis;
    draw.faces = &faces;
    draw.faces_source = c.prepared ? &faces_source : nullptr;
    // The plain streams have ids 6 to 8 and the warp's own have 30 to 33, so the checks below can
    // tell which set the step chose.
    draw.corner_stream = fill_stand_in(6);
    draw.polygon_stream = fill_stand_in(7);
    draw.material_stream = fill_stand_in(8);
    draw.ray_topology = c.prepared ? &topology : nullptr;
    draw.prepared_packet = c.packet == FillPacket::kNone ? nullptr : &packet;
    draw.colour_warp = c.warp;
    // The closing 9 is added to the polygon count in the warp's expected material and corner
    // counts.
    draw.ray_warp = {fill_stand_in(30), fill_stand_in(31), fill_stand_in(32), fill_stand_in(33), 9};

    GpuModelRaySource source;
    source.want_materials = c.want_materials;
    source.cpu_materials = c.cpu_materials;
    // The step takes the casters by reference, but no case in the table reaches the exploding axis
    // road that would need them.
    ExplodingAxisCasters unused;
    fill_model_ray_source(draw, unused, source);

    EXPECT_EQ(source.points, fill_stand_in(1));
    EXPECT_EQ(source.residuals, draw.residuals);
    EXPECT_EQ(source.point_count, 77u);
    EXPECT_EQ(source.mode, c.mode);
    EXPECT_EQ(source.materials_ready, c.materials_ready);
    EXPECT_EQ(source.reject_all, c.reject_all);
    EXPECT_TRUE(source.want_materials == c.want_materials &&
                source.cpu_materials == c.cpu_materials);

    std::vector<RayTriangle> corners;
    const std::vector<RayTriangle> fans = fill_fans(faces, &corners);
    ASSERT_FALSE(fans.empty());
    // The axis road builds its triangles from the shape's faces and not from the packed ones. It
    // therefore has no corner positions to look materials up by, and the topology and the streams
    // stay empty.
    if (c.axis) {
      std::vector<RayTriangle> axis;
      append_axis_ray_triangles(shape, axis);
      EXPECT_EQ(fill_words(source.triangles), fill_words(axis));
      EXPECT_TRUE(source.topology.empty());
      EXPECT_EQ(source.corners, nullptr);
      // With CPU materials each axis triangle gets a kNoRayMaterial record. On the GPU road the
      // list stays empty and reject_all alone carries the refusal.
      const size_t records = c.cpu_materials ? axis.size() : 0;
      EXPECT_EQ(source.materials.records, std::vector<RayMaterial>(records, kNoRayMaterial));
      continue;
    }
    // A prepared topology is not copied. The source points into it and leaves its own triangle
    // list empty, so the topology must outlive the source.
    if (c.prepared) {
      EXPECT_TRUE(source.triangles.empty());
      EXPECT_EQ(source.prepared_triangles, topology.triangles().data());
      EXPECT_EQ(source.prepared_triangle_count, topology.triangles().size());
      // One triangle is compared by value, which shows that the prepared list starts with the same
      // fan. Reading one element is allowed because fans was checked to be non-empty.
      EXPECT_EQ(fill_words({source.prepared_triangles, 1}), fill_words({fans.data(), 1}));
      // The two resident buffers are judged separately. A short corner list costs only the corner
      // buffer, while a packet of another device or one not uploaded loses both, and the CPU lists
      // remain in use.
      const bool resident = c.packet == FillPacket::kMatching || c.packet == FillPacket::kShortList;
      EXPECT_EQ(source.prepared_triangle_buffer, resident ? fill_stand_in(20) : nullptr);
      EXPECT_EQ(source.prepared_topology,
                c.want_materials ? topology.corner_triangles().data() : nullptr);
      EXPECT_EQ(source.prepared_topology_buffer,
                c.packet == FillPacket::kMatching ? fill_stand_in(21) : nullptr);
      EXPECT_TRUE(source.topology.empty());
    } else {
      EXPECT_EQ(fill_words(source.triangles), fill_words(fans));
      EXPECT_EQ(source.prepared_triangle_count, 0u);
    }

    // Colour warp with CPU materials is the one wanted combination that yields none:
    // materials_ready stays false, and neither topology nor streams are handed over.
    const bool materials = c.want_materials && !(c.warp && c.cpu_materials);
    if (!materials) {
      EXPECT_TRUE(source.topology.empty());
      EXPECT_EQ(source.corners, nullptr);
      EXPECT_TRUE(source.materials.records.empty());
      continue;
    }
    const auto polygons = static_cast<uint32_t>(faces.polygons.size());
    // The warp road replaces all three streams by its own and adds a lookup, so its topology must
    // count corners from the start of each face. rewrite_warp_ray_topology makes the expected list
    // from the plain one.
    if (c.warp) {
      std::vector<RayTriangle> faced = corners;
      rewrite_warp_ray_topology(faced);
      EXPECT_EQ(fill_words(source.topology), fill_words(faced));
      EXPECT_EQ(source.corners, fill_stand_in(30));
      EXPECT_EQ(source.polygons, fill_stand_in(31));
      EXPECT_EQ(source.material_commands, fill_stand_in(32));
      EXPECT_EQ(source.face_lookup, fill_stand_in(33));
      // Each material slot has room for 32 corners. With 5 polygons, for example, there are 9 + 5
      // = 14 materials and 14 * 32 = 448 corner places.
      EXPECT_EQ(source.corner_count, (9 + polygons) * 32);
      EXPECT_EQ(source.material_count, 9 + polygons);
      EXPECT_EQ(source.lookup_count, polygons);
      EXPECT_EQ(source.materials.texels, faces.texels);
      continue;
    }
    // For a prepared case the pointer to the topology was already compared above, and the source's
    // own list is expected to be empty.
    if (!c.prepared) {
      EXPECT_EQ(fill_words(source.topology), fill_words(corners));
    }
    EXPECT_EQ(source.corners, fill_stand_in(6));
    EXPECT_EQ(source.polygons, fill_stand_in(7));
    EXPECT_EQ(source.material_commands, fill_stand_in(8));
    EXPECT_EQ(source.corner_count, faces.corners.size());
    EXPECT_EQ(source.material_count, polygons);
    EXPECT_EQ(source.face_lookup, nullptr);
    // CPU materials must equal what the packer makes of the same faces and topology. For the GPU
    // road the records stay empty, but the texels are handed over all the same.
    if (c.cpu_materials) {
      RayMaterials expected;
      ASSERT_TRUE(pack_ray_materials(faces, corners, expected));
      EXPECT_EQ(source.materials.records, expected.records);
      EXPECT_EQ(source.materials.texels, expected.texels);
    } else {
      EXPECT_TRUE(source.materials.records.empty());
      EXPECT_EQ(source.materials.texels, faces.texels);
    }
  }
}

// The packer refuses faces whose material list is shorter than the polygon list. The step must
// then report no materials and still deliver the triangles, so that the geometry remains usable.
TEST(ModelRaySourceFill, FailedCpuMaterialsLeaveTrianglesWithoutMaterials) {
  const assets::Shape& shape = fill_shape();
  const RenderSettings settings;
  const FillCase plain;
  const RenderPose pose = fill_pose(plain);
  const PackedBsp bsp = pack_bsp(shape, false);
  PackedFaces faces = pack_faces(shape, bsp, pose, settings);
  faces.materials.pop_back();  // one material short of the polygons
  ModelRayDraw draw;
  draw.shape = &shape;
  draw.pose = &pose;
  draw.settings = &settings;
  draw.faces = &faces;
  GpuModelRaySource source;
  source.want_materials = true;
  source.cpu_materials = true;
  ExplodingAxisCasters unused;
  fill_model_ray_source(draw, unused, source);
  EXPECT_FALSE(source.materials_ready);
  EXPECT_TRUE(source.materials.records.empty());
  EXPECT_EQ(fill_words(source.triangles), fill_words(fill_fans(faces, nullptr)));
  // The topology is still there after the failed packing, with one entry for each triangle.
  EXPECT_EQ(source.topology.size(), source.triangles.size());
}

}  // namespace
}  // namespace zorvane::render
