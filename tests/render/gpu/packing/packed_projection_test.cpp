// The projection packer: the policy, the native rounding, the source scale and its limits, the
// visibility faces, prepared sources and axis groups.
#include "render/gpu/packing/packed_projection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "tests/render/gpu/packing/packing_shapes.h"

namespace zorvane::render {
namespace {

using testing::continuous_pose;
using ::testing::ElementsAre;
using testing::native_pose;
using testing::refusal;

// The casts let plain int literals such as 0 or 9 be compared with the unsigned packed fields
// without a signed/unsigned mismatch.
MATCHER_P4(FaceIs, a, b, c, kind, "") {
  return arg.a == uint32_t(a) && arg.b == uint32_t(b) && arg.c == uint32_t(c) &&
         arg.kind == uint32_t(kind);
}

// The marks may be fewer than the points: a point past their end counts as unmarked. With {true}
// beside two points, the first stays unscaled and the second is scaled.
assets::Shape points_shape(std::vector<assets::Vec3i> points, std::vector<bool> marks = {}) {
  assets::Shape shape;
  shape.points = std::move(points);
  shape.wide_points = std::move(marks);
  return shape;
}

TEST(PackedProjection, NativeWordsRoundHalfAwayFromZeroAndWrap) {
  struct Row {
    double value;
    int32_t word;
  };
  // Rounding comes before wrapping: 32767.5 becomes 32768 and then -32768, while 40000 wraps to
  // 40000 - 65536 = -25536. The last row catches rounding done as floor(value + 0.5): in double
  // arithmetic that sum is exactly 1.0, which would give 1 instead of 0.
  const Row rows[] = {{2.5, 3},        {-2.5, -3},        {2.4999999, 2},          {-2.4999999, -2},
                      {40000, -25536}, {32767.5, -32768}, {0.49999999999999994, 0}};
  for (const Row& row : rows) {
    RenderPose pose = native_pose();
    pose.x = row.value;
    pose.vanish[1] = row.value;
    const PackedProjection packed = pack_projection(assets::Shape{}, pose, {}, nullptr);
    EXPECT_EQ(packed.native_pose.translation[0], row.word) << row.value;
    EXPECT_EQ(packed.native_pose.vanish[1], row.word) << row.value;
  }

  // A point of 40000 at factor 1 (unscaled, or scaled by 1); a product of 3e9 is refused.
  const assets::Shape shape = points_shape({{40000, -5, 7}, {3, 0, 0}}, {true});
  RenderPose pose = native_pose();
  const PackedProjection packed = pack_projection(shape, pose, {}, nullptr);
  EXPECT_EQ(packed.native_vertices[0].x, -25536);
  EXPECT_EQ(packed.native_vertices[0].y, -5);
  EXPECT_EQ(packed.native_vertices[1].x, 3);
  // The marked 40000 is not multiplied, so the refusal comes from the second point: 3 x 1e9 is
  // past the int32 maximum of 2147483647. Values that merely exceed 16 bits wrap instead, as
  // above.
  pose.scale = 1e9;
  EXPECT_EQ(refusal([&] { pack_projection(shape, pose, {}, nullptr); }),
            "GPU source prescale exceeds rounding range");
  pose = native_pose();
  // 2^31 is one more than an int32 can hold. The fresh pose has put the scale back to 1, so the
  // translation alone causes this refusal, under the same message as an oversized vertex.
  pose.z = 2147483648.0;
  EXPECT_EQ(refusal([&] { pack_projection(shape, pose, {}, nullptr); }),
            "GPU source prescale exceeds rounding range");
}

// Render scale 2 or a continuous pose selects the continuous policy; otherwise the draw has to
// meet the native conditions or be refused. The two focal rows show the difference: 255.5 is
// refused for a native pose and accepted once the pose is continuous.
TEST(PackedProjection, PolicyFollowsRenderScaleAndPoseAndRefusesWhatNativeCannotDraw) {
  struct Row {
    const char* name;
    std::function<void(RenderPose&, RenderSettings&)> change;
    std::string outcome;  // "native", "continuous" or the error
  };
  const std::string refused =
      "GPU projection combination requires another projection/visibility path";
  const Row rows[] = {
      {"exact pose", [](RenderPose&, RenderSettings&) {}, "native"},
      {"render scale 2", [](RenderPose&, RenderSettings& s) { s.scale = 2; }, "continuous"},
      {"continuous pose", [](RenderPose& p, RenderSettings&) { p.continuous = true; },
       "continuous"},
      {"native focal 255.5", [](RenderPose&, RenderSettings& s) { s.focal_length = 255.5; },
       refused},
      {"continuous focal 255.5",
       [](RenderPose& p, RenderSettings& s) {
         p.continuous = true;
         s.focal_length = 255.5;
       },
       "continuous"},
      {"native Euler pose", [](RenderPose& p, RenderSettings&) { p.matrix = false; }, refused},
      {"native subpixel pose", [](RenderPose& p, RenderSettings&) { p.subpixel = true; }, refused},
  };
  const assets::Shape shape = points_shape({{1, 2, 3}});
  for (const Row& row : rows) {
    // Pose and settings start afresh for each row, so one row's change cannot leak into the next.
    RenderPose pose = native_pose();
    RenderSettings settings;
    row.change(pose, settings);
    std::string outcome;
    // A refusal's message becomes the outcome, so one string comparison covers both policies and
    // the error. An exception of another type escapes and fails the test.
    try {
      outcome =
          pack_projection(shape, pose, settings, nullptr).continuous ? "continuous" : "native";
    } catch (const std::runtime_error& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, row.outcome) << row.name;
  }
}

TEST(PackedProjection, SourceScaleLimits) {
  assets::Shape shape = points_shape({{0, 0, 0}});
  RenderPose pose = continuous_pose();
  // Shape and pose are captured by reference, so each call packs them as the preceding lines left
  // them.
  const auto error = [&] { return refusal([&] { pack_projection(shape, pose, {}, nullptr); }); };
  shape.header.scale_shift = 31;
  EXPECT_EQ(error(), "<no exception>");
  const PackedProjection packed = pack_projection(shape, pose, {}, nullptr);
  // 32767 has 15 significant bits and the other factor is a power of two, so a float holds the
  // product exactly and plain equality is enough.
  EXPECT_EQ(packed.continuous_poses[0].row0[0], 32767.0f * 65536.0f);  // 32767 / 2^15 x 2^31
  shape.header.scale_shift = 32;
  EXPECT_EQ(error(), "Invalid GPU shape scale shift");
  shape.wide_points = {true};  // every point unscaled: the shift is never used
  EXPECT_EQ(error(), "<no exception>");
  // Clearing the marks makes the point scaled again, and shift 0 is valid, so the refusals below
  // can come from the pose alone.
  shape.wide_points = {};
  shape.header.scale_shift = 0;
  pose.scale = std::numeric_limits<double>::infinity();
  EXPECT_EQ(error(), "Nonfinite GPU projection pose");
  pose.scale = 1;
  // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so the check has to
  // hold for the value as a float too.
  pose.y = 1e39;
  EXPECT_EQ(error(), "Nonfinite GPU projection pose");
}

TEST(PackedProjection, PointLimitIsWhatTheGpuProjects) {
  assets::Shape shape;
  shape.points.assign(4000000, {1, 2, 3});
  shape.wide_points.assign(4000000, true);
  const PackedProjection packed = pack_projection(shape, native_pose(), {}, nullptr);
  EXPECT_EQ(packed.native_vertices.size(), 4000000u);
  // The limit is inclusive: 4000000 points pack, and one more is refused. The first call is native
  // and this one continuous, so the bound is checked under both policies.
  shape.points.emplace_back();
  EXPECT_EQ(refusal([&] { pack_projection(shape, continuous_pose(), {}, nullptr); }),
            "GPU projection vertex limit exceeded");
}

TEST(PackedProjection, FramesWrapAndContinuousVerticesCarryTheUnscaledMark) {
  assets::Shape shape;
  for (int32_t f = 0; f < 3; ++f) {
    // Coordinates depend on f, and frame 1 alone has a true mark, so the packed vertices reveal
    // which frame was chosen.
    assets::ShapeFrame frame;
    frame.points = {{f, 10 * f, -f}, {f + 1, 0, 0}};
    frame.wide_points = {f == 1};
    shape.frames.push_back(frame);
  }
  RenderPose pose = continuous_pose();
  // Frame numbers wrap around the three frames: 7 mod 3 = 1, which gives the points (1, 10, -1)
  // and (2, 0, 0).
  pose.frame = 7;
  const PackedProjection packed = pack_projection(shape, pose, {}, nullptr);
  ASSERT_EQ(packed.continuous_vertices.size(), 2u);
  EXPECT_EQ(packed.continuous_vertices[0].x, 1.0f);
  EXPECT_EQ(packed.continuous_vertices[0].y, 10.0f);
  EXPECT_EQ(packed.continuous_vertices[0].z, -1.0f);
  // A vertex's pose is 1 for a marked point and 0 for one that takes the source scale.
  EXPECT_EQ(packed.continuous_vertices[0].pose, 1u);
  EXPECT_EQ(packed.continuous_vertices[1].pose, 0u);  // past the end of the marks
  EXPECT_TRUE(packed.native_vertices.empty());
}

TEST(PackedProjection, VisibilityFacesEndInTheSentinelAndCollinearRecordsAreKindTwo) {
  // With no visibility records the array still holds the sentinel, so it is not empty.
  const assets::Shape none = points_shape({{0, 0, 0}});
  EXPECT_THAT(pack_projection(none, native_pose(), {}, nullptr).visibility_faces,
              ElementsAre(FaceIs(kPackedNone, kPackedNone, kPackedNone, 1)));

  assets::Shape shape = points_shape(
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 5, 0}, {40000, 0, 0}, {80000, 0, 0}, {3, 3, 3}},
      {false, false, false, false, false, false, true});
  shape.visibility = {{{0, 1, 2}},   // collinear
                      {{0, 1, 3}},   // a real triangle
                      {{0, 1, 9}},   // an index past the points
                      {{0, 4, 5}},   // collinear beyond 16 bits
                      {{0, 1, 6}}};  // collinear, but one point unscaled
  // Records keep their order and indices, and even the out-of-range 9 passes through unchanged.
  // Kind 2 needs three existing, scaled points that are collinear within 16 bits; the other
  // records stay at kind 0.
  EXPECT_THAT(
      pack_projection(shape, continuous_pose(), {}, nullptr).visibility_faces,
      ElementsAre(FaceIs(0, 1, 2, 2), FaceIs(0, 1, 3, 0), FaceIs(0, 1, 9, 0), FaceIs(0, 4, 5, 0),
                  FaceIs(0, 1, 6, 0), FaceIs(kPackedNone, kPackedNone, kPackedNone, 1)));
  // The native policy tests every record by its winding.
  RenderPose native = native_pose();
  native.scale = 0.5;
  const auto faces = pack_projection(shape, native, {}, nullptr).visibility_faces;
  // This is the collinear record 0, 1, 2 that the continuous policy marked as kind 2.
  EXPECT_EQ(faces[0].kind, 0u);
}

