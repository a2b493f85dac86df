// One eye's list of a stereo frame: models move sideways with their vanishing point, the
// projected overlays take the eye offset and the convergence, screen-space records stay; a bad
// eye, separation, convergence or model pose gives no list.
#include "render/gpu/scene/stereo_scene_eye.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace zorvane::render {
namespace {

constexpr double kEyeTestInfinity = std::numeric_limits<double>::infinity();

// A mono list with every kind of record: a model with a previous pose, the four projected
// overlays and the three screen-space kinds.
struct EyeTestFrame {
  // The raster and indexed layer records hold this member's address, so the frame is built in
  // place and not copied: a copy's records would still point into the original.
  RasterCommands commands{};
  std::vector<GpuDrawRecord> draws;

  // The tests address records by position, so the order is fixed: model 0, grid 1, dust 2,
  // particles 3, text 4, raster 5, background 6, indexed layer 7. A new kind belongs at the end,
  // or every index below has to change.
  EyeTestFrame() {
    GpuModelDraw model;
    model.pose.x = 10;
    model.pose.z = 600;
    model.pose.vanish = {128, 112};
    model.settings.focal_length = 256;
    RenderPose previous = model.pose;
    // The previous pose gets its own position and vanishing point, so a result that copied the
    // current pose over it, or left it unshifted, would not match the expected numbers.
    previous.x = 5;
    previous.vanish = {100, 90};
    model.previous_pose = previous;
    draws.emplace_back(model);
    draws.emplace_back(GpuGridDraw{});
    draws.emplace_back(GpuDustDraw{});
    draws.emplace_back(GpuParticleDraw{});
    draws.emplace_back(GpuTextDraw{});
    draws.emplace_back(GpuRasterDraw{.commands = &commands});
    GpuBackgroundDraw background;
    background.ppu = std::make_shared<simulation::TaviPpuState>();
    background.settings.mode = 2;
    draws.emplace_back(background);
    draws.emplace_back(GpuIndexedLayerDraw{.commands = &commands});
  }
};

// The draw type is named by the caller and must match the record at that position; std::get throws
// std::bad_variant_access when the order of the fixture and the index disagree.
template <typename Draw>
float eye_x_of(const GpuDrawRecord& record) {
  return std::get<Draw>(record).eye_x;
}

template <typename Draw>
float convergence_of(const GpuDrawRecord& record) {
  return std::get<Draw>(record).convergence;
}

TEST(StereoSceneEye, MovesModelsAndGivesOverlaysTheirEyeOffset) {
  const EyeTestFrame mono;
  // The previous pose takes the same shift as the current one: for eye 0, 5 + 4 = 9 and 100 - 2 =
  // 98, so the motion between the two poses stays 5 units. The overlays get the eye's own position
  // instead, -4 for eye 0, which is why its sign is opposite to the model's shift.
  const struct {
    uint32_t eye;
    double model_x;
    double vanish_x;
    double previous_x;
    double previous_vanish_x;
    float eye_x;
  } eyes[] = {
      // Separation 8, convergence 512: the models move by -/+4 and their vanishing point by
      // +/- 256 x 4 / 512 = 2, the other way.
      {.eye = 0,
       .model_x = 14,
       .vanish_x = 126,
       .previous_x = 9,
       .previous_vanish_x = 98,
       .eye_x = -4},
      {.eye = 1,
       .model_x = 6,
       .vanish_x = 130,
       .previous_x = 1,
       .previous_vanish_x = 102,
       .eye_x = 4},
  };
  for (const auto& e : eyes) {
    SCOPED_TRACE(e.eye);
    const auto list = stereo_scene_eye(mono.draws, e.eye, 8, 512);
    ASSERT_TRUE(list.has_value());
    // The records are read by index below, so a shorter list has to end the test here.
    ASSERT_EQ(list->size(), mono.draws.size());
    const auto& model = std::get<GpuModelDraw>((*list)[0]);
    // Exact comparison works because the shifts, 4 and 256 x 4 / 512 = 2, have no rounding in
    // binary floating point.
    EXPECT_EQ(model.pose.x, e.model_x);
    EXPECT_EQ(model.pose.vanish[0], e.vanish_x);
    // The eyes differ sideways only: the vertical vanishing point and the depth keep their mono
    // values.
    EXPECT_EQ(model.pose.vanish[1], 112);
    EXPECT_EQ(model.pose.z, 600);
    EXPECT_TRUE(model.pose.subpixel);
    EXPECT_TRUE(model.pose.continuous);
    ASSERT_TRUE(model.previous_pose.has_value());
    EXPECT_EQ(model.previous_pose->x, e.previous_x);
    EXPECT_EQ(model.previous_pose->vanish[0], e.previous_vanish_x);
    EXPECT_TRUE(model.previous_pose->subpixel);
    EXPECT_TRUE(model.previous_pose->continuous);
    EXPECT_EQ(eye_x_of<GpuGridDraw>((*list)[1]), e.eye_x);
    EXPECT_EQ(eye_x_of<GpuDustDraw>((*list)[2]), e.eye_x);
    EXPECT_EQ(eye_x_of<GpuParticleDraw>((*list)[3]), e.eye_x);
    EXPECT_EQ(eye_x_of<GpuTextDraw>((*list)[4]), e.eye_x);
    EXPECT_EQ(convergence_of<GpuGridDraw>((*list)[1]), 512.0F);
    EXPECT_EQ(convergence_of<GpuDustDraw>((*list)[2]), 512.0F);
    EXPECT_EQ(convergence_of<GpuParticleDraw>((*list)[3]), 512.0F);
    EXPECT_EQ(convergence_of<GpuTextDraw>((*list)[4]), 512.0F);
    // Screen-space records keep the mono list's pointers, so an eye list borrows its commands and
    // is valid only while the mono frame lives.
    EXPECT_EQ(std::get<GpuRasterDraw>((*list)[5]).commands, &mono.commands);
    EXPECT_EQ(std::get<GpuBackgroundDraw>((*list)[6]).ppu,
              std::get<GpuBackgroundDraw>(mono.draws[6]).ppu);
    EXPECT_EQ(std::get<GpuIndexedLayerDraw>((*list)[7]).commands, &mono.commands);
  }
  // The mono list is left as it was.
  EXPECT_EQ(std::get<GpuModelDraw>(mono.draws[0]).pose.x, 10);
  EXPECT_EQ(eye_x_of<GpuGridDraw>(mono.draws[1]), kMonoEyeX);
}

TEST(StereoSceneEye, GivesNoListForABadEyeOrPose) {
  const EyeTestFrame mono;
  // Works on a copy of the list, so one row's bad model does not leak into the mono frame or into
  // the other rows.
  const auto with_model = [&](auto change) {
    std::vector<GpuDrawRecord> draws = mono.draws;
    change(std::get<GpuModelDraw>(draws[0]));
    return draws;
  };
  // The defaults are arguments that the test above shows to be accepted, so each row breaks one
  // thing and its refusal has one cause. In the row with separation 1e-300 and convergence 1e300
  // both values are finite and positive, but half the separation over the convergence is 5e-601,
  // far below the smallest double (about 4.9e-324), so the quotient becomes zero.
  const struct {
    const char* name;
    std::vector<GpuDrawRecord> draws;
    uint32_t eye = 0;
    double separation = 8;
    double convergence = 512;
  } refused[] = {
      {.name = "eye 2", .draws = mono.draws, .eye = 2},
      {.name = "separation 0", .draws = mono.draws, .separation = 0},
      {.name = "negative separation", .draws = mono.draws, .separation = -8},
      {.name = "infinite separation", .draws = mono.draws, .separation = kEyeTestInfinity},
      {.name = "NaN separation", .draws = mono.draws, .separation = std::nan("")},
      {.name = "negative convergence", .draws = mono.draws, .convergence = -512},
      {.name = "convergence 0", .draws = mono.draws, .convergence = 0},
      {.name = "infinite convergence", .draws = mono.draws, .convergence = kEyeTestInfinity},
      {.name = "eye offset lost against the convergence",
       .draws = mono.draws,
       .separation = 1e-300,
       .convergence = 1e300},
      {.name = "focal length 0",
       .draws = with_model([](GpuModelDraw& m) { m.settings.focal_length = 0; })},
      {.name = "infinite focal length",
       .draws = with_model([](GpuModelDraw& m) { m.settings.focal_length = kEyeTestInfinity; })},
      {.name = "infinite model position",
       .draws = with_model([](GpuModelDraw& m) { m.pose.x = kEyeTestInfinity; })},
      {.name = "infinite previous vanishing point", .draws = with_model([](GpuModelDraw& m) {
                                                      // The current pose stays valid in this row, so the
                                                      // refusal shows that the previous pose is checked by
                                                      // itself.
                                                      m.previous_pose->vanish[0] =
                                                          -kEyeTestInfinity;
                                                    })},
  };
  for (const auto& c : refused) {
    // An expectation rather than an assertion, so one accepted row does not hide the results of
    // the rows after it.
    EXPECT_FALSE(stereo_scene_eye(c.draws, c.eye, c.separation, c.convergence).has_value())
        << c.name;
  }
}

TEST(StereoSceneEye, AnEmptyListGivesAnEmptyListAfterTheChecks) {
  const auto list = stereo_scene_eye({}, 1, 16, 1024);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
  // No record can be at fault here, so the refusal comes from the separation alone: an empty list
  // does not skip the argument checks.
  EXPECT_FALSE(stereo_scene_eye({}, 1, 0, 1024).has_value());
}

}  // namespace
}  // namespace zorvane::render
