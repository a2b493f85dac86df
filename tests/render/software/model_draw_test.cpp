/*
 * Draws tiny shapes through SoftwareRenderer and reads the result back as text rows, polygon
 * counts and side planes. The draw helper clears a fresh 80 by 80 target and returns pixels and
 * diagnostics together, so a test can compare what was submitted with what ended on top. Many
 * cases reuse one square, which the default pose shows at one unit per pixel. Overlapping faces
 * get different colours, because the face painted later hides the earlier one. Tests that need a
 * surface, another scale, layer tags or bare primitives call the renderer directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/shadows/scene.h"
#include "render/software/colour_warp.h"
#include "render/software/software_renderer.h"
#include "tests/support/model_kit.h"

namespace zorvane::render {
namespace {

using testing::face;
using testing::front_pose;
using testing::row_text;

// A 40-unit square whose corners land on screen at (20, 20), (20, 60), (60, 60), (60, 20).
assets::Shape square() {
  // The corners run down the left side first, then across. With y growing downwards on screen this
  // is the counter-clockwise order that survives back-face culling.
  return testing::flat_shape({{0, 0, 0}, {0, 40, 0}, {40, 40, 0}, {40, 0, 0}});
}
// Visibility records over the square's corners: the first faces the viewer, the second not.
const assets::Visibility kFront{{0, 1, 3}};
// The same three corners in the opposite order, which turns the verdict round. Faces and nodes
// refer to a record by its position in shape.visibility, so the order of that list matters in each
// test.
const assets::Visibility kBack{{0, 3, 1}};

// centre() reads column 40 of row 40, which lies inside the square's 20 to 60. It gives the colour
// digit of the face painted last there, or '.' if the pixel is empty.
struct Drawn {
  Framebuffer target{80, 80, 1};
  RenderDiagnostics diagnostics;
  char centre() const { return row_text(target, 40)[40]; }
};

Drawn draw(const assets::Shape& shape, const RenderPose& pose, RenderSettings settings = {}) {
  Drawn drawn;
  // The fourth argument asks for the target to be cleared first. The diagnostics are written
  // straight into the result that is returned.
  SoftwareRenderer(settings).draw(shape, pose, drawn.target, true, nullptr, nullptr,
                                  &drawn.diagnostics);
  return drawn;
}

TEST(ModelDraw, FillsAFaceWithItsColourAtTheProjectedCorners) {
  assets::Shape shape = square();
  shape.faces = {face({0, 1, 2, 3}, 4)};
  // The text compared below covers columns 18 to 61: two empty, 41 painted, one empty.
  const Drawn drawn = draw(shape, front_pose());
  // Spans run from the left edge to the right edge inclusive: columns 20 to 60.
  EXPECT_EQ(row_text(drawn.target, 20).substr(18, 44), ".." + std::string(41, '5') + ".");
  EXPECT_EQ(row_text(drawn.target, 60)[40], '.');  // the bottom row is exclusive
  // Stops the test on a wrong count, since the next line would otherwise index an empty list.
  ASSERT_EQ(drawn.diagnostics.polygons.size(), 1U);
  // This is twice the area, signed by winding: 2 x 40 x 40 = 3200, negative for this corner order
  // and positive for the reverse.
  EXPECT_EQ(drawn.diagnostics.polygons[0].signed_area, -3200);
}

// BSP trees of one node (key 0x10) over the square: its own batch 0x20 paints nibble 2, the
// leaf 0x30 behind it paints nibble 1.
assets::Shape bsp_square(uint8_t record, uint32_t front, uint32_t back) {
  assets::Shape shape = square();
  // The node's parameter picks one of these: 0 faces the viewer, 1 does not, and a higher number
  // is past the list.
  shape.visibility = {kFront, kBack};
  shape.bsp_root = 0x10;
  shape.bsp_nodes = {
      {.address = 0x10, .parameter = record, .faces = 0x20, .front = front, .back = back}};
  shape.bsp_leaves = {{.address = 0x30, .faces = 0x40}};
  // Both batches cover the same square, so the centre pixel tells which was painted last and the
  // polygon count tells how many were reached.
  shape.face_batches = {{0x20, {face({0, 1, 2, 3}, 1)}}, {0x40, {face({0, 1, 2, 3}, 0)}}};
  return shape;
}

// A node whose record passes is walked back child, own faces, front child; one whose record fails
// is walked front child, back child, without its own faces. In the first case the leaf paints 1,
// the node's batch paints 2 over it, and the front child is the node already being walked, so it
// adds nothing: two polygons, centre 2.
TEST(ModelDraw, BspWalkOrderAndCycleGuard) {
  const struct {
    const char* name;
    assets::Shape shape;
    size_t polygons;
    char centre;
  } cases[] = {
      {"seen from the front: back, own faces, front (itself: skipped)", bsp_square(0, 0x10, 0x30),
       2, '2'},
      {"seen from behind: front (itself), back; own faces not drawn", bsp_square(1, 0x10, 0x30), 1,
       '1'},
      {"the node's own key as both children", bsp_square(0, 0x10, 0x10), 1, '2'},
      {"an unusable record counts as behind", bsp_square(9, 0x30, 0), 1, '1'},
      {"a key naming neither node nor leaf adds nothing", bsp_square(0, 0x99, 0x77), 1, '2'},
  };
  for (const auto& c : cases) {
    const Drawn drawn = draw(c.shape, front_pose());
    EXPECT_EQ(drawn.diagnostics.polygons.size(), c.polygons) << c.name;
    EXPECT_EQ(drawn.centre(), c.centre) << c.name;
  }
}

TEST(ModelDraw, AKeyNamingBothALeafAndANodeIsALeaf) {
  assets::Shape shape = bsp_square(0, 0, 0x30);
  shape.bsp_nodes.push_back({.address = 0x30, .parameter = 0, .faces = 0x20});
  const Drawn drawn = draw(shape, front_pose());
  EXPECT_EQ(drawn.diagnostics.polygons.size(), 2U);  // leaf 0x30's face, then the root's
}

TEST(ModelDraw, ATreeWhoseNodesShareSubtreesEndsInBoundedTime) {
  // 64 nodes, each with the next one as both children: walked naively, the leaf at the end
  // would be reached 2^64 times.
  assets::Shape shape = square();
  shape.visibility = {kFront};
  // Keys start at 1 because a root of 0 means that the shape has no tree.
  shape.bsp_root = 1;
  for (uint32_t key = 1; key <= 64; ++key) {
    // The last node, key 64, names key 65 on both sides, which is the leaf added below.
    shape.bsp_nodes.push_back({.address = key, .faces = 0, .front = key + 1, .back = key + 1});
  }
  shape.bsp_leaves = {{.address = 65, .faces = 0x40}};
  shape.face_batches = {{0x40, {face({0, 1, 9}, 0)}}};  // dropped cheaply: no point 9
  // The real check is that this call returns: a walk that doubled at each node would hang here
  // rather than fail an expectation.
  const Drawn drawn = draw(shape, front_pose());
  EXPECT_TRUE(drawn.diagnostics.polygons.empty());
}

TEST(ModelDraw, ExplosionsIgnoreTheTreeAndTheVisibilityRecords) {
  assets::Shape shape = bsp_square(1, 0x10, 0x30);  // the tree would draw the leaf alone
  // The first face names the back-facing record 1 and would paint 3; the second has no record and
  // paints 4. The tree's leaf would paint 1, so the count and the centre show which path was
  // taken.
  shape.faces = {face({0, 1, 2, 3}, 2, 1), face({0, 1, 2, 3}, 3, -1)};
  RenderPose pose = front_pose();
  pose.explosion = 1;  // faces with a zero normal do not move
  const Drawn exploding = draw(shape, pose);
  EXPECT_EQ(exploding.diagnostics.polygons.size(), 2U);  // the back-facing one too
  EXPECT_EQ(exploding.centre(), '4');                    // list order: the last face on top

  // Without a tree an intact draw uses the face list, where the first face is now rejected by its
  // record and the second remains.
  shape.bsp_root = 0;
  const Drawn intact = draw(shape, front_pose());
  EXPECT_EQ(intact.diagnostics.polygons.size(), 1U);  // record 1 fails
}

// Two kinds of bad record have opposite results: a number past the list means no test, while a
// record that exists but names a missing point hides the face. A BSP node differs again, since its
// out-of-range record counts as behind.
TEST(ModelDraw, VisibilityRecordsThatCannotBeUsed) {
  std::vector<assets::Vec3i> points(100);
  points[0] = {0, 0, 0}, points[1] = {0, 40, 0}, points[2] = {40, 40, 0}, points[3] = {40, 0, 0};
  assets::Shape shape = testing::flat_shape(points);
  shape.visibility = {kBack, {{0, 1, 200}}};
  const struct {
    const char* name;
    int16_t record;
    size_t polygons;
  } cases[] = {
      {"no record: always drawn", -1, 1},
      {"a record past the list: drawn without a test", 5, 1},
      {"a record naming point 200 of 100: never drawn", 1, 0},
      {"a back-facing record", 0, 0},
  };
  for (const auto& c : cases) {
    // The corners run clockwise, yet the first two cases draw the face: back-face culling is off
    // by default, so the record alone decides.
    shape.faces = {face({0, 3, 2, 1}, 0, c.record)};
    EXPECT_EQ(draw(shape, front_pose()).diagnostics.polygons.size(), c.polygons) << c.name;
  }
}

TEST(ModelDraw, ContinuousDrawsTestVisibilityInViewSpace) {
  assets::Shape shape = square();
  shape.visibility = {kFront, kBack};
  // If the second face passed as well, it would paint 2 over the first, so both the count and the
  // centre would change.
  shape.faces = {face({0, 1, 2, 3}, 0, 0), face({0, 1, 2, 3}, 1, 1)};
  RenderPose pose = front_pose();
  pose.continuous = true;
  const Drawn drawn = draw(shape, pose);
  EXPECT_EQ(drawn.diagnostics.polygons.size(), 1U);
  EXPECT_EQ(drawn.centre(), '1');
}

TEST(ModelDraw, NearClipCutsAtTheEyePlane) {
  // Two corners behind the eye, two in front.
  assets::Shape shape =
      testing::flat_shape({{-20, -20, -50}, {-20, 20, -50}, {20, 20, 50}, {20, -20, 50}});
  shape.faces = {face({0, 1, 2, 3}, 0)};
  // A depth offset of 0 puts the eye plane through the middle of the shape: corners 0 and 1 stay
  // at z -50, corners 2 and 3 at z 50.
  RenderPose continuous = front_pose(0);
  RenderPose exact = continuous;
  exact.matrix = true;
  // 0x7FFF is the largest Q15 factor, just under 1, and products are rounded down, so 20 becomes
  // 19 while -20 stays -20. That is why the exact corner figures after the loop are asked of the
  // other pose alone.
  exact.rotation = {0x7FFF, 0, 0, 0, 0x7FFF, 0, 0, 0, 0x7FFF};
  for (const RenderPose& pose : {continuous, exact}) {
    const Drawn drawn = draw(shape, pose);
    ASSERT_EQ(drawn.diagnostics.polygons.size(), 1U) << pose.matrix;
    const auto& v = drawn.diagnostics.polygons[0].view_vertices;
    // Clipping removes two corners and adds two crossings, so the count stays at four.
    ASSERT_EQ(v.size(), 4U);
    // [crossing of corners 1 and 2, corner 2, corner 3, crossing of corners 3 and 0]
    for (const size_t i : {0U, 3U}) {
      EXPECT_EQ(v[i][2], 0) << "crossing " << i << (pose.matrix ? " exact" : " continuous");
      EXPECT_EQ(v[i][0], std::trunc(v[i][0]));
    }
    EXPECT_GT(v[1][2], 0);
    EXPECT_GT(v[2][2], 0);
  }
  const Drawn drawn = draw(shape, continuous);
  const auto& cut = drawn.diagnostics.polygons[0].view_vertices;
  // Corners 1 and 2 lie at z -50 and 50, so the crossing is halfway between them: x = -20 + 0.5 x
  // 40 = 0, with y still 20.
  EXPECT_EQ(cut[0], (std::array<double, 3>{0, 20, 0}));
  EXPECT_EQ(cut[3], (std::array<double, 3>{0, -20, 0}));
}

TEST(ModelDraw, ATexturedFaceReachingBehindTheEyeIsDropped) {
  assets::Shape shape =
      testing::flat_shape({{-20, -20, 50}, {-20, 20, 50}, {20, 20, 50}, {20, -20, -50}});
  shape.colours.push_back(0x4001);  // colour index 15
  shape.textures = {testing::texture(0x4001, 8, 8, 3)};
  shape.faces = {face({0, 1, 2, 3}, 15)};
  const Drawn textured = draw(shape, front_pose(0));
  EXPECT_TRUE(textured.diagnostics.polygons.empty());
  EXPECT_EQ(testing::painted(textured.target), 0U);

  // The points stay the same and the colour index alone changes, so the texture is what made the
  // first draw drop the face instead of cutting it.
  shape.faces = {face({0, 1, 2, 3}, 0)};
  EXPECT_EQ(draw(shape, front_pose(0)).diagnostics.polygons.size(), 1U);  // clipped, drawn
}

// With culling on, a face of kind 0 stays when its signed area is negative, as for corners 0, 1,
// 2, 3. The reverse order gives +3200 and the three points on one diagonal give 0, so both are
// dropped.
TEST(ModelDraw, BackFaceCullingDropsClockwiseAndFlatFacesOfKindZero) {
  assets::Shape shape = testing::flat_shape(
      {{0, 0, 0}, {0, 40, 0}, {40, 40, 0}, {40, 0, 0}, {0, 0, 0}, {10, 10, 0}, {20, 20, 0}});
  const struct {
    const char* name;
    assets::Face face;
    size_t kept_without_culling, kept_with_culling;
  } cases[] = {
      {"counter-clockwise", face({0, 1, 2, 3}, 0), 1, 1},
      {"clockwise", face({0, 3, 2, 1}, 0), 1, 0},
      {"flat: area exactly 0", face({4, 5, 6}, 0), 1, 0},
      {"clockwise, kind 2 (never culled)", face({0, 3, 2, 1}, 0, -1, 2), 1, 1},
  };
  for (const auto& c : cases) {
    shape.faces = {c.face};
    // Settings are made afresh for each case, so that culling switched on below does not reach the
    // next case's first check.
    RenderSettings settings;
    EXPECT_EQ(SoftwareRenderer(settings).prepare_primitives(shape, front_pose()).primitives.size(),
              c.kept_without_culling)
        << c.name;
    settings.cull_back_faces = 1;
    EXPECT_EQ(SoftwareRenderer(settings).prepare_primitives(shape, front_pose()).primitives.size(),
              c.kept_with_culling)
        << c.name;
  }
}

// Eight small squares side by side, each with its own colour entry.
assets::Shape strip() {
  std::vector<assets::Vec3i> points;
  assets::Shape shape = testing::flat_shape({});
  for (uint8_t i = 0; i < 8; ++i) {
    // Square i spans x from 8i to 8i + 8 and owns points 4i to 4i + 3. The highest index is 31,
    // which fits the 8-bit vertex indices.
    const int32_t x = 8 * i;
    shape.points.insert(shape.points.end(), {{x, 0, 0}, {x, 8, 0}, {x + 8, 8, 0}, {x + 8, 0, 0}});
    const auto p = static_cast<uint8_t>(4 * i);
    shape.faces.push_back(face(
        {p, static_cast<uint8_t>(p + 1), static_cast<uint8_t>(p + 2), static_cast<uint8_t>(p + 3)},
        i));
  }
  return shape;
}

TEST(ModelDraw, TheColourWarpRepeatsForTheSamePose) {
  const assets::Shape shape = strip();
  // This puts the strip at columns 4 to 68 and rows 4 to 11, so row 6 crosses all eight colours.
  RenderPose pose = front_pose(256, 4, 4);
  const std::string plain = row_text(draw(shape, pose).target, 6);
  pose.colour_warp = true;
  const std::string warped = row_text(draw(shape, pose).target, 6);
  EXPECT_NE(warped, plain);
  EXPECT_EQ(row_text(draw(shape, pose).target, 6), warped);  // the seed restarts every draw

  pose.projected_points_address = 0x1234;  // another seed
  EXPECT_NE(row_text(draw(shape, pose).target, 6), warped);
  // The warp stays switched on, so this shows which of the two wins. 0x55 holds 5 in both nibbles
  // and therefore gives a solid run.
  pose.force = true;  // a forced colour wins over the warp
  pose.forced_colour = 0x55;
  EXPECT_EQ(row_text(draw(shape, pose).target, 6).substr(4, 64), std::string(64, '5'));
}

TEST(ModelDraw, TheGeneratorSkipsEntriesOfTheReservedClass) {
  // 0xC000 keeps the top two bits, and the reserved class is the pattern 10 in them. One generator
  // is stepped throughout, so the loop samples a thousand successive values.
  ColourWarp warp(10, 0x0B9F);
  for (int i = 0; i < 1000; ++i) EXPECT_NE(warp.next() & 0xC000, 0x8000) << i;
}

// With no faces to draw, changes to the target come from the clear alone. It resets the optional
// planes along with the pixels and marks each pixel as covered.
TEST(ModelDraw, ClearingFillsThePlanesAndLeavesAnEmptySurfaceAlone) {
  const assets::Shape empty = testing::flat_shape({});
  Framebuffer target(8, 8, 1);
  target.enable_layer_tags(true);
  target.enable_dither_pairs(true);
  target.begin_write_coverage();
  target.set(3, 3, 200);
  target.dither_pairs[5] = 0x1FF;
  SurfaceBuffer surface;
  surface.resize(8, 8);
  surface.samples[9].index = 77;  // outside the (empty) dirty rectangle
  // Copied after the 77 is planted, so equality later means that the clear left this sample and
  // the dirty columns as they were.
  const SurfaceBuffer before = surface;
  RenderSettings settings;
  settings.clear_index = 0;
  SoftwareRenderer(settings).draw(empty, front_pose(), target, true, &surface);
  EXPECT_EQ(target.pixels, std::vector<uint8_t>(64, 0));
  EXPECT_EQ(target.dither_pairs, std::vector<uint16_t>(64, 0));
  EXPECT_EQ(target.layer_tags, std::vector<uint8_t>(64, 0));
  EXPECT_EQ(target.coverage, std::vector<uint8_t>(64, 1));
  EXPECT_EQ(surface.samples, before.samples);
  EXPECT_EQ(surface.dirty_x0, before.dirty_x0);
  EXPECT_EQ(surface.dirty_x1, before.dirty_x1);

  settings.clear_index = 9;
  SoftwareRenderer(settings).draw(empty, front_pose(), target, true);
  EXPECT_EQ(target.pixels, std::vector<uint8_t>(64, 9));
}

// A sample holds the face's stored normal scaled to length 1, then the mean corner depth: (0, 0,
// -90) becomes (0, 0, -1), and all four corners lie at 300. At that depth a side is 40 x 256 /
// 300, about 34 pixels, so pixel (40, 40) is still inside.
TEST(ModelDraw, SurfaceSamplesCarryTheTurnedNormalAndMeanDepth) {
  assets::Shape shape = square();
  shape.faces = {face({0, 1, 2, 3}, 0)};
  shape.faces[0].normal_z = -90;
  Framebuffer target(80, 80, 1);
  SurfaceBuffer surface;
  surface.resize(80, 80);
  SoftwareRenderer({}).draw(shape, front_pose(300), target, false, &surface);
  const SurfaceSample& sample = surface.samples[40 * 80 + 40];
  EXPECT_EQ(sample.attributes, (std::array<float, 4>{0, 0, -1, 300}));
  EXPECT_EQ(sample.index, testing::kBase + 1);
  EXPECT_EQ(sample.written, 1);
}

TEST(ModelDraw, LayerTagsFollowThePoseAndTheTargetKeepsItsTagAndScale) {
  assets::Shape shape = square();
  shape.faces = {face({0, 1, 2, 3}, 0)};
  // The last case sets both flags: the alternate layer then wins over dust.
  const struct {
    bool dust, alternate;
    PixelLayer layer;
  } cases[] = {{false, false, PixelLayer::Model},
               {true, false, PixelLayer::Dust},
               {true, true, PixelLayer::ModelAlternate}};
  for (const auto& c : cases) {
    Framebuffer target(80, 80, 1);
    target.enable_layer_tags(true);
    target.current_tag = 0x93;  // "none": comes back as 0xFF
    RenderPose pose = front_pose();
    pose.dust_layer = c.dust;
    pose.alternate_layer = c.alternate;
    SoftwareRenderer({}).draw(shape, pose, target, false);
    EXPECT_EQ(target.layer_tags[40 * 80 + 40], static_cast<uint8_t>(c.layer));
    // A draw changes the current tag while it paints and puts it back afterwards. A real tag
    // returns unchanged, like the 4 in the next test, while 0x93 returns as kNoTag.
    EXPECT_EQ(target.current_tag, kNoTag);
  }
}

TEST(ModelDraw, HighRenderScalesDrawPhysicalPixelsWithDitherPairs) {
  assets::Shape shape = square();
  shape.colours[0] = 0x0035;  // a two-colour byte: nibbles 5 and 3
  shape.faces = {face({0, 1, 2, 3}, 0)};
  RenderSettings settings;
  settings.scale = 2;
  // 80 by 80 logical pixels become 160 by 160 physical ones. No dither plane is requested here,
  // yet the size check below requires one after the draw.
  Framebuffer target(80, 80, 2);
  target.current_tag = 4;
  SoftwareRenderer(settings).draw(shape, front_pose(), target, false);
  EXPECT_EQ(target.scale, 2U);
  EXPECT_EQ(target.current_tag, 4);
  ASSERT_EQ(target.dither_pairs.size(), target.pixels.size());
  // The checkerboard alternates by physical pixel, each half remembering the other colour.
  const size_t a = 81 * target.width + 80, b = a + 1;
  // Physical row 81, column 80 belongs to logical pixel (40, 40), inside the square, and b is its
  // right-hand neighbour.
  EXPECT_NE(target.pixels[a], target.pixels[b]);
  EXPECT_EQ(target.dither_pairs[a], kDitherPair | target.pixels[b]);
  EXPECT_EQ(target.pixels[40 * target.width + 39], 0);  // left of the square at x = 40
  EXPECT_NE(target.pixels[40 * target.width + 40], 0);
}

// The decoder does not promise that face indices lie inside the frame's points: every branch
// must skip such faces without reading past the point list.
TEST(ModelDraw, FacesNamingPointsPastTheFrameAreSkipped) {
  assets::Shape shape = square();
  shape.colours.push_back(0x4001);
  shape.textures = {testing::texture(0x4001, 8, 8, 3)};
  assets::ShapeFrame frame0, frame1;
  frame0.points = shape.points;
  frame1.points = {shape.points[0], shape.points[1], shape.points[2]};  // no point 3
  // The selected frame's points replace the shape's own four, so index 3 is valid in shape.points
  // but not in frame 1.
  shape.frames = {frame0, frame1};
  shape.faces = {face({0, 1, 2, 200}, 0), face({0, 1, 3}, 1), face({3, 0}, 2),
                 face({250}, 15, -1, 1), face({0, 1, 2}, 3)};
  RenderPose pose = front_pose();
  pose.frame = 1;
  SoftwareRenderer renderer({});
  const Drawn drawn = draw(shape, pose);
  EXPECT_EQ(drawn.diagnostics.polygons.size(), 1U);  // the last face alone
  // Row 50 of the remaining triangle runs from column 20 to column 50, so column 22 is inside it.
  EXPECT_EQ(row_text(drawn.target, 50)[22], '4');

  shadows::Scene scene;
  // Here a bad index costs one fan triangle, not the whole face as in a draw. The second triangle
  // counted below comes from the last face.
  renderer.collect_shadow_casters(shape, pose, scene);
  // Casters skip single fan triangles: the first face keeps (0, 1, 2), loses (0, 2, 200).
  EXPECT_EQ(scene.triangles.size(), 2U);
  EXPECT_EQ(renderer.prepare_primitives(shape, pose).primitives.size(), 1U);
  pose.line_model = true;  // the line model reads the same points
  EXPECT_NO_THROW(draw(shape, pose));
}

}  // namespace
}  // namespace zorvane::render
