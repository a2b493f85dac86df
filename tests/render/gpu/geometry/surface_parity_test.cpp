// The surface pass against the software renderer's surface samples: every sample that
// SoftwareRenderer::draw writes for a demo shape (render/software/model_faces.cpp:surface_sample)
// must be the surface record of one of the shape's polygons, at word, subpixel and angle poses;
// then the record rules on hand-made polygons (corner counts, short normals, invalid points,
// planes). Tolerance: normal components within 1e-5, depth within 1e-6 relative (single floats
// against the CPU's doubles).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_surface.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/software/framebuffer.h"
#include "render/software/software_renderer.h"
#include "render/software/surface_buffer.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::UploadedBuffer;
using zorvane::testing::read_gpu_words;

using SurfaceWords = std::array<uint32_t, 4>;

// The object is built on the first call and kept for the rest of the process, so every run_surface
// call enqueues on the same pass and status() is read from the object that did the work.
GpuSurface& shared_surface() {
  static GpuSurface surface;
  return surface;
}

// The pass's input on the CPU: two words records per point (camera point, then unused).
struct SurfaceFixture {
  // Eight words make the 32-byte stride that run_surface uploads with. Corners refer to points by
  // their index in this list, so the order in which points are added matters.
  std::vector<std::array<uint32_t, 8>> points;
  std::vector<SurfaceWords> corners;
  std::vector<SurfaceWords> polygons;
  std::vector<RasterCommand> materials;
  std::vector<std::array<int32_t, 4>> normals;
  GpuSurfaceSettings settings;

  // Coordinates go in as the bit patterns of signed integers, which pairs with fractional_camera =
  // 0. One setting covers the whole list, so a fixture must not mix these with float points. A
  // nonzero w marks the camera point invalid.
  void add_word_point(int32_t x, int32_t y, int32_t z, uint32_t w = 0) {
    points.push_back({static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z),
                      w, 0, 0, 0, 0});
  }
  // The counterpart for fractional_camera = 1: the doubles are narrowed to float and stored as bit
  // patterns, with w a float as well.
  void add_float_point(double x, double y, double z, float w = 1.0F) {
    points.push_back({std::bit_cast<uint32_t>(static_cast<float>(x)),
                      std::bit_cast<uint32_t>(static_cast<float>(y)),
                      std::bit_cast<uint32_t>(static_cast<float>(z)), std::bit_cast<uint32_t>(w), 0,
                      0, 0, 0});
  }
  // A polygon over `indices` with a template whose words are recognisable.
  void add_polygon(const std::vector<uint32_t>& indices, std::array<int32_t, 4> normal) {
    // Read before the push below, so it is this polygon's own slot. The polygon, its material and
    // its normal share that index and must be appended together.
    const auto index = static_cast<uint32_t>(polygons.size());
    // The first corner is the corner count before this polygon's corners go in, so this push has
    // to precede the loop. After a polygon of two corners, for example, the next one starts at
    // corner 2.
    polygons.push_back(
        {static_cast<uint32_t>(corners.size()), static_cast<uint32_t>(indices.size()), 0, 0});
    for (const uint32_t point : indices) corners.push_back({point, 0, 0, 0});
    RasterCommand material;
    material.left = static_cast<int32_t>(index);
    material.even = 40 + index;
    // The values 7 and 9 are ones the tests never expect back, so a record the pass failed to
    // write shows up. The other words must come through unchanged, as whole records are compared.
    material.surface = {7, 7, 7, 7};
    material.has_surface = 9;
    material.scroll_y = 0x123;
    materials.push_back(material);
    normals.push_back(normal);
  }
};

struct SurfaceResult {
  std::vector<RasterCommand> records;
  std::vector<std::array<float, 4>> planes;
};

