// Every model of the demo cartridge, in both editions and at a handful of poses, packed for the
// GPU: each packed material is the software renderer's own colour decision for its face, and
// prepared faces follow their state rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/software/face_colour.h"
#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/demo_shapes.h"

namespace zorvane::render {
namespace {

// A pose with the label that the failure trace prints after the shape's name.
struct NamedPose {
  const char* name;
  RenderPose pose;
};

// Each pose sends the colour decision down another path: plain, depth band, lighting, ramp, forced
// colour and depth tables. A new rule in the face colours needs a pose here, or the comparison
// below will not exercise it.
std::vector<NamedPose> demo_poses() {
  std::vector<NamedPose> poses;
  poses.push_back({"exact", testing::native_pose()});
  RenderPose turned = testing::continuous_pose();
  turned.matrix = false;
  turned.angles = {9000, -21000, 4000};
  turned.z = 3500;  // band 2
  poses.push_back({"continuous Euler, far", turned});
  RenderPose lit = testing::native_pose();
  // A quarter turn about z in Q15, where 32767 stands for almost one (32767 / 32768).
  lit.rotation = {0, 32767, 0, -32767, 0, 0, 0, 0, 32767};
  lit.lighting = true;
  // An eighth of a turn about y: 23170 / 32768 is about 0.7071, the sine and cosine of 45 degrees.
  lit.lighting_matrix = {23170, 0, -23170, 0, 32767, 0, 23170, 0, 23170};
  lit.depth = 5000;  // band 3 by the lighting depth
  lit.colour_frame = 3;
  lit.alternate_layer = true;
  poses.push_back({"lit, band 3, frame 3", lit});
  RenderPose ramp = testing::native_pose();
  ramp.flat = true;
  // The index takes effect only together with flat, as the ramp test below shows.
  ramp.flat_index = 0x93;
  ramp.wabble = true;
  ramp.sine_offset = 12;
  poses.push_back({"ramp, wabble", ramp});
  RenderPose forced = testing::native_pose();
  forced.force = true;
  forced.forced_colour = 0x5A;
  forced.colour_warp = true;
  forced.dust_layer = true;
  poses.push_back({"forced over a warp", forced});
  RenderPose tables = testing::native_pose();
  tables.depth_tables_loaded = true;
  for (auto& table : tables.depth_tables) table.fill(0x3C);
  tables.cel = true;
  poses.push_back({"depth tables, cel", tables});
  return poses;
}

// The parameter picks the edition: false is named retail and true OV in the test names.
class DemoShapes : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    edition_ =
        std::make_unique<zorvane::testing::DemoEdition>(zorvane::testing::demo_edition(GetParam()));
    shapes_ = zorvane::testing::demo_shapes(*edition_);
    // Without this floor an empty list would let the loops below pass without checking a single
    // face.
    ASSERT_GE(shapes_.size(), 8u);
  }

  std::unique_ptr<zorvane::testing::DemoEdition> edition_;
  std::vector<assets::Shape> shapes_;
};

// Runs both renderers' colour code on the same face, pose, band and light, and compares field by
// field.
TEST_P(DemoShapes, EveryMaterialIsTheSoftwareRenderersFaceColour) {
  RenderSettings settings;
  // A base other than zero, so that a packer that forgot to add it would fail.
  settings.colour_base = 100;
  for (const assets::Shape& shape : shapes_) {
    const PreparedBspSource tree(shape, false);
    for (const NamedPose& named : demo_poses()) {
      SCOPED_TRACE(shape.name + ", " + named.name);
      const RenderPose& pose = named.pose;
      const PackedFaces packed = pack_faces(shape, tree.bsp(), pose, settings);
      ASSERT_EQ(packed.materials.size(), tree.bsp().faces.size());
      const int band = depth_band(pose);
      const std::array<int8_t, 3> light = model_light(pose);
      for (size_t i = 0; i < packed.materials.size(); ++i) {
        // Materials follow the order of the packed tree's faces, which need not be the shape's
        // own, so the face is looked up in the tree.
        const assets::Face& face = tree.bsp().faces[i];
        const FaceMaterial expected = face_material(shape, face, pose.colour_frame, band, light,
                                                    pose, std::nullopt, settings.colour_base);
        const RasterCommand& m = packed.materials[i];
        // Colours wrap at a byte: a first colour of 200 gives 300, which is stored as 44.
        EXPECT_EQ(m.even, (100u + expected.colour.first) & 0xFF) << "face " << i;
        EXPECT_EQ(m.odd, (100u + expected.colour.second) & 0xFF) << "face " << i;
        EXPECT_EQ(m.dither, expected.colour.dithered ? 1u : 0u) << "face " << i;
        // A face of two vertices is a line and is drawn untextured even when its material names a
        // texture.
        const bool textured = expected.texture != nullptr && face.vertices.size() != 2;
        EXPECT_EQ(m.textured, textured ? 1u : 0u) << "face " << i;
        // The alternate layer wins over the dust layer, and a textured face takes tag 4 whatever
        // the pose says.
        const uint32_t tag = pose.alternate_layer ? 5 : (pose.dust_layer ? 3 : 0);
        EXPECT_EQ(m.tag, textured ? 4u : tag) << "face " << i;
      }
      // Prepared once, the same records.
      if (PreparedFacesSource::supported(pose)) {
        const PreparedFacesSource prepared(shape, tree, pose, settings);
        EXPECT_EQ(prepared.faces().materials, packed.materials);
        EXPECT_TRUE(prepared.matches(shape, tree, pose, settings));
        const PreparedRayTopology rays(prepared, true);
        // A fan over n corners has n - 2 triangles, so a triangle and a pentagon give 8 - 2 x 2 =
        // 4. A line adds 0, but a lone point would count as -1, so the sum suits models without
        // points.
        EXPECT_EQ(rays.triangles().size(), packed.corners.size() - 2 * packed.polygons.size());
      }
    }
  }
}

// Prepared faces may be reused as long as matches() holds, so it must ignore state without effect
// and notice state that changes a colour.
TEST_P(DemoShapes, PreparedFacesFollowTheRampRuleAndRefuseAFlatTree) {
  const RenderSettings settings;
  for (const assets::Shape& shape : shapes_) {
    SCOPED_TRACE(shape.name);
    const PreparedBspSource tree(shape, false);
    // The flag that builds this tree flat is what prepared faces refuse; they need the tree built
    // with false.
    const PreparedBspSource flat(shape, true);
    EXPECT_THROW(PreparedFacesSource(shape, flat, testing::native_pose(), settings),
                 std::runtime_error);
    RenderPose off = testing::native_pose();
    off.flat_index = 0x20;
    const PreparedFacesSource prepared(shape, tree, off, settings);
    RenderPose other = off;
    other.flat_index = 0x30;  // the ramp is off: its colour does not count
    EXPECT_TRUE(prepared.matches(shape, tree, other, settings));
    // The index is still 0x30, but now it counts, and switching the ramp on is a change in itself.
    other.flat = true;
    EXPECT_FALSE(prepared.matches(shape, tree, other, settings));

    RenderPose on = off;
    on.flat = true;
    const PreparedFacesSource ramped(shape, tree, on, settings);
    // Starts again from the ramped pose, so that the index is the only difference: 0x30 must miss
    // and 0x20 must match again.
    other = on;
    other.flat_index = 0x30;
    EXPECT_FALSE(ramped.matches(shape, tree, other, settings));
    other.flat_index = 0x20;
    EXPECT_TRUE(ramped.matches(shape, tree, other, settings));
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoShapes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OV" : "retail"; });

}  // namespace
}  // namespace zorvane::render
