// The ray sources of model draws on the GPU: the points and triangles the ray-source step hands
// the ray tracing (render/gpu/geometry/model_ray_source_fill.h), expanded into camera space by
// GpuRayGeometry, against the software renderer's shadow casters
// (render/software/model_draw.cpp:collect_shadow_casters) for every demo shape on the plain,
// axis, exploding and exploding-axis roads; the exploding-axis casters' own points against the
// software renderer's exploded points (render/software/model_points.cpp:rotate,
// explosion_offset and project_point); their storage limit and their growing buffers.
// Tolerance: none for native points; continuous positions within float rounding (a float plus
// its float residual against the double rounded once).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/gpu/geometry/exploding_axis_casters.h"
#include "render/gpu/geometry/model_ray_source_fill.h"
#include "render/gpu/geometry/projection_records.h"
#include "render/gpu/lighting/gpu_ray_geometry.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/shadows/scene.h"
#include "render/software/model_draw.h"
#include "render/software/model_points.h"
#include "render/software/software_renderer.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/render/gpu/lighting/ray_passes_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::UploadedBuffer;

// The path through caster_run follows the pose's line_model and explosion, not this value. The
// value decides whether the test also compares the casters' own points, so a case's road has to
// agree with its pose.
enum class CasterRoad { kPlain, kAxis, kExploding, kExplodingAxis };

struct CasterCase {
  std::string name;
  RenderPose pose;
  uint32_t scale = 1;
  CasterRoad road = CasterRoad::kPlain;
};

// The base of the other poses: whole-number position, scale 1 and a rotation given as a matrix, so
// at render scale 1 it stays on the integer path.
RenderPose caster_native_pose() {
  RenderPose pose;
  pose.x = -310;
  pose.y = 95;
  pose.z = 9000;
  pose.scale = 1;
  pose.vanish = {128, 112};
  pose.matrix = true;
  pose.rotation = {23170, 4000, -23170, -3000, 32000, 1200, 23170, -800, 23170};
  return pose;
}

// The poses are built by copying one another, so a change to an early one spreads: `continuous`
// feeds `euler`, `axis_continuous` and `exploding`, and `axis` feeds two of the three
// exploding-axis poses.
std::vector<CasterCase> caster_cases() {
  const RenderPose native = caster_native_pose();
  RenderPose continuous = native;
  continuous.continuous = true;
  // Both -310.25 and 1.25 are exact in binary, so a difference from the software renderer comes
  // from the arithmetic and not from rounding the inputs.
  continuous.x = -310.25;
  continuous.scale = 1.25;
  RenderPose euler = continuous;
  euler.matrix = false;
  euler.angles = {9000, -21000, 4000};

  RenderPose axis = native;
  axis.line_model = true;
  RenderPose axis_continuous = continuous;
  axis_continuous.line_model = true;
  RenderPose exploding = continuous;
  exploding.explosion = 5;
  RenderPose exploding_axis = axis;
  exploding_axis.explosion = 3;
  RenderPose exploding_axis_q15 = axis;  // continuous for its render scale alone
  exploding_axis_q15.explosion = 2;
  RenderPose exploding_axis_euler = euler;
  exploding_axis_euler.line_model = true;
  // The whole phase must be nonzero as well as the fraction, because caster_run tests `explosion`
  // alone to decide whether the draw explodes.
  exploding_axis_euler.explosion = 1;
  exploding_axis_euler.explosion_fraction = 1.5;
  return {
      {"plain native", native, 1, CasterRoad::kPlain},
      {"plain continuous matrix", continuous, 1, CasterRoad::kPlain},
      {"plain Euler at render scale 2", euler, 2, CasterRoad::kPlain},
      {"axis native", axis, 1, CasterRoad::kAxis},
      {"axis continuous", axis_continuous, 1, CasterRoad::kAxis},
      {"exploding continuous, phase 5", exploding, 1, CasterRoad::kExploding},
      {"exploding axis native, phase 3", exploding_axis, 1, CasterRoad::kExplodingAxis},
      {"exploding axis Q15 at render scale 2", exploding_axis_q15, 2, CasterRoad::kExplodingAxis},
      {"exploding axis Euler, phase 1.5", exploding_axis_euler, 1, CasterRoad::kExplodingAxis},
  };
}

