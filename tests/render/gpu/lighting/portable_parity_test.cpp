// The portable shadow mask on the software device against the CPU mask (render_mask with float
// directions). Small scenes whose values are exact in f32 agree exactly; a random scene of
// 3,000 triangles may differ on at most 0.1 % of the pixels (receivers or samples that an f32
// ray sees the other side of an edge than the f64 one), by at most one sample step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/gpu/lighting/gpu_portable_shadows.h"
#include "render/gpu/lighting/portable_settings.h"
#include "render/raylight/shadow_mask.h"
#include "tests/render/raylight/ray_scenes.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render::shadows {
namespace {

using zorvane::testing::GpuDeviceTest;

const ReceiverPlane kShadowGround{{0, 10, 0}, {0, -1, 0}};
const Vec3 kOverhead{0, -1, 0};

PortableShadows& shared_shadows() {
  static PortableShadows shadows;
  return shadows;
}

std::vector<uint8_t> cpu_mask(const Scene& scene, const Camera& camera, const Vec3& light,
                              const std::optional<ReceiverPlane>& plane) {
  std::vector<uint8_t> mask;
  render_mask(scene, camera, light, plane, mask, nullptr, true, false, std::nullopt);
  return mask;
}

// The 3,000 scattered casters of the ray-pass benchmarks, above their ground; built once.
const Scene& random_scene() {
  static const Scene scene = [] {
    Scene built;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> across(-90, 90), high(-40, 38), deep(40, 400),
        size(-7, 7);
    while (built.triangles.size() < 3000) {
      const Vec3 a{across(random), high(random), deep(random)};
      built.add({a, a + Vec3{size(random), size(random), size(random)},
                 a + Vec3{size(random), size(random), size(random)}});
    }
    built.build();
    return built;
  }();
  return scene;
}

// A roof 5 units below the eye over x >= 0 and depths 20 to 50.
Scene roof_scene() {
  Scene scene;
  testing::add_roof(scene, 5, 0, 100, 20, 50);
  scene.build();
  return scene;
}

class PortableMask : public GpuDeviceTest {
 protected:
  std::vector<uint8_t> gpu_mask(const Scene& scene, const Camera& camera, const Vec3& light,
                                const std::optional<ReceiverPlane>& plane) {
    PortableShadows& shadows = shared_shadows();
    std::vector<uint8_t> mask;
    if (!shadows.render_resident(device(), scene, camera, light, plane, false)) {
      ADD_FAILURE() << shadows.status();
      return mask;
    }
    EXPECT_TRUE(shadows.readback(mask)) << shadows.status();
    return mask;
  }
};

TEST_F(PortableMask, ARoofShadowsTheGroundExactlyAsTheCpuMask) {
  const Scene scene = roof_scene();
  const Camera camera{8, 8, 4, 4, 4, 0, 0, 0};
  const std::vector<uint8_t> gpu = gpu_mask(scene, camera, kOverhead, kShadowGround);
  EXPECT_EQ(gpu, cpu_mask(scene, camera, kOverhead, kShadowGround));
  EXPECT_EQ(std::count(gpu.begin(), gpu.end(), 160), 4);
  EXPECT_EQ(std::count(gpu.begin(), gpu.end(), 0), 60);
  // "unknown device" until SDL reports the device's name.
  EXPECT_THAT(shared_shadows().status(),
              ::testing::MatchesRegex("GPU compute shadows: vulkan \\(.+\\)"));
}

TEST_F(PortableMask, SixteenSamplesWithFiveBlockedGive50) {
  // One pixel looking down at 45 degrees meets the ground at (0, 10, 10).
  const Camera camera{1, 1, 1, 0.5, -0.5, 0, 3, 3};
  std::vector<double> crossings;
  for (const Vec3& d : light_sample_directions(kOverhead, light_cone(3, 3), true)) {
    crossings.push_back(d.x / -d.y * 5);  // where the sample crosses a roof 5 units up, in x
  }
  std::sort(crossings.begin(), crossings.end());
  ASSERT_GT(crossings[5] - crossings[4], 1e-4);
  Scene scene;
  testing::add_roof(scene, 5, -100, (crossings[4] + crossings[5]) / 2, -100, 100);
  scene.build();
  EXPECT_EQ(gpu_mask(scene, camera, kOverhead, kShadowGround), std::vector<uint8_t>{50});
  EXPECT_EQ(cpu_mask(scene, camera, kOverhead, kShadowGround), std::vector<uint8_t>{50});
}

TEST_F(PortableMask, AReceiverExactlyAtTheNearOrFarDistanceIsNoReceiver) {
  // One pixel looking straight ahead at a plane facing it, under a roof that shades the axis.
  const Camera camera{1, 1, 1, 0.5, 0.5, 0, 0, 0};
  Scene scene;
  testing::add_roof(scene, -5, -10, 10, -10, 70'000);
  scene.build();
  struct Case {
    double depth;
    uint8_t expected;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 160}, Case{65'535, 160}, Case{65'536, 0}}) {
    const ReceiverPlane plane{{0, 0, c.depth}, {0, 0, -1}};
    EXPECT_EQ(gpu_mask(scene, camera, kOverhead, plane), std::vector<uint8_t>{c.expected})
        << "plane at " << c.depth;
    EXPECT_EQ(cpu_mask(scene, camera, kOverhead, plane), std::vector<uint8_t>{c.expected})
        << "plane at " << c.depth;
  }
}