// Uploads the fixture, runs the pass once and reads the records back. The byte strides are written
// out (32, 16 and 96), so they must follow any change to the element types. The three counts are
// taken from the fixture's lists and override whatever its settings hold.
SurfaceResult run_surface(SDL_GPUDevice* device, const SurfaceFixture& fixture) {
  const UploadedBuffer points(device, fixture.points.data(), fixture.points.size() * 32);
  const UploadedBuffer corners(device, fixture.corners.data(), fixture.corners.size() * 16);
  const UploadedBuffer polygons(device, fixture.polygons.data(), fixture.polygons.size() * 16);
  const UploadedBuffer materials(device, fixture.materials.data(), fixture.materials.size() * 96);
  const UploadedBuffer normals(device, fixture.normals.data(), fixture.normals.size() * 16);
  GpuSurfaceSettings settings = fixture.settings;
  settings.count = static_cast<uint32_t>(fixture.polygons.size());
  settings.point_count = static_cast<uint32_t>(fixture.points.size());
  settings.corner_count = static_cast<uint32_t>(fixture.corners.size());
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  const GpuSurfaceOutput output =
      shared_surface().enqueue(device, commands, points.get(), corners.get(), polygons.get(),
                               materials.get(), normals.get(), settings);
  // The wait comes before the readback and while the uploaded buffers are still in scope. It also
  // precedes the null check, because an acquired SDL command buffer has to be submitted even when
  // the pass gave no output.
  testing::submit_and_wait_commands(device, commands);
  SurfaceResult result;
  // The failure is recorded without ending the test, and the empty result then trips the caller's
  // ASSERT on the record count.
  if (output.materials == nullptr) {
    ADD_FAILURE() << shared_surface().status();
    return result;
  }
  EXPECT_EQ(shared_surface().status(), "Model surface records GPU resident");
  result.records = read_gpu_words<RasterCommand>(device, output.materials, settings.count);
  if (output.planes != nullptr) {
    result.planes = read_gpu_words<std::array<float, 4>>(device, output.planes, settings.count);
  }
  return result;
}

// The first three components are compared absolutely, the depth relative to the CPU value: at
// depth 900 it may be off by 0.0009. A CPU depth of zero therefore demands an exact match.
bool surface_close(const std::array<float, 4>& gpu, const std::array<float, 4>& cpu) {
  for (size_t i = 0; i < 3; ++i) {
    // Written as a negated <= so that a NaN counts as a mismatch.
    if (!(std::abs(gpu[i] - cpu[i]) <= 1e-5F)) return false;
  }
  return std::abs(double{gpu[3]} - cpu[3]) <= 1e-6 * std::abs(double{cpu[3]});
}

struct SurfacePoseCase {
  std::string name;
  RenderPose pose;
};

// Both variants copy the word pose, so the angle pose keeps z = 900 and does not inherit the
// subpixel depth. The vanishing point is the centre of the 256 x 224 target drawn below.
std::vector<SurfacePoseCase> surface_pose_cases() {
  RenderPose word;
  word.x = 30;
  word.y = -20;
  word.z = 900;
  word.scale = 1;
  word.vanish = {128, 112};
  word.matrix = true;
  word.rotation = {23170, 0, -23170, 9000, 31000, 5000, 23170, -6000, 23170};
  RenderPose subpixel = word;
  subpixel.subpixel = true;
  subpixel.z = 700.25;
  RenderPose angles = word;
  angles.matrix = false;
  angles.angles = {9000, 21000, 3000};
  angles.scale = 0.75;
  return {{"word matrix", word}, {"subpixel matrix", subpixel}, {"angles", angles}};
}

class SurfaceRecords : public zorvane::testing::GpuDeviceTest {};