// The process's casters, as a model driver owns them.
ExplodingAxisCasters& shared_casters() {
  // One instance serves the whole process, so its buffers carry over between cases and a small
  // shape may be drawn with capacity left by a larger one.
  static ExplodingAxisCasters casters;
  return casters;
}

// A draw's own projection as the model driver records it: the packed vertices under the
// packed pose (native: the transform's camera points; continuous: points and residuals).
struct CasterDrawProjection {
  std::unique_ptr<UploadedBuffer> vertices;
  std::unique_ptr<UploadedBuffer> poses;
  SDL_GPUBuffer* points = nullptr;
  SDL_GPUBuffer* residuals = nullptr;
  uint32_t count = 0;
};

CasterDrawProjection caster_project_draw(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                                         const PackedProjection& packed,
                                         std::vector<ContinuousTransformPose> poses) {
  CasterDrawProjection draw;
  GpuProjection& projection = testing::model_projection();
  if (packed.continuous == 0) {
    const auto vertices = packed.native_input();
    draw.count = static_cast<uint32_t>(vertices.size());
    draw.vertices =
        std::make_unique<UploadedBuffer>(device, vertices.data(), vertices.size_bytes());
    const std::array<NativeTransformPose, 1> pose{packed.native_pose};
    // The native road has one pose and yields no residuals, so that pointer stays null. A failed
    // call clears `points`, which gives the caller the same null check for both roads.
    if (projection.enqueue_transformed(device, commands, draw.vertices->get(), draw.count, nullptr,
                                       1, &draw.points, pose) == nullptr) {
      draw.points = nullptr;
    }
    return draw;
  }
  // A filled `continuous_vertices` takes precedence over the packed input. The upload and the
  // count both come from the list chosen here, so the buffer and the number of points drawn stay
  // in step.
  const std::span<const ContinuousTransformVertex> vertices =
      packed.continuous_vertices.empty() ? packed.continuous_input()
                                         : std::span(packed.continuous_vertices);
  draw.count = static_cast<uint32_t>(vertices.size());
  draw.vertices = std::make_unique<UploadedBuffer>(device, vertices.data(), vertices.size_bytes());
  draw.poses =
      std::make_unique<UploadedBuffer>(device, poses.data(), poses.size() * sizeof(poses[0]));
  draw.points = projection.enqueue_continuous(
      device, commands, draw.vertices->get(), draw.count, draw.poses->get(),
      static_cast<uint32_t>(poses.size()), &draw.residuals, false);
  return draw;
}

// The model driver's plain continuous poses: the block of four and the block of two, the first
// two of an Euler pose in the mode that rebuilds the rotation from the angles.
std::vector<ContinuousTransformPose> caster_plain_poses(const PackedProjection& packed,
                                                        const RenderPose& pose) {
  // Works on a copy, so the mode written below never reaches the packed projection. With angles in
  // use, the packed list must hold at least two poses.
  std::vector<ContinuousTransformPose> poses(packed.continuous_poses.begin(),
                                             packed.continuous_poses.end());
  if (!pose.matrix) {
    poses[0].vanish[3] = 2;
    poses[1].vanish[3] = 2;
  }
  return poses;
}

using CasterVertex = std::array<float, 4>;

// Both members stay empty when the source has no triangles. Otherwise three consecutive vertices
// make one triangle, in the order of the source's triangles.
struct CasterReadback {
  std::vector<uint8_t> points;  // point_count records of 32 bytes
  std::vector<CasterVertex> vertices;
};

