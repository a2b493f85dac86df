// Prepared packets against local packing: a model whose projection source holds five visibility
// faces (four records and the always-visible one), drawn at a native pose, reads back the same
// whether its streams come from the source pool's packet or are packed and uploaded by the
// driver, and both equal the software renderer's drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/packing/packed_projection.h"
#include "tests/render/gpu/geometry/model_driver_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::ModelDrawResult;

constexpr size_t kPacketVisibilityFaces = 5;

size_t packet_visibility_faces(const assets::Shape& shape, const GpuModelRequest& draw) {
  return PreparedProjectionSource(shape, draw.pose, draw.settings).visibility_faces().size();
}

// Four records over the corners of a square, each face of the fixture behind its own record, so
// a stream read at the wrong offset shows as a missing or extra face.
assets::Shape packet_fixture_shape() {
  assets::Shape shape = testing::counted_shape(48, 4);
  shape.name = "PACKET";
  const std::vector<assets::Visibility> records = {
      {{16, 1, 0}}, {{17, 2, 1}}, {{33, 17, 16}}, {{18, 3, 2}}};
  shape.visibility = records;
  const assets::Face first = shape.faces.front();
  shape.faces.clear();
  for (int16_t id = 0; id < 4; ++id) {
    assets::Face face = first;
    face.id = id;
    const auto& corners = records[static_cast<size_t>(id)].bytes;
    face.vertices = {corners[0], corners[1], corners[2]};
    face.colour = static_cast<uint8_t>((face.colour + id) % shape.colours.size());
    shape.faces.push_back(face);
  }
  return shape;
}

class ModelDriverPacket : public zorvane::testing::GpuDeviceTest {};

TEST_F(ModelDriverPacket, FiveVisibilityFacesReadBackTheSameFromThePacket) {
  std::vector<const assets::Shape*> shapes;
  for (const bool ov : {false, true}) {
    for (const assets::Shape& shape : testing::demo_edition_shapes(ov)) {
      if (packet_visibility_faces(shape, testing::driver_draw(shape)) == kPacketVisibilityFaces) {
        shapes.push_back(&shape);
      }
    }
  }
  const assets::Shape fixture = packet_fixture_shape();
  ASSERT_EQ(packet_visibility_faces(fixture, testing::driver_draw(fixture)),
            kPacketVisibilityFaces);
  shapes.push_back(&fixture);
  RecordProperty("shapes", static_cast<int>(shapes.size()));

  for (const assets::Shape* shape : shapes) {
    SCOPED_TRACE(shape->name);
    GpuModelRequest draw = testing::driver_draw(*shape);
    draw.want_surfaces = true;
    const ModelDrawResult local = testing::run_model_draw(device(), testing::first_model(), draw);
    ASSERT_EQ(local.status, "Packed model geometry GPU resident");
    const testing::PreparedModelDrawResult prepared =
        testing::run_prepared_model_draw(device(), testing::second_model(), draw);
    ASSERT_EQ(prepared.status, "Packed model geometry GPU resident");
    EXPECT_GE(prepared.prepared_streams, 2u);
    EXPECT_EQ(testing::model_picture_difference(local.picture, prepared.picture), "");
    const testing::Picture want = testing::software_model_picture(draw);
    EXPECT_EQ(testing::model_picture_difference(want, prepared.picture), "");
    size_t drawn = 0;
    for (const uint8_t pixel : want.frame.pixels) drawn += pixel != 0 ? 1 : 0;
    EXPECT_GT(drawn, 0u) << "the pose must show the model";
  }
}

}  // namespace
}  // namespace zorvane::render
