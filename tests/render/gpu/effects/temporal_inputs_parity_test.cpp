// GPU temporal inputs against the CPU reference (temporal_inputs_reference.h), exactly (the
// shader evaluates every result as written, without fused or reordered operations): projected
// depth and motion at and beyond the planes, reset, hold still, the ground plane from coverage
// words and from packed words with and without a previous view; the exposure; the refusals of
// the ground inputs in their order.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "render/gpu/effects/gpu_temporal_inputs.h"
#include "tests/render/gpu/effects/temporal_inputs_reference.h"
#include "tests/render/gpu/effects/temporal_pass_kit.h"

namespace zorvane::render {
namespace {

constexpr uint32_t kInputsWidth = 16;
constexpr uint32_t kInputsHeight = 12;
constexpr float kNear = 1.0f;
constexpr float kFar = 1000.0f;

// Rows 0-5 hold depths of every kind (at the planes, between, outside, none) with motion whose
// depth agrees or not; rows 6-11 have no usable depth, and alternate pixels mark ground.
test::TemporalInputsFrame inputs_fixture() {
  test::TemporalInputsFrame frame;
  frame.width = kInputsWidth;
  frame.height = kInputsHeight;
  frame.near_plane = kNear;
  frame.far_plane = kFar;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::array<float, 8> kinds{kNear, kFar, 0.5f, 1500.0f, nan, inf, 0.0f, 37.25f};
  for (uint32_t y = 0; y < kInputsHeight; ++y) {
    for (uint32_t x = 0; x < kInputsWidth; ++x) {
      const uint32_t h = test::fixture_hash(y * kInputsWidth + x + 31);
      float depth = 1.0f + float(h % 90000) / 100.0f;
      if (y < 6 && x % 3 == 0) depth = kinds[(x / 3 + y) % kinds.size()];
      if (y >= 6) depth = (x + y) % 2 == 0 ? 0.0f : kinds[4 + (x % 2)];
      float motion_depth = depth;
      if (h % 7 == 1) motion_depth = depth + 0.5f;           // disagrees
      if (h % 7 == 2) motion_depth = depth + depth * 5e-6f;  // agrees: within 1e-5 of the depth
      const float valid = h % 11 == 3 ? 0.5f : 1.0f;
      frame.depth.push_back(depth);
      frame.motion.push_back(
          {float(h % 200) / 16.0f - 6.0f, float((h >> 8) % 200) / 32.0f, motion_depth, valid});
      frame.coverage.push_back((x + y) % 2 == 0 ? 1u : 0u);
    }
  }
  return frame;
}

TemporalGroundInputs ground_fixture(uint8_t mode, bool previous_valid) {
  TemporalGroundInputs ground;
  ground.coverage_mode = mode;
  ground.plane = {0.0f, 1.0f, 0.05f, -2.0f};
  ground.projection = {10.0f, 10.0f, 8.0f, 2.0f};
  ground.previous_projection = {10.5f, 10.25f, 8.25f, 1.75f};
  ground.previous_rows = {{{1.0f, 0.0f, 0.0f, 0.0f},
                           {0.0f, 1.0f, 0.0f, 0.0f},
                           {0.0f, 0.0f, 1.0f, 0.0f},
                           {0.1f, -0.05f, -0.5f, 1.0f}}};
  ground.jitter = {0.25f, -0.5f};
  ground.previous_valid = previous_valid;
  return ground;
}

// The frame's buffers on the GPU.
struct GpuInputsFrame {
  std::unique_ptr<testing::TestGpuBuffer> depth;
  std::unique_ptr<testing::TestGpuBuffer> motion;
  std::unique_ptr<testing::TestGpuBuffer> coverage;

  GpuInputsFrame(SDL_GPUDevice* device, const test::TemporalInputsFrame& frame)
      : depth(test::upload_storage(device, test::byte_view(frame.depth))),
        motion(test::upload_storage(device, test::byte_view(frame.motion))),
        coverage(test::upload_storage(device, test::byte_view(frame.coverage))) {}
};

class GpuTemporalInputsTest : public testing::GpuDeviceTest {
 protected:
  static GpuTemporalInputs& inputs() {
    static GpuTemporalInputs shared;
    return shared;
  }