TEST_F(PortableMask, ARandomSceneDiffersOnFewPixelsByOneSampleStepAtMost) {
  const Scene& scene = random_scene();
  // The benchmarks' view at half their resolution; eight samples: steps of 20.
  const Camera camera{128, 112, 110, 64, 50, 0, 2, 2};
  const ReceiverPlane ground{{0, 40, 0}, {0, -1, 0}};
  const Vec3 light{0.35, -1, 0.25};
  const std::vector<uint8_t> gpu = gpu_mask(scene, camera, light, ground);
  const std::vector<uint8_t> cpu = cpu_mask(scene, camera, light, ground);
  ASSERT_EQ(gpu.size(), cpu.size());
  const testing::MaskDifference difference = testing::compare_masks(gpu, cpu, camera.width);
  EXPECT_LE(difference.differing, gpu.size() / 1000)
      << difference.differing << " pixels differ; " << difference.first;
  EXPECT_LE(difference.worst, 20) << difference.first;
  // The scene does shade: a good share of the frame is in partial or full shadow.
  EXPECT_GT(std::count_if(cpu.begin(), cpu.end(), [](uint8_t v) { return v != 0; }), 500);
}

TEST_F(PortableMask, ARefusedFrameFailsOnlyThatCall) {
  const Scene& scene = random_scene();
  PortableShadows& shadows = shared_shadows();
  Camera wide{16'385, 4, 220, 128, 2, 0, 2, 2};
  EXPECT_FALSE(shadows.render_resident(device(), scene, wide, kOverhead, kShadowGround, false));
  EXPECT_EQ(shadows.status(), "Invalid portable shadow scene");
  EXPECT_EQ(shadows.output(), ResidentShadowMask{});
  // The next frame is drawn: a refused input switches nothing off.
  const Camera camera{256, 224, 220, 128, 100, 0, 0, 0};
  EXPECT_TRUE(shadows.render_resident(device(), scene, camera, kOverhead, kShadowGround, false))
      << shadows.status();
  const ResidentShadowMask output = shadows.output();
  EXPECT_EQ(output.device, device());
  EXPECT_NE(output.buffer, nullptr);
  EXPECT_EQ(output.width, 256u);
  EXPECT_EQ(output.height, 224u);
  // So is a frame 16,384 wide.
  const Scene roof = roof_scene();
  wide.width = 16'384;
  wide.height = 1;
  EXPECT_TRUE(shadows.render_resident(device(), roof, wide, kOverhead, kShadowGround, false))
      << shadows.status();
  // An unbuilt scene is refused the same way.
  Scene unbuilt = roof;
  unbuilt.add({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
  const Camera small{8, 8, 4, 4, 4, 0, 0, 0};
  EXPECT_FALSE(shadows.render_resident(device(), unbuilt, small, kOverhead, kShadowGround, false));
  EXPECT_EQ(shadows.status(), "Invalid portable shadow scene");
  EXPECT_TRUE(shadows.render_resident(device(), roof, small, kOverhead, kShadowGround, false))
      << shadows.status();
}

TEST_F(PortableMask, TheOwnDeviceRoadReadsBackWhatTheResidentRoadLeft) {
  zorvane::testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_SOFTWARE_GPU", "1");
  Scene scene;
  testing::add_random_casters(scene, 300, 5);
  scene.build();
  const Camera camera{96, 64, 80, 48, 20, 0, 3, 1};
  const ReceiverPlane ground{{0, 40, 0}, {0, -1, 0}};
  const Vec3 light{0.35, -1, 0.25};
  std::vector<uint8_t> resident = gpu_mask(scene, camera, light, ground);
  PortableShadows own;
  std::vector<uint8_t> mask(5, 9);
  ASSERT_TRUE(own.render(scene, camera, light, ground, mask)) << own.status();
  EXPECT_EQ(mask, resident);
  EXPECT_GT(std::count_if(mask.begin(), mask.end(), [](uint8_t v) { return v != 0; }), 100);
  EXPECT_THAT(own.status(), ::testing::StartsWith("GPU compute shadows: vulkan"));
  EXPECT_NE(own.output().device, device());  // a device of its own
  // An empty scene: an all-zero mask, without GPU work.
  Scene empty;
  empty.build();
  ASSERT_TRUE(own.render(empty, camera, light, ground, mask)) << own.status();
  EXPECT_EQ(mask, std::vector<uint8_t>(96 * 64, 0));
  EXPECT_EQ(own.output(), ResidentShadowMask{});
  own.release_device();
  EXPECT_EQ(own.status(), "Portable shadows released");
}

TEST_F(PortableMask, AnEmptySceneDoesNoGpuWork) {
  Scene empty;
  empty.build();
  PortableShadows& shadows = shared_shadows();
  const Camera camera{16, 8, 8, 8, 4, 0, 0, 0};
  const Scene roof = roof_scene();
  ASSERT_TRUE(shadows.render_resident(device(), roof, camera, kOverhead, kShadowGround, false));
  // Nothing is submitted and the previous mask is no longer the frame's.
  EXPECT_FALSE(shadows.render_resident(device(), empty, camera, kOverhead, kShadowGround, false));
  EXPECT_EQ(shadows.output(), ResidentShadowMask{});
  std::vector<uint8_t> mask;
  EXPECT_FALSE(shadows.readback(mask));
  // The ground alone without a plane is no failure either.
  EXPECT_FALSE(shadows.render_resident(device(), roof, camera, kOverhead, std::nullopt, true));
  EXPECT_TRUE(shadows.render_resident(device(), roof, camera, kOverhead, kShadowGround, false))
      << shadows.status();
}

TEST(PortableShadowLimits, OneBindingHoldsTheMaskAndEachList) {
  using ::testing::StrEq;
  using ::testing::ThrowsMessage;
  const auto refused = ThrowsMessage<std::invalid_argument>(StrEq("Invalid portable shadow scene"));
  const Vec3 light{0, -1, 0};
  EXPECT_NO_THROW(check_portable_shadow_frame({16'384, 2'048, 100, 0, 0, 0, 0, 0}, light));
  EXPECT_THAT(
      [&] {
        check_portable_shadow_frame({16'384, 2'049, 100, 0, 0, 0, 0, 0}, light);
      },
      refused);
  EXPECT_THAT(
      [&] {
        check_portable_shadow_frame({16'385, 1, 100, 0, 0, 0, 0, 0}, light);
      },
      refused);
  EXPECT_THAT([&] { check_portable_shadow_frame({8, 8, 0, 0, 0, 0, 0, 0}, light); }, refused);
  EXPECT_THAT(
      [&] {
        check_portable_shadow_frame({8, 8, 4, 0, 0, 0, 0, 0}, {0, 1e-11, 0});
      },
      refused);
  EXPECT_NO_THROW(check_portable_shadow_scene_size(2'796'202, 2'796'202));
  EXPECT_THAT([] { check_portable_shadow_scene_size(2'796'203, 1); }, refused);
  EXPECT_THAT([] { check_portable_shadow_scene_size(1, 2'796'203); }, refused);
  EXPECT_THAT([] { check_portable_shadow_scene_size(0, 0); }, refused);
}

TEST(PortableShadowSettingsBlock, SamplesAreTheCpuMasksInF32) {
  const Camera camera{8, 8, 4, 4, 3, 0, 3, 2};
  const Vec3 light{0.3, -1, 0.2};
  const PortableShadowSettings settings =
      portable_shadow_settings(camera, light, kShadowGround, false);
  const std::vector<Vec3> samples = light_sample_directions(light, light_cone(3, 2), true);
  ASSERT_EQ(samples.size(), 16u);
  EXPECT_EQ(settings.lights[0][3], 16.0F);
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(settings.lights[i][0], samples[i].x) << i;
    EXPECT_EQ(settings.lights[i][1], samples[i].y) << i;
    EXPECT_EQ(settings.lights[i][2], samples[i].z) << i;
  }
  EXPECT_EQ(settings.options, (std::array<float, 4>{3, 1, 4, 0}));
  EXPECT_EQ(settings.ground_normal, (std::array<float, 4>{0, -1, 0, 0}));
}

}  // namespace
}  // namespace zorvane::render::shadows
