/*
 * Checks the arithmetic that turns stereo settings into per-eye values. A focal length is picked
 * from the draw list, and separation, convergence and focal length give an eye's signed offset and
 * background shift. That projection then feeds the crosshair shift, the depth-effect centre and
 * the fog centre, which take the convergence again as an argument. Results that cannot be used are
 * reported as a failure text in the returned value. Most expected numbers are exact in binary, so
 * the tests compare with equality.
 */
#include "app/window/stereo_eye_projection.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zorvane::app {
namespace {

using render::GpuDrawRecord;

// Wraps a model draw in the record type the draw list holds; the focal length is the one setting
// these tests need.
GpuDrawRecord eye_projection_model(double focal_length) {
  render::GpuModelDraw draw;
  draw.settings.focal_length = focal_length;
  return draw;
}

TEST(StereoEyeProjection, FocalLengthIsTheFirstModelDrawsOr256) {
  EXPECT_EQ(stereo_focal_length({}), 256.0);
  const std::vector<GpuDrawRecord> no_models{render::GpuRasterDraw{}, render::GpuDustDraw{}};
  EXPECT_EQ(stereo_focal_length(no_models), 256.0);
  // The raster draw is skipped and 300 wins over the later 512: list order decides, not size or
  // the last entry.
  const std::vector<GpuDrawRecord> models{render::GpuRasterDraw{}, eye_projection_model(300.0),
                                          eye_projection_model(512.0)};
  EXPECT_EQ(stereo_focal_length(models), 300.0);
}

// Eye 0 gets minus half the separation and eye 1 plus half. The background value is the negated
// parallax: for eye 1, 256 x 8 / 1024 = 2, stored as -2.
TEST(StereoEyeProjection, EachEyeIsOffsetByHalfTheSeparation) {
  struct Case {
    uint32_t eye;
    double separation, convergence, focal;
    double offset;
    float background;
  };
  const Case cases[] = {
      {0, 16.0, 1024.0, 256.0, -8.0, 2.0F},  // b = 256 x -8 / 1024 = -2
      {1, 16.0, 1024.0, 256.0, 8.0, -2.0F},
      {1, 10.0, 300.0, 256.0, 5.0, static_cast<float>(-256.0 * 5.0 * (1.0 / 300.0))},
  };
  for (const Case& c : cases) {
    const StereoEyeProjection eye =
        stereo_eye_projection(c.eye, c.separation, c.convergence, c.focal);
    ASSERT_TRUE(eye.failure.empty()) << c.eye;
    EXPECT_EQ(eye.offset, c.offset) << c.eye;
    EXPECT_EQ(eye.background_value, c.background) << c.eye;
    // The margin-star parameter is the same offset narrowed to float, with no scaling by focal
    // length or convergence.
    EXPECT_EQ(eye.margin_star_parameter, static_cast<float>(c.offset)) << c.eye;
  }
}

// Zero, negative, NaN and infinite inputs must fail. NaN compares false with everything, so a
// plain "less than or equal to zero" test would let it through. In the overflow case each input is
// positive and finite, but 1e308 x 5e307 is infinite, so the computed parallax has to be checked
// as well.
TEST(StereoEyeProjection, ValuesThatAreNotPositiveAndFiniteFailTheBackground) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double separation, convergence, focal;
  };
  const Case cases[] = {
      {"zero separation", 0.0, 1024.0, 256.0},       {"negative separation", -16.0, 1024.0, 256.0},
      {"NaN separation", kNan, 1024.0, 256.0},       {"infinite separation", kInf, 1024.0, 256.0},
      {"zero convergence", 16.0, 0.0, 256.0},        {"infinite convergence", 16.0, kInf, 256.0},
      {"NaN convergence", 16.0, kNan, 256.0},        {"zero focal length", 16.0, 1024.0, 0.0},
      {"overflowing parallax", 1e308, 1e-10, 1e308},
  };
  for (const Case& c : cases) {
    for (uint32_t eye : {0U, 1U}) {
      EXPECT_EQ(stereo_eye_projection(eye, c.separation, c.convergence, c.focal).failure,
                "background projection")
          << c.name << " eye " << eye;
    }
  }
}