TEST(PreparedProjectionSource, StandsInForTheArraysOfMatchingDraws) {
  assets::Shape shape = points_shape({{1, 2, 3}, {4, 5, 6}}, {true});
  shape.visibility = {{{0, 1, 1}}};
  RenderPose pose = native_pose();
  pose.scale = 2;
  const RenderSettings settings;
  const PreparedProjectionSource source(shape, pose, settings);
  EXPECT_TRUE(source.scale_sensitive());
  EXPECT_FALSE(source.continuous());
  // The second point has no mark, so its x is 4 x 2 = 8.
  EXPECT_EQ(source.native_vertices()[1].x, 8);

  pose.x = 17;  // only the pose differs
  // The packed result points at the source instead of filling its own arrays, so the source must
  // outlive it until own_source() is called.
  PackedProjection packed = pack_projection(shape, pose, settings, &source);
  EXPECT_EQ(packed.source, &source);
  EXPECT_TRUE(packed.native_vertices.empty());
  // Equal data pointers prove that the prepared vertices are borrowed, not copied.
  EXPECT_EQ(packed.native_input().data(), source.native_vertices().data());
  // One visibility record plus the sentinel.
  EXPECT_EQ(packed.visibility_input().size(), 2u);
  EXPECT_EQ(packed.native_pose.translation[0], 17);
  // Taking ownership fills the result's own arrays and clears the source pointer, after which
  // native_input() reads from those arrays.
  packed.own_source();
  EXPECT_EQ(packed.source, nullptr);
  EXPECT_EQ(packed.native_vertices.size(), 2u);
  EXPECT_EQ(packed.native_input().data(), packed.native_vertices.data());
  EXPECT_EQ(packed.visibility_faces.size(), 2u);

  struct Row {
    const char* name;
    std::function<void(RenderPose&, RenderSettings&)> change;
    bool matches;
  };
  const Row rows[] = {
      {"same draw", [](RenderPose&, RenderSettings&) {}, true},
      {"another scale", [](RenderPose& p, RenderSettings&) { p.scale = 3; }, false},
      {"render scale 2", [](RenderPose&, RenderSettings& s) { s.scale = 2; }, false},
      {"continuous pose", [](RenderPose& p, RenderSettings&) { p.continuous = true; }, false},
  };
  // matches() and pack_projection() must agree: wherever the first says no, the second refuses
  // rather than drawing with stale arrays.
  for (const Row& row : rows) {
    RenderPose p = pose;
    RenderSettings s = settings;
    row.change(p, s);
    EXPECT_EQ(source.matches(shape, p, s), row.matches) << row.name;
    const std::string outcome = refusal([&] { pack_projection(shape, p, s, &source); });
    EXPECT_EQ(outcome, row.matches
                           ? "<no exception>"
                           : "Prepared projection belongs to a different source/frame/policy")
        << row.name;
  }
  // Equal contents are not enough: a source belongs to the shape object it was built from, so even
  // an exact copy does not match.
  const assets::Shape copy = shape;
  EXPECT_FALSE(source.matches(copy, pose, settings));

  // The pose scale matters to neither a continuous source nor one whose points are all unscaled.
  const PreparedProjectionSource continuous(shape, continuous_pose(), settings);
  RenderPose scaled = continuous_pose();
  scaled.scale = 5;
  EXPECT_TRUE(continuous.matches(shape, scaled, settings));
  const assets::Shape marked = points_shape({{1, 2, 3}}, {true});
  const PreparedProjectionSource unscaled(marked, native_pose(), settings);
  // The pose keeps its scale of 5 and becomes native again. The source was built at scale 1, yet
  // it matches because its single point is marked.
  scaled.continuous = false;
  EXPECT_FALSE(unscaled.scale_sensitive());
  EXPECT_TRUE(unscaled.matches(marked, scaled, settings));
  // This is a lower bound: two vertices, and two faces counting the sentinel.
  EXPECT_GE(source.storage_bytes(), 2 * sizeof(NativeTransformVertex) + 2 * sizeof(VisibilityFace));
}