TEST_F(SurfaceRecords, DemoShapesCarryTheSoftwareSamples) {
  const RenderSettings settings;
  const SoftwareRenderer renderer(settings);
  int shapes_compared = 0;
  for (const bool ov : {false, true}) {
    for (const assets::Shape& shape : testing::demo_edition_shapes(ov)) {
      for (const SurfacePoseCase& pose_case : surface_pose_cases()) {
        SCOPED_TRACE(shape.name + ", " + pose_case.name);
        const RenderPose& pose = pose_case.pose;
        const PreparedBspSource bsp(shape, false);
        PackedFaces faces;
        try {
          faces = pack_faces(shape, bsp.bsp(), pose, settings);
        } catch (const std::exception&) {
          continue;  // a shape the face packer leaves to other roads
        }
        if (faces.polygons.empty()) continue;
        const testing::SoftwarePoints camera = testing::software_points(shape, pose, settings);
        SurfaceFixture fixture;
        // Only the plain matrix pose takes integer camera points; the subpixel and angle poses
        // take floats. The same flag fills fractional_camera further down, so the points and the
        // setting agree.
        const bool fractional = !pose.matrix || pose.subpixel;
        for (const Vec3& p : camera.rotated) {
          if (fractional) {
            fixture.add_float_point(p.x, p.y, p.z);
          } else {
            fixture.add_word_point(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y),
                                   static_cast<int32_t>(p.z));
          }
        }
        if (fixture.points.empty()) continue;
        for (const PackedCorner& c : faces.corners) fixture.corners.push_back({c.vertex, 0, 0, 0});
        for (const PackedPolygon& p : faces.polygons) {
          fixture.polygons.push_back({p.first_corner, p.corner_count, p.visibility, p.flags});
        }
        fixture.materials = faces.materials;
        for (const PackedFaceNormal& n : bsp.face_normals()) {
          fixture.normals.push_back({n.x, n.y, n.z, 0});
        }
        fixture.settings.fractional_camera = fractional ? 1 : 0;
        set_surface_rotation(fixture.settings, pose);
        const SurfaceResult gpu = run_surface(device(), fixture);
        ASSERT_EQ(gpu.records.size(), fixture.polygons.size());

        Framebuffer target(256, 224, 1);
        SurfaceBuffer samples;
        samples.resize(256, 224);
        renderer.draw(shape, pose, target, true, &samples);
        int unmatched = 0, written = 0;
        // A sample does not name its polygon, so any record may match it. The check runs one way
        // only: a record that no sample matches, such as that of a hidden face, is no failure.
        for (const SurfaceSample& sample : samples.samples) {
          if (sample.written == 0) continue;
          ++written;
          bool found = false;
          for (const RasterCommand& record : gpu.records) {
            found = found ||
                    (record.has_surface == 1 && surface_close(record.surface, sample.attributes));
          }
          // The increment runs only for a sample without a match. The first miss sees 0 and is
          // reported in full; later ones are just counted for the check below.
          if (found || unmatched++ != 0) continue;
          ADD_FAILURE() << "no polygon carries the sample (" << sample.attributes[0] << ", "
                        << sample.attributes[1] << ", " << sample.attributes[2] << ", "
                        << sample.attributes[3] << ")";
        }
        EXPECT_EQ(unmatched, 0) << "samples unmatched of " << written;
        shapes_compared += written > 0 ? 1 : 0;
      }
    }
  }
  // Guards against passing on nothing, since shapes can be skipped above. It counts combinations
  // of edition, shape and pose that wrote samples, not distinct shapes.
  EXPECT_GT(shapes_compared, 4);
}

TEST_F(SurfaceRecords, PolygonRulesAndPlanes) {
  SurfaceFixture fixture;
  // Points 0 to 32 have depths 100 to 132, which leaves index 33 for the invalid point.
  for (int k = 0; k < 33; ++k) {
    fixture.add_word_point(static_cast<int32_t>(10 * std::cos(k)),
                           static_cast<int32_t>(10 * std::sin(k)), 100 + k);
  }
  fixture.add_word_point(5, 5, 50, 1);  // 33: an invalid camera point
  const std::array<int32_t, 4> up = {0, 0, 16384, 0};
  fixture.add_polygon({0, 1}, up);  // 0: two corners
  std::vector<uint32_t> all(33);
  for (uint32_t k = 0; k < 33; ++k) all[k] = k;
  fixture.add_polygon(all, up);         // 1: 33 corners
  fixture.add_polygon({0, 1, 33}, up);  // 2: an invalid point
  fixture.add_polygon({0, 1, 2}, up);   // 3: a good triangle
  fixture.settings.fractional_camera = 0;
  fixture.settings.row0 = {32767, 0, 0, 0};
  fixture.settings.row1 = {0, 32767, 0, 0};
  fixture.settings.row2 = {0, 0, 32767, 0};
  const SurfaceResult got = run_surface(device(), fixture);
  ASSERT_EQ(got.records.size(), 4u);
  // A rejected polygon gets the direction (0, 0, 1), depth 0 and has_surface 0, while the rest of
  // its template stays as it was.
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("polygon " + std::to_string(i));
    RasterCommand want = fixture.materials[i];
    want.surface = {0, 0, 1, 0};
    want.has_surface = 0;
    EXPECT_EQ(got.records[i], want);
  }
  RasterCommand want = fixture.materials[3];
  // The depth is the mean camera z of the corners, here 303 / 3 = 101. The normal (0, 0, 16384)
  // under the diagonal rows comes out as exactly (0, 0, 1).
  want.surface = {0, 0, 1, (100.0F + 101.0F + 102.0F) / 3.0F};
  want.has_surface = 1;
  EXPECT_EQ(got.records[3], want);
}