  // Runs the pass over `frame` (its ground inputs with the frame's coverage) and reads back
  // depth, motion and exposure.
  test::TemporalInputsResult run(const test::TemporalInputsFrame& frame,
                                 float* exposure = nullptr) {
    const GpuInputsFrame gpu(device(), frame);
    TemporalGroundInputs ground;
    if (frame.ground != nullptr) {
      ground = *frame.ground;
      ground.coverage = gpu.coverage->get();
    }
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuTemporalTextures textures =
        inputs().enqueue(device(), commands, gpu.depth->get(), gpu.motion->get(), frame.width,
                         frame.height, frame.near_plane, frame.far_plane, frame.reset,
                         frame.ground != nullptr ? &ground : nullptr, frame.hold_still);
    testing::submit_and_wait(device(), commands);
    if (textures.depth == nullptr) {
      ADD_FAILURE() << inputs().status();
      return {};
    }
    EXPECT_EQ(inputs().status(), "Temporal textures GPU resident");
    EXPECT_EQ(textures.device, device());
    EXPECT_EQ(textures.width, frame.width);
    EXPECT_EQ(textures.height, frame.height);
    test::TemporalInputsResult out;
    out.depth = test::read_float_texture(device(), textures.depth, frame.width, frame.height, 1);
    out.motion = test::read_motion_texture(device(), textures.motion, frame.width, frame.height);
    if (exposure != nullptr)
      *exposure = test::read_float_texture(device(), textures.exposure, 1, 1, 1).at(0);
    return out;
  }
};

TEST_F(GpuTemporalInputsTest, MatchTheReferenceExactly) {
  const TemporalGroundInputs words_ground = ground_fixture(0, true);
  const TemporalGroundInputs packed_ground = ground_fixture(1, false);
  struct Case {
    const char* name;
    bool reset, hold_still;
    const TemporalGroundInputs* ground;
  };
  const Case cases[] = {
      {"depth and motion", false, false, nullptr},
      {"reset", true, false, nullptr},
      {"reset while holding still", true, true, nullptr},
      {"holding still", false, true, nullptr},
      {"ground from coverage words, with the previous view", false, false, &words_ground},
      {"ground from packed words, no previous view", false, false, &packed_ground},
      {"ground on reset", true, false, &words_ground},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    test::TemporalInputsFrame frame = inputs_fixture();
    frame.reset = row.reset;
    frame.hold_still = row.hold_still;
    frame.ground = row.ground;
    if (row.ground == &packed_ground) {
      for (uint32_t& word : frame.coverage)
        word = word != 0 ? test::kWordFlag27 | 0x0300u : 0x0100u;
    }
    float exposure = 0;
    const test::TemporalInputsResult gpu = run(frame, &exposure);
    const test::TemporalInputsResult expected = test::temporal_inputs_reference(frame);
    EXPECT_EQ(test::float_difference(expected.depth, gpu.depth, kInputsWidth, 1), "");
    EXPECT_EQ(test::float_difference(test::flat_floats(expected.motion),
                                     test::flat_floats(gpu.motion), kInputsWidth, 2),
              "");
    EXPECT_EQ(exposure, 1.0f);
  }
}

TEST_F(GpuTemporalInputsTest, ThePlanesResetAndHoldingStillGiveTheirValues) {
  test::TemporalInputsFrame frame = inputs_fixture();
  const test::TemporalInputsResult plain = run(frame);
  ASSERT_EQ(plain.depth.size(), frame.depth.size());
  size_t near = 0, far = 0, outside = 0, ground_rows_valid = 0;
  for (size_t k = 0; k < frame.depth.size(); ++k) {
    const float d = frame.depth[k];
    if (d == kNear) {
      EXPECT_EQ(plain.depth[k], 0.0f) << "pixel " << k;
      ++near;
    } else if (d == kFar) {
      EXPECT_EQ(plain.depth[k], 1.0f) << "pixel " << k;
      ++far;
    } else if (!(d >= kNear && d <= kFar)) {
      EXPECT_EQ(plain.depth[k], 1.0f) << "pixel " << k;
      EXPECT_EQ(plain.motion[k][0], kInvalidTemporalMotion) << "pixel " << k;
      EXPECT_EQ(plain.motion[k][1], kInvalidTemporalMotion) << "pixel " << k;
      ++outside;
    }
  }
  EXPECT_GT(near, 2u);
  EXPECT_GT(far, 2u);
  EXPECT_GT(outside, 20u);

  const TemporalGroundInputs ground = ground_fixture(0, true);
  frame.ground = &ground;
  const test::TemporalInputsResult grounded = run(frame);
  for (size_t k = 6 * kInputsWidth; k < grounded.motion.size(); ++k) {
    if (grounded.motion[k][0] != kInvalidTemporalMotion) ++ground_rows_valid;
  }
  EXPECT_GT(ground_rows_valid, 10u) << "the ground plane gives depth and motion";

  for (const bool hold_still : {false, true}) {
    frame.reset = true;
    frame.hold_still = hold_still;
    for (const auto& m : run(frame).motion) {
      ASSERT_EQ(m[0], kInvalidTemporalMotion);
      ASSERT_EQ(m[1], kInvalidTemporalMotion);
    }
  }
  frame.reset = false;
  frame.hold_still = true;
  for (const auto& m : run(frame).motion) {
    ASSERT_EQ(m[0], 0.0f);
    ASSERT_EQ(m[1], 0.0f);
  }
}

TEST_F(GpuTemporalInputsTest, RefusesBadInputsAndReportsTerrainFaultsInOrder) {
  const test::TemporalInputsFrame frame = inputs_fixture();
  const GpuInputsFrame gpu(device(), frame);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const auto enqueue = [&](void* motion, float near_plane, float far_plane, bool reset,
                           const TemporalGroundInputs* ground) {
    const GpuTemporalTextures out =
        inputs().enqueue(device(), commands, gpu.depth->get(), motion, kInputsWidth, kInputsHeight,
                         near_plane, far_plane, reset, ground, false);
    EXPECT_EQ(out, GpuTemporalTextures{}) << "failure is all zero";
    return inputs().status();
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(enqueue(gpu.depth->get(), kNear, kFar, false, nullptr),
            "Invalid temporal texture inputs");
  EXPECT_EQ(enqueue(nullptr, kNear, kFar, false, nullptr), "Invalid temporal texture inputs");
  EXPECT_EQ(enqueue(gpu.motion->get(), 0.0f, kFar, false, nullptr),
            "Invalid temporal texture inputs");
  EXPECT_EQ(enqueue(gpu.motion->get(), kNear, kNear, false, nullptr),
            "Invalid temporal texture inputs");
  EXPECT_EQ(
      enqueue(gpu.motion->get(), kNear, std::numeric_limits<float>::infinity(), false, nullptr),
      "Invalid temporal texture inputs");

  struct Case {
    const char* name;
    void (*fault)(TemporalGroundInputs&, SDL_GPUBuffer* depth, float nan);
    const char* message;
  };
  const Case cases[] = {
      {"no coverage", [](TemporalGroundInputs& g, SDL_GPUBuffer*, float) { g.coverage = nullptr; },
       "Invalid terrain coverage"},
      {"coverage is the depth",
       [](TemporalGroundInputs& g, SDL_GPUBuffer* depth, float) { g.coverage = depth; },
       "Invalid terrain coverage"},
      {"coverage before projection",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float n) {
         g.coverage = nullptr;
         g.plane[3] = n;
       },
       "Invalid terrain coverage"},
      {"plane", [](TemporalGroundInputs& g, SDL_GPUBuffer*, float n) { g.plane[1] = n; },
       "Invalid terrain projection"},
      {"previous projection",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float n) { g.previous_projection[2] = n; },
       "Invalid terrain projection"},
      {"projection before history",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float n) {
         g.projection[0] = n;
         g.previous_rows[1][1] = n;
       },
       "Invalid terrain projection"},
      {"history",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float n) { g.previous_rows[2][0] = n; },
       "Invalid terrain history"},
      {"history before jitter",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float n) {
         g.previous_rows[3][3] = n;
         g.jitter[0] = n;
       },
       "Invalid terrain history"},
      {"jitter", [](TemporalGroundInputs& g, SDL_GPUBuffer*, float n) { g.jitter[1] = n; },
       "Invalid terrain jitter"},
      {"jitter before affinity",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float n) {
         g.jitter[1] = n;
         g.previous_rows[3][3] = 2.0f;
       },
       "Invalid terrain jitter"},
      {"not affine",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float) { g.previous_rows[0][3] = 0.5f; },
       "Terrain history must be affine"},
      {"affinity before the normal",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float) {
         g.previous_rows[3][3] = 0.0f;
         g.plane = {0, 0, 0, 1};
       },
       "Terrain history must be affine"},
      {"no normal",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float) {
         g.plane = {0, 0, 0, -2};
       },
       "Terrain plane has no normal"},
      {"normal before focal length",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float) {
         g.plane = {0, 0, 0, -2};
         g.projection[1] = 0;
       },
       "Terrain plane has no normal"},
      {"focal length",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float) { g.projection[0] = -10; },
       "Invalid terrain focal length"},
      {"previous focal length",
       [](TemporalGroundInputs& g, SDL_GPUBuffer*, float) { g.previous_projection[1] = 0; },
       "Invalid terrain focal length"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TemporalGroundInputs ground = ground_fixture(0, true);
    ground.coverage = gpu.coverage->get();
    row.fault(ground, gpu.depth->get(), nan);
    EXPECT_EQ(enqueue(gpu.motion->get(), kNear, kFar, false, &ground), row.message);
  }
  TemporalGroundInputs on_motion = ground_fixture(0, true);
  on_motion.coverage = gpu.motion->get();
  EXPECT_EQ(enqueue(gpu.motion->get(), kNear, kFar, false, &on_motion), "Invalid terrain coverage");
  testing::submit_and_wait(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