// Records the draw of `shape` on `c`'s road and the ray-source step, expands the source's
// triangles in camera space and reads both back.
std::optional<CasterReadback> caster_run(SDL_GPUDevice* device, const assets::Shape& shape,
                                         const CasterCase& c, GpuModelRaySource& source) {
  RenderSettings settings;
  settings.scale = c.scale;
  const RenderPose& pose = c.pose;
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  if (commands == nullptr) {
    ADD_FAILURE() << SDL_GetError();
    return std::nullopt;
  }

  // These two flags choose the road. Exploding without axis packs fragments, exploding with axis
  // leaves the points to the casters, and the remaining draws use the plain projection.
  const bool explodes = pose.explosion != 0;
  const bool axis = pose.line_model;
  // Two poses are in play from here on: the packing sees this copy, while the ray-source step gets
  // the original pose with `line_model` as the case set it.
  RenderPose drawn = pose;
  drawn.line_model = false;  // the faces of the axis road are the shape's own, not packed
  const PackedBsp bsp = pack_bsp(shape, true);
  PackedProjection packed = pack_projection(shape, drawn, settings, nullptr);
  PackedFaces faces = pack_faces(shape, bsp, drawn, settings);
  std::vector<ContinuousTransformPose> poses;
  if (packed.continuous != 0) {
    // The poses have to be ready before the projection below, which uploads them along with the
    // vertices. A native draw leaves the list empty, since its single pose travels in `packed`.
    poses = explodes && !axis
                ? pack_continuous_fragments(packed, faces, bsp, drawn, settings, false)
                : caster_plain_poses(packed, drawn);
  }
  std::optional<CasterDrawProjection> projection;
  // On the exploding-axis road the casters make their own points, so no projection is recorded and
  // the draw keeps its default points and residuals.
  if (!(axis && explodes)) {
    projection = caster_project_draw(device, commands, packed, poses);
    if (projection->points == nullptr) {
      ADD_FAILURE() << testing::model_projection().status();
      // An acquired SDL command buffer must be either submitted or cancelled, so the failure exits
      // after this point cancel it before returning.
      SDL_CancelGPUCommandBuffer(commands);
      return std::nullopt;
    }
  }

  // The draw holds the addresses of the shape, pose, settings and faces, so these must stay alive
  // until the ray-source step has returned.
  ModelRayDraw draw;
  draw.device = device;
  draw.command_buffer = commands;
  draw.shape = &shape;
  draw.pose = &pose;
  draw.settings = &settings;
  if (projection) {
    draw.points = projection->points;
    draw.residuals = projection->residuals;
    draw.point_count = projection->count;
  }
  draw.continuous = packed.continuous != 0;
  draw.axis_road = axis;
  draw.explodes = explodes;
  draw.faces = &faces;
  try {
    fill_model_ray_source(draw, shared_casters(), source);
  } catch (const std::exception& failure) {
    ADD_FAILURE() << failure.what();
    SDL_CancelGPUCommandBuffer(commands);
    return std::nullopt;
  }
  // A shape may cast nothing on a road. The recorded work is still submitted, and the empty result
  // later matches only if the software scene is empty too.
  if (source.triangles.empty()) {
    zorvane::testing::submit_and_wait(device, commands);
    return CasterReadback{};
  }

  const auto triangles = testing::input_buffer<RayTriangle>(device, source.triangles);
  GpuRayGeometrySettings expansion;
  expansion.triangle_count = static_cast<uint32_t>(source.triangles.size());
  expansion.point_count = source.point_count;
  expansion.mode = source.mode;
  // Identity rows leave the expanded vertices in camera space, which is the space of the software
  // casters they are compared with.
  expansion.row0 = {1, 0, 0, 0};
  expansion.row1 = {0, 1, 0, 0};
  expansion.row2 = {0, 0, 1, 0};
  GpuRayGeometry& geometry = testing::shared_ray_geometry();
  SDL_GPUBuffer* vertices = geometry.enqueue(device, commands, source.points, source.residuals,
                                             triangles->get(), expansion, nullptr);
  if (vertices == nullptr) {
    ADD_FAILURE() << geometry.status();
    SDL_CancelGPUCommandBuffer(commands);
    return std::nullopt;
  }
  // Both buffers are read after the GPU has finished, and before another draw can reuse the shared
  // casters or the shared geometry.
  zorvane::testing::submit_and_wait(device, commands);

  CasterReadback readback;
  readback.points =
      zorvane::testing::read_gpu_buffer(device, source.points, source.point_count * 32);
  // A triangle takes 48 bytes, three vertices of four floats. Ten triangles give 480 bytes, which
  // become 30 vertices.
  const std::vector<uint8_t> bytes =
      zorvane::testing::read_gpu_buffer(device, vertices, expansion.triangle_count * 48);
  readback.vertices.resize(bytes.size() / sizeof(CasterVertex));
  std::memcpy(readback.vertices.data(), bytes.data(), readback.vertices.size() * 16);
  return readback;
}