// A null test string leaves the setting in charge, and 0 then means no crosshair depth. A string
// that is present replaces the setting, as 900 with "300" gives 300, and its value is held to
// 16..65535: "5" becomes 16 and "100000" becomes 65535. Text that is no number gives 16, and
// numbers too long for an integer end at the limit on their own side.
TEST(StereoEyeProjection, ReticleDepthComesFromTheSettingOrTheTestSwitch) {
  struct Case {
    uint32_t setting;
    const char* test;
    uint32_t depth;
  };
  const Case cases[] = {
      {0, nullptr, 0},
      {300, nullptr, 300},
      {0, "5", 16},
      {0, "100000", 65535},
      {0, "16", 16},
      {0, "65535", 65535},
      {900, "300", 300},
      {0, "-4", 16},
      {0, "abc", 16},
      {0, "", 16},
      {0, "12x", 16},
      {0, "99999999999999999999999", 65535},
      {0, "-99999999999999999999", 16},
  };
  for (const Case& c : cases) {
    // Streaming a null char pointer is undefined, so the unset case prints a word instead.
    EXPECT_EQ(stereo_reticle_depth(c.setting, c.test), c.depth)
        << c.setting << " " << (c.test == nullptr ? "(unset)" : c.test);
  }
}

TEST(StereoEyeProjection, CrosshairShiftMovesTheFixedLayersToTheirDepth) {
  const StereoEyeProjection right = stereo_eye_projection(1, 16.0, 1024.0, 256.0);
  const StereoEyeProjection left = stereo_eye_projection(0, 16.0, 1024.0, 256.0);
  struct Case {
    const StereoEyeProjection* eye;
    uint32_t depth;
    double shift;
  };
  // For the right eye at 512, 2048 x (1/1024 - 1/512) = 2 - 4 = -2; the left eye's offset flips
  // the sign. A depth of 0 skips the formula, which would divide by it, and returns the mono shift
  // passed last.
  const Case cases[] = {
      {&right, 512, -2.0},  // 256 x 8 x (1/1024 - 1/512)
      {&left, 512, 2.0},
      {&right, 1024, 0.0},  // at the convergence distance: no shift
      {&right, 0, 3.5},     // no depth: the mono shift stays
  };
  for (const Case& c : cases) {
    const StereoCrosshairShift s = stereo_crosshair_shift(*c.eye, 1024.0, 256.0, c.depth, 3.5);
    EXPECT_TRUE(s.failure.empty()) << c.depth;
    EXPECT_EQ(s.parallax_shift, c.shift) << c.depth;
  }
  // Only the offset is set, so the failure must come from the crosshair arithmetic itself: 1e308 x
  // 1e308 overflows.
  StereoEyeProjection huge;
  huge.offset = 1e308;
  EXPECT_EQ(stereo_crosshair_shift(huge, 1e-10, 1e308, 16, 0.0).failure, "crosshair projection");
}

// Both centres move by focal x offset / convergence: with offset 8, 512 x 8 / 1024 = 4 for depth
// and 256 x 8 / 1024 = 2 for fog. Vertical centres and the fog's focal length must come back
// unchanged, since the eyes differ only sideways.
TEST(StereoEyeProjection, DepthCentreAndFogVanishingPointFollowTheEye) {
  struct Case {
    uint32_t eye;
    double separation;
    float depth_centre;
    double fog_centre;
  };
  // focal 512 (depth) and 256 (fog), convergence 1024, centres 100.
  const Case cases[] = {
      {0, 16.0, 100.0F - 4.0F, 100.0 - 2.0},
      {1, 16.0, 100.0F + 4.0F, 100.0 + 2.0},
      // An offset single precision cannot hold: the fog uses its rounded value.
      {1, 0.2, 100.0F + 512.0F * 0.1F / 1024.0F,
       100.0 + 256.0 * static_cast<double>(0.1F) / 1024.0},
  };
  // In the 0.2 case the offset is 0.1. The fog sum is done in double but from the float-rounded
  // offset, so using the unrounded 0.1 would miss the exact comparison.
  for (const Case& c : cases) {
    const StereoEyeProjection eye = stereo_eye_projection(c.eye, c.separation, 1024.0, 256.0);
    render::DepthEnhancements depth;
    depth.centre_x = 100.0F;
    depth.focal_x = 512.0F;
    depth.centre_y = 7.0F;
    const render::DepthEnhancements shifted = eye_depth_enhancements(depth, eye, 1024.0);
    EXPECT_EQ(shifted.centre_x, c.depth_centre) << c.eye << " " << c.separation;
    EXPECT_EQ(shifted.centre_y, 7.0F);
    const render::VolumetricProjection fog = eye_fog_projection(
        {.focal_x = 256.0, .focal_y = 240.0, .center_x = 100.0, .center_y = 90.0}, eye, 1024.0);
    EXPECT_EQ(fog.center_x, c.fog_centre) << c.eye << " " << c.separation;
    EXPECT_EQ(fog.center_y, 90.0);
    EXPECT_EQ(fog.focal_x, 256.0);
  }
}

}  // namespace
}  // namespace zorvane::app
