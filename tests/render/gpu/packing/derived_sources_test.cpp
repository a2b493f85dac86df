// The packers over packed sources: continuous fragments of exploding models, the ray topology of
// prepared faces and the motion-surface transform between two continuous frames.
#include "render/gpu/packing/derived_sources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/model_kit.h"

namespace zorvane::render {
namespace {

using testing::continuous_pose;
using ::testing::ElementsAre;
using testing::face;
using testing::native_pose;
using testing::refusal;

// The casts let the expected values be written as plain int literals without signed and unsigned
// comparisons.
MATCHER_P4(TriangleIs, a, b, c, polygon, "") {
  return arg.a == uint32_t(a) && arg.b == uint32_t(b) && arg.c == uint32_t(c) &&
         arg.polygon == uint32_t(polygon);
}

// An exploding model drawn continuously: its projection and faces, packed the ordinary way.
struct Exploding {
  // The parts depend on each other: the faces are packed from the tree, and the fragments from all
  // of them. A test that changes the shape or the settings must pack the later parts again, while
  // the pose's explosion fields may be changed just before fragments().
  assets::Shape shape;
  RenderPose pose;
  PackedBsp bsp;
  PackedProjection projection;
  PackedFaces faces;

  // Point 1 is the one marked wide, which makes it unscaled, so a face over points 0, 1 and 2
  // covers both kinds of vertex. The explosion phase is set to 3 here whatever the given pose
  // holds.
  explicit Exploding(std::vector<assets::Face> faces_in, RenderPose pose_in = continuous_pose()) {
    shape = testing::flat_shape({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, {5, 5, 5}});
    shape.wide_points = {false, true};
    shape.faces = std::move(faces_in);
    pose = pose_in;
    pose.explosion = 3;
    // The flat tree, packed with true, unlike the trees of the prepared sources further down.
    bsp = pack_bsp(shape, true);
    projection = pack_projection(shape, pose, {}, nullptr);
    faces = pack_faces(shape, bsp, pose, {});
  }