bool caster_close(const shadows::Vec3& want, const CasterVertex& got) {
  const auto near = [](double a, float b) {
    // Four float epsilons, relative to the wanted value but never below those of 1. At 9000 the
    // tolerance is about 0.0043, and at 0.5 it is about 4.8e-7. The fourth component gets no
    // tolerance and must be exactly 1.
    return std::fabs(a - b) <= 4 * 1.1920929e-7 * std::max(1.0, std::fabs(a));
  };
  return near(want.x, got[0]) && near(want.y, got[1]) && near(want.z, got[2]) && got[3] == 1;
}

// Whether the software scene would drop the triangle (no area, as Scene::add decides).
bool caster_flat(const CasterVertex& a, const CasterVertex& b, const CasterVertex& c) {
  const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  // The cross product is twice the area, and its squared length is compared. The limit of 1e-6
  // therefore means a length of 0.001, or an area of 0.0005.
  return nx * nx + ny * ny + nz * nz <= 1e-6;
}

// The expanded triangles in order against the scene's: every expanded triangle is the next
// caster of the software renderer, or one without area that the scene drops.
void expect_casters_match(const std::vector<shadows::Triangle>& want,
                          const std::vector<CasterVertex>& got) {
  size_t next = 0;
  for (size_t t = 0; t + 2 < got.size(); t += 3) {
    // The match is tried before the flat test, so a thin triangle that the scene did keep still
    // uses up its caster. With casters A and C and expanded triangles A, flat, C, `next` goes to
    // 1, stays there, then reaches 2.
    if (next < want.size() && caster_close(want[next].a, got[t]) &&
        caster_close(want[next].b, got[t + 1]) && caster_close(want[next].c, got[t + 2])) {
      ++next;
      continue;
    }
    if (caster_flat(got[t], got[t + 1], got[t + 2])) continue;
    ADD_FAILURE() << "triangle " << t / 3 << " (" << got[t][0] << "," << got[t][1] << ","
                  << got[t][2] << ") does not match caster " << next << " ("
                  << (next < want.size() ? want[next].a.x : 0.0) << ","
                  << (next < want.size() ? want[next].a.y : 0.0) << ","
                  << (next < want.size() ? want[next].a.z : 0.0) << ")";
    // Stops at the first mismatch, because after it the two lists are out of step and later
    // comparisons would say nothing new.
    return;
  }
  // Catches the opposite case, in which the expanded triangles run out while software casters are
  // still unmatched.
  EXPECT_EQ(next, want.size()) << "software casters matched of " << want.size();
}

