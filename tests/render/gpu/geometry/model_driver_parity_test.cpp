// The model driver against the software renderer: every demo shape of both editions drawn by
// GpuModel over a table of poses (word and angle poses, continuous ones at render scales 1-4,
// explosions, colour warp, the wave, the four styles and line models) and read back must equal
// SoftwareRenderer::draw of the same pose (model_driver_kit.h gives the tolerances).
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "render/gpu/geometry/gpu_model.h"
#include "tests/render/gpu/geometry/model_driver_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::ModelDrawResult;

// Scaled rasters are drawn in a smaller frame: the software device rasterises on the CPU.
struct DriverPoseCase {
  std::string name;
  RenderPose pose;
  uint32_t scale = 1;
  std::array<uint32_t, 2> frame{256, 224};
  int least_drawn = 1000;  // pixels over every shape: the pose must show them
};

RenderPose driver_word_pose() {
  RenderPose pose;
  pose.x = 30;
  pose.y = -20;
  pose.z = 900;
  pose.scale = 1;
  pose.vanish = {128, 112};
  pose.matrix = true;
  pose.rotation = {23170, 0, -23170, 9000, 31000, 5000, 23170, -6000, 23170};
  return pose;
}

std::vector<DriverPoseCase> driver_pose_cases() {
  const RenderPose word = driver_word_pose();
  RenderPose angles = word;
  angles.matrix = false;
  angles.angles = {9000, 21000, 3000};
  angles.scale = 0.75;
  angles.continuous = true;  // the GPU road turns angle poses continuously only
  RenderPose small = word;   // for the smaller frame of the scaled rasters
  small.vanish = {64, 56};
  small.z = 1500;
  RenderPose small_angles = angles;
  small_angles.vanish = small.vanish;
  small_angles.z = small.z;
  RenderPose continuous = word;
  continuous.continuous = true;
  continuous.subpixel = true;
  continuous.x = 30.25;
  continuous.z = 700.5;
  RenderPose exploding = word;
  exploding.explosion = 3;
  RenderPose exploding_fraction = exploding;  // the fraction stands in for the phase byte
  exploding_fraction.explosion_fraction = 2.0;
  RenderPose warp = word;
  warp.colour_warp = true;
  warp.projected_points_address = 0x0C41;
  RenderPose near = word;  // some corners behind the eye: cut, or dropped when textured
  near.z = 30;
  RenderPose near_continuous = near;
  near_continuous.continuous = true;
  near_continuous.subpixel = true;
  RenderPose near_warp = near;
  near_warp.colour_warp = true;
  near_warp.projected_points_address = 0x0C41;
  RenderPose wave = word;
  wave.wabble = true;
  wave.sine_offset = 0x1234;
  wave.frame = 5;
  RenderPose small_continuous = continuous;
  small_continuous.vanish = {64.25, 55.5};
  small_continuous.z = 1500.5;
  RenderPose small_exploding = small_continuous;
  small_exploding.explosion = 5;
  const std::array<uint32_t, 2> small_frame{128, 112};
  std::vector<DriverPoseCase> cases = {
      {"word matrix", word},
      {"angles", angles},
      {"continuous subpixel", continuous},
      {"word matrix at scale 2", small, 2, small_frame},
      {"angles at scale 3", small_angles, 3, small_frame},
      {"continuous at scale 4", small_continuous, 4, small_frame},
      {"exploding word", exploding},
      {"exploding word at a whole fraction", exploding_fraction},
      {"exploding continuous at scale 2", small_exploding, 2, small_frame},
      {"colour warp", warp},
      {"across the eye plane", near},
      {"continuous across the eye plane", near_continuous},
      {"colour warp across the eye plane", near_warp},
      {"wave", wave},
  };
  for (const uint8_t style : {1, 2, 3}) {
    RenderPose styled = word;
    styled.wobble_mode = style;
    cases.push_back({"style " + std::to_string(style), styled});
  }

  // Line models: a few pixels a shape. Their ends come either way round, behind the eye, and
  // off the screen, where the end drawn first changes the steps and the cuts.
  const auto line_of = [](RenderPose pose) {
    pose.line_model = true;
    return pose;
  };
  const auto continuous_of = [](RenderPose pose) {
    pose.continuous = true;
    pose.subpixel = true;
    pose.x -= 0.5;
    pose.vanish[0] -= 0.5;
    pose.vanish[1] += 0.25;
    return pose;
  };
  RenderPose near_line = line_of(word);  // the nearer end behind the eye
  near_line.x = -60;
  near_line.y = 0;
  near_line.z = 30;
  RenderPose far_line = near_line;  // turned round: the farther end behind the eye
  far_line.rotation = {-23170, 0, 23170, 9000, 31000, 5000, -23170, 6000, -23170};
  RenderPose edge_line = line_of(word);
  edge_line.vanish = {-20, 230};
  const std::pair<const char*, RenderPose> lines[] = {
      {"word line model", line_of(word)},
      {"continuous line model", line_of(continuous)},
      {"line model across the eye plane", near_line},
      {"continuous line model across the eye plane", continuous_of(near_line)},
      {"line model with its far end behind the eye", far_line},
      {"continuous line model with its far end behind the eye", continuous_of(far_line)},
      {"line model over the edges", edge_line},
      {"continuous line model over the edges", continuous_of(edge_line)},
      {"line model with colour warp", line_of(warp)},
      {"exploding line model", line_of(exploding)},
  };
  for (const auto& [name, pose] : lines) cases.push_back({name, pose, 1, {256, 224}, 100});
  cases.push_back({"line model at scale 3", line_of(small_continuous), 3, small_frame, 100});
  return cases;
}

void PrintTo(const DriverPoseCase& pose_case, std::ostream* out) {
  *out << pose_case.name;
}

class ModelDriverParity : public zorvane::testing::GpuDeviceTest,
                          public ::testing::WithParamInterface<DriverPoseCase> {};

TEST_P(ModelDriverParity, DemoShapesEqualTheSoftwareDrawing) {
  const DriverPoseCase& pose_case = GetParam();
  int drawn = 0;
  for (const bool ov : {false, true}) {
    for (const assets::Shape& shape : testing::demo_edition_shapes(ov)) {
      SCOPED_TRACE(shape.name + (ov ? " (OV)" : ""));
      GpuModelRequest draw;
      draw.shape = &shape;
      draw.pose = pose_case.pose;
      draw.settings.scale = pose_case.scale;
      draw.width = pose_case.frame[0];
      draw.height = pose_case.frame[1];
      draw.want_surfaces = true;
      const ModelDrawResult gpu = testing::run_model_draw(device(), testing::first_model(), draw);
      if (gpu.output.pixels == nullptr) {
        ADD_FAILURE() << gpu.status;
        continue;
      }
      EXPECT_TRUE(gpu.status == "Packed model geometry GPU resident" ||
                  gpu.status == "Empty GPU model cleared resident")
          << gpu.status;
      const testing::Picture want = testing::software_model_picture(draw);
      EXPECT_EQ(testing::model_picture_difference(want, gpu.picture), "");
      for (const uint8_t pixel : want.frame.pixels) drawn += pixel != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(drawn, pose_case.least_drawn) << "the poses must show the shapes";
}

INSTANTIATE_TEST_SUITE_P(Poses, ModelDriverParity, ::testing::ValuesIn(driver_pose_cases()),
                         [](const ::testing::TestParamInfo<DriverPoseCase>& info) {
                           std::string name;
                           for (const char c : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zorvane::render