TEST_F(SurfaceRecords, ShortNormalsAndGeometryPlanes) {
  SurfaceFixture fixture;
  // A square in the plane z = 200 + x / 2, and the same square with one corner lifted by 1.
  for (const auto& [x, y] : {std::array<double, 2>{0, 0}, {40, 0}, {40, 40}, {0, 40}}) {
    fixture.add_float_point(x, y, 200 + x / 2);
  }
  // Point 4 stands in for point 3 at the same x and y, with z 201 instead of 200, which takes the
  // square out of its plane.
  fixture.add_float_point(0, 40, 201);
  const float short_length = 0.0001F;
  const float longer = 0.00011F;
  fixture.settings.fractional_camera = 1;
  fixture.settings.fractional_normal = 1;
  fixture.settings.want_geometry = 1;
  // With fractional_normal set, the rows hold float bit patterns. The turned normal is the sum of
  // the rows weighted by the normal's components, so (0, 1, 0) becomes row1 and (0, 0, 1) becomes
  // row2, putting the two lengths on either side of the cut-off.
  fixture.settings.row0 = {std::bit_cast<int32_t>(1.0F), 0, 0, 0};
  fixture.settings.row1 = {0, std::bit_cast<int32_t>(short_length), 0, 0};
  fixture.settings.row2 = {std::bit_cast<int32_t>(longer), 0, 0, 0};
  fixture.add_polygon({0, 1, 2, 3}, {0, 1, 0, 0});  // turned to length 0.0001: no normal
  fixture.add_polygon({0, 1, 2, 4}, {0, 0, 1, 0});  // turned to length 0.00011, not planar
  fixture.add_polygon({0, 1, 2, 3}, {3, 5, 0, 0});  // planar
  const SurfaceResult got = run_surface(device(), fixture);
  ASSERT_EQ(got.records.size(), 3u);
  ASSERT_EQ(got.planes.size(), 3u);
  const float depth = (200.0F + 220.0F + 220.0F + 200.0F) / 4.0F;
  // A normal that is too short falls back to (0, 0, 1), yet unlike a rejected polygon it keeps its
  // mean depth, 840 / 4 = 210, and bit 0 of has_surface.
  EXPECT_EQ(got.records[0].surface, (std::array<float, 4>{0, 0, 1, depth}));
  EXPECT_EQ(got.records[0].has_surface, 1u | (1u << 1));
  EXPECT_EQ(got.records[1].surface,
            (std::array<float, 4>{1, 0, 0, (200.0F + 220 + 220 + 201) / 4}));
  // The bits above bit 0 tell the geometry result: 1 for planar corners, 2 for corners off a
  // common plane, whose plane is then all zero.
  EXPECT_EQ(got.records[1].has_surface, 1u | (2u << 1));
  EXPECT_EQ(got.planes[1], (std::array<float, 4>{}));
  // The normal (3, 5, 0) turns into (3, 0.0005, 0) before it is scaled to unit length.
  const double y = 5.0 * short_length;
  const double size = std::sqrt(9 + y * y);
  EXPECT_TRUE(surface_close(got.records[2].surface, {static_cast<float>(3 / size),
                                                     static_cast<float>(y / size), 0, depth}));
  // z = 200 + x / 2: the unit normal along (1, 0, -2) / sqrt(5), either way round.
  const std::array<float, 4>& plane = got.planes[2];
  // The plane comes from the corners, not from the polygon's normal, and may face either way. Its
  // x is about 0.447 in size, far enough from zero to settle the sign.
  const float sign = plane[0] < 0 ? -1.0F : 1.0F;
  const float root5 = std::sqrt(5.0F);
  EXPECT_NEAR(sign * plane[0], 1 / root5, 1e-6);
  EXPECT_NEAR(plane[1], 0, 1e-6);
  EXPECT_NEAR(sign * plane[2], -2 / root5, 1e-6);
  // The fourth component is the dot product of the unit normal with a point of the plane: x - 2z
  // is -400 at (0, 0, 200) and also at (40, 0, 220). The tolerance is wider because the value is
  // near 179.
  EXPECT_NEAR(sign * plane[3], -400 / root5, 1e-3);
}

}  // namespace
}  // namespace zorvane::render