// The casters' own points: each corner of an exploded face is the software renderer's rotated
// point plus the face's displacement (and, continuous, that point projected).
void expect_caster_points(const assets::Shape& shape, const CasterCase& c,
                          const GpuModelRaySource& source, const std::vector<uint8_t>& bytes) {
  RenderSettings settings;
  settings.scale = c.scale;
  const testing::SoftwarePoints software = testing::software_points(shape, c.pose, settings);
  const PackedBsp bsp = pack_bsp(shape, true);
  ASSERT_EQ(bytes.size(), size_t{source.point_count} * 32);
  const bool continuous = source.mode != 0;
  int differing = 0;
  uint32_t previous = kPackedNone, k = 0;
  for (const RayTriangle& triangle : source.triangles) {
    // Rebuilds the fan position from the order of the triangles. A face of five points gives
    // corners (0,1,2), (0,2,3) and (0,3,4), with `k` going 1, 2, 3 and starting again at 1 for the
    // next polygon. This relies on a polygon's triangles being consecutive and complete.
    k = triangle.polygon == previous ? k + 1 : 1;
    previous = triangle.polygon;
    const assets::Face& face = bsp.faces[triangle.polygon];
    const Vec3 offset = explosion_offset(face, c.pose);
    const std::array<std::pair<uint32_t, uint8_t>, 3> corners = {
        {{triangle.a, face.vertices[0]},
         {triangle.b, face.vertices[k]},
         {triangle.c, face.vertices[k + 1]}}};
    for (const auto& [index, point] : corners) {
      ASSERT_LT(index, source.point_count);
      // The displacement belongs to the face, so a point shared by two faces can have a different
      // position for each of them.
      const Vec3 camera = software.rotated[point] + offset;
      bool same = false;
      if (continuous) {
        ContinuousPoint got;
        std::memcpy(&got, bytes.data() + size_t{index} * 32, 32);
        const ScreenPoint screen = project_point(camera, settings.focal_length, false,
                                                 c.pose.vanish[0], c.pose.vanish[1], true);
        // Compares without tolerance: the software's doubles are rounded once to float and must
        // equal the GPU's camera and screen values.
        same = got.camera == Float4{static_cast<float>(camera.x), static_cast<float>(camera.y),
                                    static_cast<float>(camera.z), 1} &&
               got.screen[0] == static_cast<float>(screen.x) &&
               got.screen[1] == static_cast<float>(screen.y);
      } else {
        SourcePoint got;
        std::memcpy(&got, bytes.data() + size_t{index} * 32, 32);
        // The native road stores integers, so the software position is converted to integers, and
        // the fourth component must be 0.
        same =
            got.coordinate == Int4{static_cast<int32_t>(camera.x), static_cast<int32_t>(camera.y),
                                   static_cast<int32_t>(camera.z), 0};
      }
      // The first difference is described in full and the rest are just counted, which keeps a
      // wholly wrong shape from flooding the log.
      if (!same && differing++ == 0) {
        ADD_FAILURE() << "caster point " << index << " of polygon " << triangle.polygon
                      << " differs from the software point " << int{point} << " (" << camera.x
                      << "," << camera.y << "," << camera.z << ")";
      }
    }
  }
  EXPECT_EQ(differing, 0) << "caster corners differing";
}

class ModelRayCasters : public zorvane::testing::GpuDeviceTest {};

TEST_F(ModelRayCasters, EveryRoadExpandsToTheSoftwareShadowCasters) {
  for (const bool ov : {false, true}) {
    for (const CasterCase& c : caster_cases()) {
      RenderSettings settings;
      settings.scale = c.scale;
      for (const assets::Shape& shape : testing::demo_edition_shapes(ov)) {
        if (shape.faces.empty()) continue;
        SCOPED_TRACE(shape.name + " on the " + c.name + " road");
        GpuModelRaySource source;
        const std::optional<CasterReadback> readback = caster_run(device(), shape, c, source);
        ASSERT_TRUE(readback.has_value());
        // A render scale of 2 makes a draw continuous even when its pose is native, as in the
        // exploding axis Q15 case. Mode 2 is expected for continuous draws and mode 0 for native
        // ones.
        const bool continuous = c.scale >= 2 || c.pose.continuous;
        EXPECT_EQ(source.mode, continuous ? 2u : 0u);
        shadows::Scene scene;
        SoftwareRenderer(settings).collect_shadow_casters(shape, c.pose, scene);
        ASSERT_NO_FATAL_FAILURE(expect_casters_match(scene.triangles, readback->vertices));
        if (c.road == CasterRoad::kExplodingAxis) {
          // A fatal assertion inside the helper returns from the helper alone. This wrapper also
          // ends the test, so the remaining shapes are not run on broken data.
          ASSERT_NO_FATAL_FAILURE(expect_caster_points(shape, c, source, readback->points));
        }
      }
    }
  }
}