  // Rewrites the projection and faces in place: corners are pointed at new vertices, so a second
  // call would not start from the same input. The result is the list of poses.
  std::vector<ContinuousTransformPose> fragments(bool all_points = false) {
    return pack_continuous_fragments(projection, faces, bsp, pose, {}, all_points);
  }
};

// Ten faces give 10 x 6 + 4 = 64 poses. Face 3 is checked because its block starts at 3 x 6 = 18,
// where an error in the stride or the face index would show.
TEST(ContinuousFragments, EachFaceGetsSixPosesThenTheModelsFour) {
  std::vector<assets::Face> faces(10, face({0, 1, 2}, 0));
  faces[3].normal_x = -40;
  faces[3].normal_y = 50;
  faces[3].normal_z = 127;
  Exploding model(faces);
  // Set after construction, and it takes the place of the whole phase 3: the fragment pose carries
  // 2.25.
  model.pose.explosion_fraction = 2.25;
  // Copied before the call, because fragments() works on the projection itself.
  const std::array<ContinuousTransformPose, 6> before = model.projection.continuous_poses;
  const std::vector<ContinuousTransformPose> poses = model.fragments();
  ASSERT_EQ(poses.size(), 64u);
  EXPECT_EQ(poses[18].vanish[2], 23.0f);
  EXPECT_EQ(poses[19].vanish[2], 23.0f);
  EXPECT_EQ(poses[18].row0, before[0].row0);
  EXPECT_EQ(poses[19].row0, before[1].row0);
  EXPECT_EQ(poses[20].translation, before[2].translation);
  EXPECT_EQ(poses[21].row1, before[3].row1);
  // Fifth of face 3's six poses, 18 + 4. It holds the rotation, with the face normal in the fourth
  // column and the phase in the translation's last component.
  const ContinuousTransformPose& fragment = poses[22];
  EXPECT_EQ(fragment.row0[3], -40.0f);
  EXPECT_EQ(fragment.row1[3], 50.0f);
  EXPECT_EQ(fragment.row2[3], 127.0f);
  EXPECT_EQ(fragment.translation, (Float4{0, 0, 0, 2.25f}));
  // A continuous pose turns the normal in doubles, as the software renderer does: the rotation's
  // rows, mode 0.
  EXPECT_EQ(fragment.row0[0], 32767.0f / 32768);
  EXPECT_EQ(fragment.vanish, (Float4{128, 112, 0, 0}));
  // The model's own poses follow the last face, from 10 x 6 = 60 on.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(poses[60 + k].vanish, before[k].vanish) << k;

  // Face 3's corners point at copies moved by its poses (point 1 is unscaled: pose g + 1).
  const PackedPolygon& polygon = model.faces.polygons[3];
  // An exploding face is no longer tested for visibility: index 0 is the one entry left in the
  // list, which is always visible.
  EXPECT_EQ(polygon.visibility, 0u);
  const auto& vertices = model.projection.continuous_vertices;
  // Each corner gets a vertex of its own, 10 faces x 3 corners, because the same point moves
  // differently with every face.
  EXPECT_EQ(vertices.size(), 30u);
  EXPECT_EQ(vertices[model.faces.corners[polygon.first_corner].vertex].pose, 18u);
  EXPECT_EQ(vertices[model.faces.corners[polygon.first_corner + 1].vertex].pose, 19u);
  EXPECT_EQ(vertices[model.faces.corners[polygon.first_corner + 1].vertex].x, 10.0f);
  EXPECT_THAT(model.projection.visibility_faces, ElementsAre(kAlwaysVisibleFace));
}

// Drawn continuously only for its render scale, a matrix pose turns the normal in the
// coprocessor's words, as the software renderer does: the raw Q15 integers, mode 1.
TEST(ContinuousFragments, AWordPoseAtAHighRenderScaleCarriesItsQ15Rows) {
  Exploding model({face({0, 1, 2}, 0)}, native_pose());
  RenderSettings hi_res;
  hi_res.scale = 2;
  // The constructor packed at the default scale, where this pose is not drawn continuously.
  // Projection and faces are packed again, and the fragments then use the same settings.
  model.projection = pack_projection(model.shape, model.pose, hi_res, nullptr);
  model.faces = pack_faces(model.shape, model.bsp, model.pose, hi_res);
  const std::vector<ContinuousTransformPose> poses = pack_continuous_fragments(
      model.projection, model.faces, model.bsp, model.pose, hi_res, false);
  // The raw integer, where a continuous pose carries 32767 / 32768.
  EXPECT_EQ(poses[4].row0[0], 32767.0f);
  EXPECT_EQ(poses[4].vanish, (Float4{128, 112, 0, 1}));
}

// Poses 4 and 5 of a face hold the high and low parts of the rotation. The reference is the
// ordinary packing of the same angles.
TEST(ContinuousFragments, AnEulerPoseCarriesItsRotationAndLowParts) {
  RenderPose pose = continuous_pose();
  pose.matrix = false;
  pose.angles = {1000, 2000, 3000};
  Exploding model({face({0, 1, 2}, 0)}, pose);
  const std::vector<ContinuousTransformPose> poses = model.fragments();
  RenderPose turned = model.pose;
  // With no offset, a scale of 1 and an empty shape, only the rotation is left to compare.
  turned.x = turned.y = turned.z = 0;
  turned.scale = 1;
  const PackedProjection rotation = pack_projection(assets::Shape{}, turned, {}, nullptr);
  // Pose 1 is the unscaled rotation and pose 3 its low part, so fragment poses 4 and 5 are
  // compared with 1 and 3.
  EXPECT_EQ(poses[4].row1[1], rotation.continuous_poses[1].row1[1]);
  EXPECT_EQ(poses[5].row1[1], rotation.continuous_poses[3].row1[1]);
  EXPECT_EQ(poses[4].vanish[3], 0.0f);
  EXPECT_EQ(poses[4].translation[3], 3.0f);  // the phase byte
}

// Damaged references must not shift the numbering: a bad corner or point is marked with
// kPackedNone and keeps its place in the lists.
TEST(ContinuousFragments, CornersPastTheVerticesAndLonePoints) {
  Exploding model({face({0, 9, 2}, 0),      // vertex 9 is past the five points
                   face({1}, 15, -1, 1),    // a lone point, untextured
                   face({8}, 15, -1, 1)});  // a lone point past the points
  std::vector<ContinuousTransformPose> poses = model.fragments();
  const PackedPolygon& broken = model.faces.polygons[0];
  // One bad corner empties the whole polygon, so no triangle is drawn from its remaining good
  // corners.
  EXPECT_EQ(broken.corner_count, 0u);
  EXPECT_EQ(model.faces.corners[1].vertex, kPackedNone);
  EXPECT_NE(model.faces.corners[0].vertex, kPackedNone);
  EXPECT_EQ(model.faces.polygons[1].visibility, 0u);  // untextured: no unexploded copy
  EXPECT_EQ(model.projection.visibility_faces.size(), 1u);

  // A new model, since the first one has already been rewritten. With all points asked for, lone
  // points also get an unexploded copy for their visibility.
  Exploding all({face({0, 1, 2}, 0), face({1}, 15, -1, 1), face({8}, 15, -1, 1)});
  poses = all.fragments(true);
  const auto& visibility = all.projection.visibility_faces;
  // The always-visible entry and one for each lone point. The ordinary face adds none.
  ASSERT_EQ(visibility.size(), 3u);
  EXPECT_EQ(all.faces.polygons[1].visibility, 1u);
  EXPECT_EQ(visibility[1].kind, 3u);
  // The unexploded copy of point 1 (unscaled) uses the trailing model pose 1: 6 x 3 + 1.
  EXPECT_EQ(all.projection.continuous_vertices[visibility[1].a].pose, 19u);
  // The point does not exist, but its entry is kept, so polygon 2 can still refer to index 2.
  EXPECT_EQ(visibility[2].a, kPackedNone);
  EXPECT_EQ(visibility[2].kind, 3u);
  EXPECT_EQ(all.faces.polygons[2].visibility, 2u);
  EXPECT_EQ(all.faces.polygons[2].corner_count, 0u);
}

// The inputs are rewritten in place, so every check has to come before the first change; otherwise
// a refusal would leave the model half converted.
TEST(ContinuousFragments, RefusedInputsAreLeftUnchanged) {
  struct Row {
    const char* name;
    std::function<void(Exploding&)> spoil;
    std::string expected;
  };
  const std::string invalid = "Invalid continuous fragment inputs";
  const Row rows[] = {
      {"native projection", [](Exploding& m) { m.projection.continuous = 0; }, invalid},
      {"not exploding", [](Exploding& m) { m.pose.explosion = 0; }, invalid},
      {"axis collapse", [](Exploding& m) { m.pose.line_model = true; }, invalid},
      {"a polygon short", [](Exploding& m) { m.faces.polygons.pop_back(); }, invalid},
      {"a material short", [](Exploding& m) { m.faces.materials.pop_back(); }, invalid},
      {"a phase past floats", [](Exploding& m) { m.pose.explosion_fraction = 1e300; }, invalid},
      {"corners cut short", [](Exploding& m) { m.faces.corners.pop_back(); },
       "Fragment corners exceed source storage"},
      {"first corner past the end", [](Exploding& m) { m.faces.polygons[1].first_corner = 99; },
       "Fragment corners exceed source storage"},
  };
  for (const Row& row : rows) {
    // Two faces, so that dropping one polygon or material leaves a count that disagrees. Without
    // its last corner the second face would need corners 3 to 5 while just five are stored.
    Exploding model({face({0, 1, 2}, 0), face({2, 3, 4}, 0)});
    row.spoil(model);
    // Taken after the spoiling, which may itself shorten the arrays, so that the call alone is
    // measured.
    const std::vector<ContinuousTransformVertex> vertices = model.projection.continuous_vertices;
    const std::vector<PackedCorner> corners = model.faces.corners;
    EXPECT_EQ(refusal([&] { model.fragments(); }), row.expected) << row.name;
    EXPECT_EQ(model.projection.continuous_vertices.size(), vertices.size()) << row.name;
    EXPECT_EQ(model.faces.corners.size(), corners.size()) << row.name;
    // The corner rows damage the second face. Had the first been converted before that was
    // noticed, its first corner would have changed here.
    EXPECT_EQ(model.faces.corners.front().vertex, corners.front().vertex) << row.name;
  }
}

// A projection may refer to the arrays of a shared prepared source. Fragments need vertices of
// their own, so the projection drops the source and holds 3 corner copies, while the source keeps
// its 5 points for other users.
TEST(ContinuousFragments, TakesTheArraysOfAPreparedSource) {
  Exploding model({face({0, 1, 2}, 0)});
  const PreparedProjectionSource source(model.shape, model.pose, {});
  model.projection = pack_projection(model.shape, model.pose, {}, &source);
  model.fragments();
  EXPECT_EQ(model.projection.source, nullptr);
  EXPECT_EQ(model.projection.continuous_vertices.size(), 3u);
  EXPECT_EQ(source.continuous_vertices().size(), 5u);
}

// A prepared faces source over one leaf of the given faces.
struct RayModel {
  // The members are declared in the order they are built, so they are destroyed in reverse: the
  // prepared faces go first, then the tree and the shape.
  assets::Shape shape;
  std::unique_ptr<PreparedBspSource> tree;
  std::unique_ptr<PreparedFacesSource> faces;

