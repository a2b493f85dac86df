// The six continuous poses carry a pose's doubles as float parts from which the GPU rebuilds
// them: checked over 10,000 random poses, half turned by Q15 matrices, half by Euler angles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "render/gpu/packing/packed_projection.h"
#include "tests/render/gpu/packing/packing_shapes.h"

namespace zorvane::render {
namespace {

double sum_of(float high, float low, float second_low = 0) {
  return double{high} + double{low} + double{second_low};
}

// Rows r of a pose as an array, for indexed access.
const Float4& row_of(const ContinuousTransformPose& pose, size_t r) {
  return r == 0 ? pose.row0 : (r == 1 ? pose.row1 : pose.row2);
}

struct RandomPose {
  RenderPose pose;
  double scale = 0;  // 2^shift x pose scale
};

// Scales of at most 24 significant bits (as the game's are): a Q15 entry times one fits the
// 48 bits of a high and a low part.
RandomPose random_pose(std::mt19937_64& random, bool matrix, uint8_t shift) {
  std::uniform_real_distribution<double> position(-70000, 70000);
  std::uniform_real_distribution<double> angle(-200000, 200000);
  std::uniform_int_distribution<int> q15(-32768, 32767);
  std::uniform_int_distribution<int64_t> steps(1, (int64_t{1} << 24) - 1);
  RandomPose made;
  RenderPose& pose = made.pose;
  pose.continuous = true;
  pose.matrix = matrix;
  pose.x = position(random);
  pose.y = position(random);
  pose.z = position(random);
  pose.vanish = {position(random), position(random)};
  for (int16_t& entry : pose.rotation) entry = static_cast<int16_t>(q15(random));
  for (double& a : pose.angles) a = angle(random);
  pose.scale = std::ldexp(static_cast<double>(steps(random)), -16);
  made.scale = std::ldexp(pose.scale, shift);
  return made;
}

TEST(ContinuousPoses, PartsRebuildThePoseDoublesExactly) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> shifts(0, 6);
  const double turn = 2 * std::numbers::pi / 65536;
  int failures = 0;
  for (int n = 0; n < 10000 && failures < 5; ++n) {
    const bool matrix = n % 2 == 0;
    assets::Shape shape;
    shape.points = {{1, 2, 3}};
    shape.header.scale_shift = static_cast<uint8_t>(shifts(random));
    const RandomPose made = random_pose(random, matrix, shape.header.scale_shift);
    const RenderPose& pose = made.pose;
    RenderSettings settings;
    settings.focal_length = 256 + n % 7;
    const PackedProjection packed = pack_projection(shape, pose, settings, nullptr);
    const auto& poses = packed.continuous_poses;
    SCOPED_TRACE(::testing::Message() << "pose " << n << (matrix ? " (matrix)" : " (Euler)"));

    // The rotation in doubles, as the CPU's continuous draw forms it.
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> c{}, s{};
    for (size_t i = 0; i < 3; ++i) {
      c[i] = std::cos(pose.angles[i] * turn);
      s[i] = std::sin(pose.angles[i] * turn);
    }
    if (matrix) {
      for (size_t i = 0; i < 9; ++i) m[i / 3][i % 3] = pose.rotation[i] / 32768.0;
    } else {
      m = {{{c[1] * c[2], c[1] * s[2], -s[1]},
            {s[0] * s[1] * c[2] - c[0] * s[2], s[0] * s[1] * s[2] + c[0] * c[2], s[0] * c[1]},
            {c[0] * s[1] * c[2] + s[0] * s[2], c[0] * s[1] * s[2] - s[0] * c[2], c[0] * c[1]}}};
    }

    const double origin[3] = {pose.x, pose.y, pose.z};
    for (size_t k = 0; k < 2; ++k) {
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(
            sum_of(poses[k].translation[i], poses[k + 2].translation[i], poses[k + 2].vanish[i]),
            origin[i]);
      }
      EXPECT_EQ(poses[k].translation[3], static_cast<float>(settings.focal_length));
      EXPECT_EQ(poses[k].vanish[0], static_cast<float>(pose.vanish[0]));
      EXPECT_EQ(poses[k].vanish[3], 1.0f);
    }

    if (matrix) {
      for (size_t r = 0; r < 3; ++r) {
        for (size_t col = 0; col < 3; ++col) {
          EXPECT_EQ(sum_of(row_of(poses[0], r)[col], row_of(poses[2], r)[col]),
                    m[r][col] * made.scale);
          EXPECT_EQ(sum_of(row_of(poses[1], r)[col], row_of(poses[3], r)[col]), m[r][col]);
        }
      }
      for (size_t k = 4; k < 6; ++k) EXPECT_EQ(poses[k].row0, Float4{});
    } else {
      // Three parts of every cosine and sine, two of the scale: the GPU's rebuilt rotation
      // equals the CPU's.
      std::array<double, 3> rc{}, rs{};
      for (size_t i = 0; i < 3; ++i) {
        rc[i] = sum_of(poses[4].row0[i], poses[5].row0[i], poses[4].translation[i]);
        rs[i] = sum_of(poses[4].row1[i], poses[5].row1[i], poses[5].translation[i]);
        EXPECT_EQ(rc[i], c[i]);
        EXPECT_EQ(rs[i], s[i]);
      }
      EXPECT_EQ(sum_of(poses[4].row2[0], poses[5].row2[0]), made.scale);
      EXPECT_EQ(poses[4].row2[1], 1.0f);
      EXPECT_EQ(rc[1] * rs[2] * made.scale, m[0][1] * made.scale);
      // Two parts of a row keep 48 bits.
      for (size_t r = 0; r < 3; ++r) {
        for (size_t col = 0; col < 3; ++col) {
          const double rebuilt = sum_of(row_of(poses[1], r)[col], row_of(poses[3], r)[col]);
          EXPECT_LE(std::fabs(rebuilt - m[r][col]), std::ldexp(std::fabs(m[r][col]), -47));
        }
      }
    }
    if (::testing::Test::HasFailure()) ++failures;
  }
}

}  // namespace
}  // namespace zorvane::render