// A shape of `faces` faces of 32 points each, and one more face of `extra` points: native
// exploding casters make one vertex per face point.
assets::Shape caster_storage_shape(uint32_t faces, uint32_t extra) {
  assets::Shape shape;
  shape.name = "caster storage";
  shape.colours = {0x1234};
  for (int32_t i = 0; i < 32; ++i) shape.points.push_back({i * 8 - 128, (i % 5) * 16, i * 4});
  assets::Face face;
  face.colour = 0;
  face.normal_z = -127;
  for (uint8_t i = 0; i < 32; ++i) face.vertices.push_back(i);
  shape.faces.assign(faces, face);
  if (extra != 0) {
    // Keeps the first `extra` points of the full face. A value above 32 would pad the face with
    // point 0.
    face.vertices.resize(extra);
    shape.faces.push_back(face);
  }
  return shape;
}

// Native and exploding on the axis road, which is the combination that makes the casters build
// integer points of their own.
RenderPose caster_exploding_axis_pose() {
  RenderPose pose = caster_native_pose();
  pose.line_model = true;
  pose.explosion = 4;
  return pose;
}

TEST_F(ModelRayCasters, StorageLimitRefusesAMillionAndOneVertices) {
  struct Case {
    std::string name;
    uint32_t faces = 0;
    uint32_t extra = 0;
    bool accepted = false;
  };
  // The limit is met exactly by 31,250 faces of 32 points, and one more face with a single point
  // exceeds it. A shape without vertices is refused with the same message.
  const std::vector<Case> cases = {
      {.name = "1,000,000 vertices", .faces = 31'250, .accepted = true},
      {.name = "1,000,001 vertices", .faces = 31'250, .extra = 1},
      {.name = "no vertex", .faces = 0, .extra = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const assets::Shape shape = caster_storage_shape(c.faces, c.extra);
    GpuModelRaySource source;
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    ASSERT_NE(commands, nullptr) << SDL_GetError();
    try {
      shared_casters().enqueue(device(), commands, shape, caster_exploding_axis_pose(), {}, source);
      // Reached when nothing was thrown, so a case that should have been refused fails here.
      EXPECT_TRUE(c.accepted);
      EXPECT_EQ(source.point_count, 1'000'000u);
      // A face of 32 points is a fan of 30 triangles, 937,500 in total.
      EXPECT_EQ(source.triangles.size(), 31'250u * 30);
      zorvane::testing::submit_and_wait(device(), commands);
    } catch (const std::runtime_error& failure) {
      EXPECT_FALSE(c.accepted);
      EXPECT_STREQ(failure.what(), "Exploding axis caster storage limit exceeded");
      // A refusal must leave the source without a point buffer, and the command buffer is then
      // cancelled instead of submitted.
      EXPECT_EQ(source.points, nullptr);
      SDL_CancelGPUCommandBuffer(commands);
    }
  }
}

TEST_F(ModelRayCasters, BuffersGrowToTheExactSizeAndNeverShrink) {
  // A separate instance starts without capacity, so the sizes below do not depend on what other
  // tests drew with the shared one.
  ExplodingAxisCasters casters;
  struct Step {
    uint32_t faces;
    uint32_t vertices;  // capacities after the draw
    uint32_t poses;
  };
  // 3 x 32 + 5, then 10 x 32 + 7, then the smaller again.
  const std::vector<Step> steps = {{3, 101, 4}, {10, 327, 11}, {3, 327, 11}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.faces);
    const assets::Shape shape = caster_storage_shape(step.faces, step.faces == 3 ? 5 : 7);
    GpuModelRaySource source;
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    ASSERT_NE(commands, nullptr) << SDL_GetError();
    casters.enqueue(device(), commands, shape, caster_exploding_axis_pose(), {}, source);
    // Waiting here means the GPU is done with the current buffers before the next step may replace
    // them with larger ones.
    zorvane::testing::submit_and_wait(device(), commands);
    EXPECT_EQ(casters.vertex_capacity(), step.vertices);
    // There is one pose for each face, the extra one included: 3 + 1 = 4 and 10 + 1 = 11.
    EXPECT_EQ(casters.pose_capacity(), step.poses);
    // Staging holds 16 bytes per vertex and 80 per pose: 101 * 16 + 4 * 80 = 1936 at first, then
    // 327 * 16 + 11 * 80 = 6112. The last step keeps the larger size.
    EXPECT_EQ(casters.staging_capacity(), step.vertices * 16 + step.poses * 80);
  }
  casters.release_device();
  EXPECT_EQ(casters.vertex_capacity(), 0u);
  EXPECT_EQ(casters.staging_capacity(), 0u);
}

TEST(NativeCasterFragments, EveryFacePointGetsAVertexUnderItsFacePose) {
  assets::Shape shape = caster_storage_shape(0, 0);
  // Four points remain, so an index of 4 or more in a face is out of range.
  shape.points.resize(4);
  assets::Face square;
  square.normal_x = 5;
  square.normal_y = -6;
  square.normal_z = 7;
  square.vertices = {0, 1, 2, 3};
  assets::Face outside = square;
  outside.vertices = {3, 9, 1};  // point 9 is past the frame's four
  shape.faces = {square, outside};
  RenderPose pose = caster_exploding_axis_pose();
  pose.line_model = false;
  const RenderSettings settings;
  const PackedProjection projection = pack_projection(shape, pose, settings, nullptr);
  const PackedBsp bsp = pack_bsp(shape, true);
  PackedFaces faces = pack_faces(shape, bsp, pose, settings);
  // The faces are passed after packing because this call also renumbers their corners, which the
  // end of the test checks.
  const NativeCasterInput input = pack_native_caster_fragments(projection, faces, bsp, pose);

  ASSERT_EQ(input.poses.size(), 2u);
  // The expected pose is the projection's own, with the face normal in the fourth column of the
  // rows and the explosion phase, 4, in `vanish[2]`.
  NativeTransformPose first = projection.native_pose;
  first.row0[3] = 5;
  first.row1[3] = -6;
  first.row2[3] = 7;
  first.vanish[2] = 4;
  first.vanish[3] = 0x455850;
  EXPECT_EQ(std::memcmp(&input.poses[0], &first, sizeof(first)), 0);

  // Four vertices for the square and three for the second face. Points 3 and 1 are used by both
  // faces and get a vertex in each, since the faces move apart under different poses.
  ASSERT_EQ(input.vertices.size(), 7u);
  const auto words = [](const NativeTransformVertex& v) {
    return std::array<int32_t, 4>{v.x, v.y, v.z, v.pose};
  };
  const std::span<const NativeTransformVertex> source = projection.native_input();
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(words(input.vertices[k]),
              (std::array<int32_t, 4>{source[k].x, source[k].y, source[k].z, 0}));
  }
  EXPECT_EQ(words(input.vertices[4]),
            (std::array<int32_t, 4>{source[3].x, source[3].y, source[3].z, 1}));
  // The missing point keeps its slot, zeroed and with pose -1, so the vertex after it does not
  // shift.
  EXPECT_EQ(words(input.vertices[5]), (std::array<int32_t, 4>{0, 0, 0, -1}));
  std::vector<uint32_t> corners;
  for (const PackedCorner& corner : faces.corners) corners.push_back(corner.vertex);
  // Corners now number the new vertices from 0 to 6 in face order, in place of the point numbers
  // 0, 1, 2, 3, 3, 9, 1.
  EXPECT_EQ(corners, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace zorvane::render