TEST(PackedProjection, AxisGroupsAreTheFarthestAndNearestPoints) {
  EXPECT_THAT(pack_axis_groups(assets::Shape{}, 0), ElementsAre(ElementsAre(), ElementsAre()));
  const assets::Shape beam =
      points_shape({{0, 0, 5}, {1, 0, -3}, {2, 0, 5}, {3, 0, 0}, {4, 0, -3}});
  // The first group holds the indices with the largest z (5 at points 0 and 2), the second those
  // with the smallest (-3 at 1 and 4). Point 3, at z 0, is in neither. Ties are all kept, so in
  // the flat shape below both groups list both points.
  EXPECT_THAT(pack_axis_groups(beam, 0), ElementsAre(ElementsAre(0, 2), ElementsAre(1, 4)));
  const assets::Shape flat = points_shape({{0, 0, 1}, {1, 0, 1}});
  EXPECT_THAT(pack_axis_groups(flat, 3), ElementsAre(ElementsAre(0, 1), ElementsAre(0, 1)));

  assets::Shape many;
  many.points.assign(kAxisGroupPointLimit, {0, 0, 0});
  // All points share one z, so the first group reaches the limit exactly and is accepted; one more
  // point is refused.
  EXPECT_EQ(pack_axis_groups(many, 0)[0].size(), kAxisGroupPointLimit);
  many.points.emplace_back();
  EXPECT_EQ(refusal([&] { pack_axis_groups(many, 0); }), "GPU axis vertex limit exceeded");
}

}  // namespace
}  // namespace zorvane::render