  // Replaces the faces of the first batch alone, so polygon and corner numbers follow the given
  // list directly.
  explicit RayModel(std::vector<assets::Face> list) {
    shape = testing::diamond_tree(0, 0);
    shape.colours = {0xC001};
    shape.face_batches[0].faces = std::move(list);
    tree = std::make_unique<PreparedBspSource>(shape, false);
    faces = std::make_unique<PreparedFacesSource>(shape, *tree, native_pose(), RenderSettings{});
  }
};

// The word transform moves by whole phases: a fraction stands in for the phase byte when it is
// one, and any other fraction is left to the software draw.
TEST(NativeExplosion, TheFractionReplacesThePhaseWhenWhole) {
  // Values from 0 to 255 pass if they are whole. The phase byte is 3 in every case, so the row
  // with 0.0 shows that a fraction of zero counts as given and does not fall back to the byte.
  const std::string refused =
      "GPU projection combination requires another projection/visibility path";
  const struct {
    std::optional<double> fraction;
    int32_t phase;  // -1: refused
  } cases[] = {{std::nullopt, 3}, {3.0, 3},     {2.0, 2},
               {0.0, 0},          {255.0, 255}, {2.5, -1},
               {-1.0, -1},        {256.0, -1},  {std::numeric_limits<double>::quiet_NaN(), -1}};
  for (const auto& c : cases) {
    RenderPose pose;
    pose.explosion = 3;
    pose.explosion_fraction = c.fraction;
    // The -99 labels the row without a fraction; no other row uses that value.
    SCOPED_TRACE(c.fraction.value_or(-99));
    if (c.phase < 0) {
      EXPECT_THAT([&] { native_explosion_phase(pose); },
                  ::testing::ThrowsMessage<std::runtime_error>(refused));
    } else {
      EXPECT_EQ(native_explosion_phase(pose), c.phase);
    }
  }
  // Every component has its own value, so that one copied to the wrong place would show.
  NativeTransformPose base;
  base.row0 = {1, 2, 3, 0};
  base.translation = {4, 5, 6, 7};
  base.vanish = {128, 112, 0, 0};
  assets::Face face;
  face.normal_x = -9;
  face.normal_y = 10;
  face.normal_z = 11;
  const NativeTransformPose moved = native_explosion_pose(base, face, 2);
  // The normal goes into the fourth component of the rows, which the base pose leaves at 0. The
  // third vanish component takes the phase, 2, and the rest of the base is kept.
  EXPECT_EQ(moved.row0, (Int4{1, 2, 3, -9}));
  EXPECT_EQ(moved.row1[3], 10);
  EXPECT_EQ(moved.row2[3], 11);
  EXPECT_EQ(moved.translation, base.translation);
  EXPECT_EQ(moved.vanish, (Int4{128, 112, 2, 0x455850}));
}

// Checks two parallel lists: triangles() names vertices and corner_triangles() names positions in
// the corner array. The polygon number counts the skipped line and point too, so the pentagon is
// polygon 3.
TEST(PreparedRayTopology, FansPolygonsInOrderAndSkipsLinesAndPoints) {
  const RayModel model(
      {face({3, 4, 5}, 0), face({7, 8}, 0), face({9}, 0, -1, 1), face({10, 11, 12, 13, 14}, 0)});
  // The topology keeps a pointer to the prepared faces, as source() shows below, so the model has
  // to outlive it.
  const PreparedRayTopology rays(*model.faces, true);
  EXPECT_THAT(rays.triangles(), ElementsAre(TriangleIs(3, 4, 5, 0), TriangleIs(10, 11, 12, 3),
                                            TriangleIs(10, 12, 13, 3), TriangleIs(10, 13, 14, 3)));
  // The pentagon's corners start at 6.
  EXPECT_THAT(rays.corner_triangles(),
              ElementsAre(TriangleIs(0, 1, 2, 0), TriangleIs(6, 7, 8, 3), TriangleIs(6, 8, 9, 3),
                          TriangleIs(6, 9, 10, 3)));
  EXPECT_EQ(rays.source(), model.faces.get());
  EXPECT_TRUE(PreparedRayTopology(*model.faces, false).corner_triangles().empty());
  EXPECT_EQ(rays.storage_bytes() % 16, 0u);
  // Both lists count towards the storage: four vertex triangles and four corner triangles.
  EXPECT_GE(rays.storage_bytes(), 8 * sizeof(RayTriangle));
}

// The budget is inclusive: 33333 x 30 + 10 = 1000000 triangles pass, and one more corner makes
// 1000001.
TEST(PreparedRayTopology, HoldsAMillionTrianglesAndRefusesOneMore) {
  assets::Face widest;
  // A polygon of 32 corners gives 30 triangles, which reaches the budget with far fewer faces than
  // single triangles would.
  widest.vertices.resize(32);
  for (uint8_t i = 0; i < 32; ++i) widest.vertices[i] = i;
  std::vector<assets::Face> list(33333, widest);  // 30 triangles each
  assets::Face rest;
  rest.vertices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // 10 more
  list.push_back(rest);
  const RayModel exact(list);
  EXPECT_EQ(PreparedRayTopology(*exact.faces, false).triangles().size(), 1000000u);
  // Thirteen corners instead of twelve, which makes 11 triangles instead of 10.
  list.back().vertices.push_back(12);
  const RayModel over(list);
  EXPECT_EQ(refusal([&] { PreparedRayTopology(*over.faces, false); }),
            "Ray topology exceeds source budget");
}

// A continuous projection of two points, one scaled and one not, at the given pose.
PackedProjection motion_frame(const RenderPose& pose, assets::Vec3i moved = {4, 5, 6}) {
  assets::Shape shape;
  // The first point uses the scaled pose and the second the unscaled one, so a motion between two
  // frames must suit both.
  shape.points = {{1, 2, 3}, moved};
  shape.wide_points = {false, true};
  return pack_projection(shape, pose, {}, nullptr);
}

// The simplest reference: with nothing moved, the transform must be exactly the identity, without
// rounding left over from inverting the rotation.
TEST(MotionSurface, IdenticalFramesGiveTheIdentity) {
  const PackedProjection frame = motion_frame(continuous_pose());
  const std::optional<MotionSurfaceSettings> motion =
      pack_motion_surface(frame, frame, 320, 200, 2);
  ASSERT_TRUE(motion.has_value());
  EXPECT_EQ(motion->width, 320u);
  EXPECT_EQ(motion->height, 200u);
  EXPECT_EQ(motion->reset, 0u);
  // The render scale of 2 multiplies the projection: the centre 128, 112 becomes 256, 224, and the
  // focal length doubles in the same way.
  EXPECT_EQ(motion->current_projection, (Float4{512, 512, 256, 224}));
  EXPECT_EQ(motion->previous_projection, motion->current_projection);
  EXPECT_EQ(motion->previous_row0, (Float4{1, 0, 0, 0}));
  EXPECT_EQ(motion->previous_row1, (Float4{0, 1, 0, 0}));
  EXPECT_EQ(motion->previous_row2, (Float4{0, 0, 1, 0}));
  EXPECT_EQ(motion->jitter_x, 0.0f);
  EXPECT_EQ(motion->previous_near, 0.0f);
}

// Turns and shifts the camera between the frames, so that both the rotation and the translation of
// the result matter. The expected positions are computed here directly from each pose.
TEST(MotionSurface, MapsTheCurrentCameraSpaceOntoThePrevious) {
  RenderPose now = continuous_pose();
  now.matrix = false;
  now.angles = {1200, -800, 300};
  now.x = 40;
  RenderPose before = now;
  before.angles = {1500, -900, 100};
  before.z = 340;
  const std::optional<MotionSurfaceSettings> motion =
      pack_motion_surface(motion_frame(now), motion_frame(before), 64, 64, 1);
  ASSERT_TRUE(motion.has_value());
  // A model point seen in both frames: M current + t lands on previous.
  const auto camera = [](const RenderPose& pose, const assets::Vec3i& p) {
    RenderPose turned = pose;
    // The empty shape gives just the poses, and pose 1 is the rotation without the model's scale.
    PackedProjection packed = pack_projection(assets::Shape{}, turned, {}, nullptr);
    const auto& pose1 = packed.continuous_poses[1];
    std::array<double, 3> out{};
    const Float4* rows[3] = {&pose1.row0, &pose1.row1, &pose1.row2};
    const double model[3] = {double(p.x), double(p.y), double(p.z)};
    const double origin[3] = {pose.x, pose.y, pose.z};
    for (size_t j = 0; j < 3; ++j) {
      out[j] = origin[j];
      // The model point multiplies the rows from the left: out[j] sums model[i] x row i, component
      // j. Swapping the indices would apply the inverse turn.
      for (size_t i = 0; i < 3; ++i) out[j] += model[i] * (*rows[i])[j];
    }
    return out;
  };
  const assets::Vec3i point{30, -20, 10};
  const auto c = camera(now, point), q = camera(before, point);
  const Float4* rows[3] = {&motion->previous_row0, &motion->previous_row1, &motion->previous_row2};
  for (size_t r = 0; r < 3; ++r) {
    const Float4& row = *rows[r];
    // Here each row is multiplied by the current position as a column and its fourth component is
    // added as the translation, the other way round from the lambda above.
    const double mapped = row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3];
    // The rows are floats, so the match is close but not exact at coordinates of this size.
    EXPECT_NEAR(mapped, q[r], 1e-3) << "row " << r;
  }
}

// One transform can stand for the motion only if both frames hold the same vertices with the same
// pose indices. Otherwise the result is empty, not an exception, and the caller has to handle
// that.
TEST(MotionSurface, FramesThatCannotBeRelatedGiveNothing) {
  const PackedProjection frame = motion_frame(continuous_pose());
  RenderPose rescaled = continuous_pose();
  rescaled.scale = 2;  // the scaled point moves one way, the unscaled one another
  RenderPose flattened = continuous_pose();
  flattened.scale = 0;
  struct Row {
    const char* name;
    // The defaults are a valid size and scale, so a row that changes only the frame is refused
    // because of that frame.
    PackedProjection previous;
    uint32_t width = 64;
    uint32_t height = 64;
    uint32_t scale = 1;
  };
  PackedProjection native = motion_frame(native_pose());
  PackedProjection nan_point = frame;
  nan_point.continuous_vertices[0].x = std::numeric_limits<float>::quiet_NaN();
  // The coordinates still agree, but vertex 0 now uses the unscaled pose, so it would not move in
  // the same way.
  PackedProjection other_pose = frame;
  other_pose.continuous_vertices[0].pose = 1;
  const Row rows[] = {
      {"a moved vertex", motion_frame(continuous_pose(), {4, 5, 7})},
      {"scale 11", frame, 64, 64, 11},
      {"scale 0", frame, 64, 64, 0},
      {"width 0", frame, 0, 64},
      {"height 0", frame, 64, 0},
      {"a native frame", native},
      {"a NaN coordinate", nan_point},
      {"another pose index", other_pose},
      {"fewer vertices", pack_projection(assets::Shape{}, continuous_pose(), {}, nullptr)},
      {"poses that disagree", motion_frame(rescaled)},
  };
  for (const Row& row : rows) {
    const bool nan_case = std::string(row.name) == "a NaN coordinate";
    // The NaN is placed in both frames, so that the refusal cannot come from a difference between
    // the two. NaN is not equal to itself, not even in the same frame.
    const PackedProjection& current = nan_case ? row.previous : frame;
    EXPECT_FALSE(pack_motion_surface(current, row.previous, row.width, row.height, row.scale))
        << row.name;
  }
  // The highest scale allowed, next to the refused 11.
  EXPECT_TRUE(pack_motion_surface(frame, frame, 64, 64, 10));
  // A singular current rotation (scale 0) cannot be inverted.
  const PackedProjection singular = motion_frame(flattened, {0, 0, 0});
  PackedProjection only_scaled = singular;
  // Moves the second point to the scaled pose as well. Its unscaled rotation could still be
  // inverted, so without this the frame would offer another way to a transform.
  for (auto& vertex : only_scaled.continuous_vertices) vertex.pose = 0;
  EXPECT_FALSE(pack_motion_surface(only_scaled, only_scaled, 64, 64, 1));
}

}  // namespace
}  // namespace zorvane::render
