// The GPU fog on the software device against the CPU fog (build_volumetric_guides and
// render_volumetric_fog) on 64 x 48 frames. Tolerances: the closed form of an empty scene within
// 1e-6; a scene with shafts within 1e-4 per channel on at least 99.5 % of the pixels (the rest
// lie where an f32 march point or view ray falls the other side of a shadow edge than the f64
// one); the resident road equals the upload road exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/gpu/lighting/gpu_volumetric_fog.h"
#include "render/raylight/volumetric_fog.h"
#include "tests/render/raylight/ray_scenes.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using shadows::Scene;
using shadows::Vec3;
using zorvane::testing::GpuDeviceTest;
using FogValue = std::array<float, 4>;

// Renders fog frames on the test device and holds them against the CPU fog or an exact expected
// value. The fixture turns a render into four floats per pixel, cpu_fog builds the same layout
// from two CPU runs, and compare counts the pixels that lie apart. The tests that use shared_fog()
// work on one object, so its status and outputs carry over between them and a test has to render
// before it reads them. The last test checks size limits and scene records on their own and needs
// no device.
constexpr uint32_t kFogWidth = 64;
constexpr uint32_t kFogHeight = 48;
// The last two values are half of 64 and 48, so they must change along with the frame size to keep
// the view centred.
const VolumetricProjection kFogProjection{40, 40, 32, 24};
// Y grows downwards: the plane lies 20 below the eye and its normal points up.
const VolumetricGround kFogGround{{0, 20, 0}, {0, -1, 0}};
// Points towards the sun and is not of unit length: 0.36 + 1 + 0.64 = 2, so its length is the
// square root of 2. Divide by the length before using it in a cosine.
const Vec3 kFogSun{0.6, -1, 0.8};
// The CPU calls take no eye position, so the frames compared with them are rendered from the
// origin.
const Vec3 kEye{};

GpuVolumetricFog& shared_fog() {
  static GpuVolumetricFog fog;
  return fog;
}

// Thick enough that the shafts behind the wall matter.
VolumetricMedium shaft_medium() {
  // Fields not set below, such as albedo, ambient and anisotropy, keep the preset's values; the
  // shaft test reads them back from the medium.
  VolumetricMedium medium = presentation_fog_medium(3);
  medium.density = 0.002;
  medium.sunlight = {0.8, 0.75, 0.7};
  medium.max_distance = 600;
  medium.steps = 24;
  return medium;
}

// A wall of 4 x 4 quads at depth 150 reaching down to the ground, and casters in front of it.
Scene wall_scene() {
  Scene scene;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The quads share their edges: x runs from -60 to 20 and y from -40 to 20. The last row ends
      // at -25 + 15 * 3 = 20, the height of kFogGround, so no light passes under the wall.
      shadows::testing::add_screen(scene, 150, -60 + 20 * i, -40 + 20 * i, -40 + 15 * j,
                                   -25 + 15 * j);
    }
  }
  shadows::testing::add_random_casters(scene, 40, 11);
  // Has to follow the last added triangle; a scene that has grown since its build is refused.
  scene.build();
  return scene;
}

Scene built_empty_scene() {
  Scene scene;
  scene.build();
  return scene;
}

// The CPU fog per pixel as the GPU writes it: in-scatter R, G, B and the transmittance (taken
// from two runs over black and white input colours).
std::vector<std::array<double, 4>> cpu_fog(const Scene& scene, const VolumetricMedium& medium,
                                           const std::optional<VolumetricGround>& ground) {
  const size_t pixels = size_t{kFogWidth} * kFogHeight;
  std::vector<VolumetricPixel> guides;
  const std::vector<uint8_t> all(pixels, 1);
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a failure
  // the code runs on, so the loop below must cope with short vectors.
  EXPECT_TRUE(build_volumetric_guides(scene, kFogProjection, kFogWidth, kFogHeight, all,
                                      medium.max_distance, ground, guides, false));
  std::vector<LinearColour> black(pixels, LinearColour{0, 0, 0, 1});
  std::vector<LinearColour> white(pixels, LinearColour{1, 1, 1, 1});
  std::vector<LinearColour> over_black;
  std::vector<LinearColour> over_white;
  EXPECT_TRUE(render_volumetric_fog(medium, kFogProjection, kFogWidth, kFogHeight, black, guides,
                                    scene, kFogSun, over_black));
  EXPECT_TRUE(render_volumetric_fog(medium, kFogProjection, kFogWidth, kFogHeight, white, guides,
                                    scene, kFogSun, over_white));
  std::vector<std::array<double, 4>> fog(pixels);
  // Bounded by both results as well: if a run failed, the pixels it did not deliver stay zero and
  // nothing is read past the end.
  for (size_t i = 0; i < pixels && i < over_white.size() && i < over_black.size(); ++i) {
    // Over black only the in-scatter is left; over white the transmittance is added to it. With
    // in-scatter 0.3 and transmittance 0.6 the runs give 0.3 and 0.9, and the difference is 0.6.
    // Red alone is used, so the transmittance is taken to be the same in all channels.
    fog[i] = {over_black[i][0], over_black[i][1], over_black[i][2],
              double{over_white[i][0]} - over_black[i][0]};
  }
  return fog;
}

class GpuFog : public GpuDeviceTest {
 protected:
  // Returns an empty vector when the render fails, after recording the failure. The test goes on,
  // so a caller that indexes or compares the result must check its size.
  std::vector<FogValue> render(GpuVolumetricFog& fog, const Scene& scene,
                               const VolumetricMedium& medium,
                               const std::optional<VolumetricGround>& ground) {
    if (!fog.render(device(), scene, kFogProjection, kFogWidth, kFogHeight, medium, kFogSun, ground,
                    false, kEye)) {
      ADD_FAILURE() << fog.status();
      return {};
    }
    return read(fog);
  }

  // Separate from render() so that frames drawn by render_resident can be read the same way.
  std::vector<FogValue> read(GpuVolumetricFog& fog) {
    std::vector<FogValue> values;
    EXPECT_TRUE(fog.readback(values)) << fog.status();
    EXPECT_EQ(values.size(), size_t{kFogWidth} * kFogHeight);
    return values;
  }

  struct Difference {
    uint32_t pixels = 0;  // pixels with a channel further than the tolerance from the CPU's
    std::string first;
  };
  // Stops at the end of the shorter vector, so an empty one yields no differences; the sizes need
  // a check of their own.
  static Difference compare(const std::vector<FogValue>& gpu,
                            const std::vector<std::array<double, 4>>& cpu, double tolerance) {
    Difference difference;
    for (size_t i = 0; i < gpu.size() && i < cpu.size(); ++i) {
      for (int c = 0; c < 4; ++c) {
        // Written as "within, so skip" so that a NaN, which fails the comparison, counts as a
        // difference.
        if (std::abs(gpu[i][c] - cpu[i][c]) <= tolerance) continue;
        if (difference.pixels++ == 0) {
          // Pixels are stored row by row: index 130 is 130 % 64 = 2 across and 130 / 64 = 2 down.
          difference.first = "first differing pixel (" + std::to_string(i % kFogWidth) + ", " +
                             std::to_string(i / kFogWidth) + ") channel " + std::to_string(c) +
                             ": gpu " + std::to_string(gpu[i][c]) + " cpu " +
                             std::to_string(cpu[i][c]);
        }
        // One channel is enough; going on would count the same pixel up to four times.
        break;
      }
    }
    return difference;
  }
};

TEST_F(GpuFog, NoDensityLeavesEveryPixelClear) {
  VolumetricMedium medium = shaft_medium();
  medium.density = 0;
  // Without density nothing scatters or absorbs, so the result is compared exactly, even with a
  // wall and a ground in view.
  const std::vector<FogValue> fog = render(shared_fog(), wall_scene(), medium, kFogGround);
  EXPECT_EQ(fog, std::vector<FogValue>(size_t{kFogWidth} * kFogHeight, FogValue{0, 0, 0, 1}));
  EXPECT_EQ(shared_fog().status(), "GPU fog: vulkan");
}

TEST_F(GpuFog, AnEmptySceneIsTheClosedForm) {
  const Scene scene = built_empty_scene();
  // Covers both states of the optional: rays that no plane stops, and rays that end on the ground.
  for (const auto& ground : {std::optional<VolumetricGround>{}, std::optional(kFogGround)}) {
    const VolumetricMedium medium = presentation_fog_medium(3);
    const std::vector<FogValue> gpu = render(shared_fog(), scene, medium, ground);
    const Difference difference = compare(gpu, cpu_fog(scene, medium, ground), 1e-6);
    EXPECT_EQ(difference.pixels, 0u)
        << (ground ? "with" : "without") << " a ground; " << difference.first;
    // No scene to search: one zero record of each list went up.
    EXPECT_EQ(shared_fog().scene_output().node_count, 0u);
    // A node record takes 48 bytes. The count stays 0 although the buffer holds one record, so the
    // count says whether there is anything to search.
    EXPECT_EQ(shared_fog().scene_output().node_bytes, 48u);
  }
}

TEST_F(GpuFog, AWallOverTheGroundCastsTheShaftsOfTheCpuFog) {
  const Scene scene = wall_scene();
  const VolumetricMedium medium = shaft_medium();
  const std::vector<FogValue> gpu = render(shared_fog(), scene, medium, kFogGround);
  const std::vector<std::array<double, 4>> cpu = cpu_fog(scene, medium, kFogGround);
  // Needed before compare(), which would find no difference in an empty GPU result.
  ASSERT_EQ(gpu.size(), cpu.size());
  const Difference difference = compare(gpu, cpu, 1e-4);
  // 3,072 pixels * 5 / 1000 is 15 in integer arithmetic. The multiplication has to come first, as
  // 5 / 1000 alone would be 0.
  EXPECT_LE(difference.pixels, kFogWidth * kFogHeight * 5 / 1000)
      << difference.pixels << " pixels differ by more than 1e-4; " << difference.first;
  // The shafts are there: in many pixels some march steps do not see the sun, so the fog is
  // darker than a fully lit march over the same distance would be.
  uint32_t shaded = 0;
  for (uint32_t i = 0; i < gpu.size(); ++i) {
    const Vec3 ray = kFogProjection.direction(i % kFogWidth, i / kFogWidth);
    // The cosine between the view ray and the direction to the sun; both are brought to unit
    // length first.
    const double c = dot(ray * (1 / length(ray)), kFogSun * (1 / length(kFogSun)));
    const double g = medium.anisotropy;
    // The Henyey-Greenstein phase without its 1 / (4 pi) factor, so that g = 0 gives 1. With g =
    // 0.5 it is 0.75 / 0.125 = 6 looking at the sun and 0.75 / 3.375 = 0.22 looking away from it.
    const double phase = (1 - g * g) / std::pow(1 + g * g - 2 * g * c, 1.5);
    // The red a fully lit march would gather. Using the pixel's own transmittance gives it the
    // same distance through the fog.
    const double lit =
        medium.albedo[0] * (medium.ambient[0] + medium.sunlight[0] * phase) * (1 - gpu[i][3]);
    // The margin is ten times the tolerance of the comparison above, so rounding is not taken for
    // shade.
    if (gpu[i][0] < lit - 1e-3) ++shaded;
  }
  EXPECT_GT(shaded, 200u);
}

TEST_F(GpuFog, TheResidentRoadEqualsTheUploadRoad) {
  const Scene scene = wall_scene();
  const VolumetricMedium medium = shaft_medium();
  GpuVolumetricFog& fog = shared_fog();
  const std::vector<FogValue> uploaded = render(fog, scene, medium, kFogGround);
  // A copy, so that the later renders can be checked against the state after the upload.
  const GpuVolumetricSceneOutput resident = fog.scene_output();
  ASSERT_TRUE(resident.valid);
  EXPECT_EQ(resident.device, device());
  EXPECT_EQ(resident.triangle_count, scene.triangles.size());

  ASSERT_TRUE(fog.render_resident(device(), resident, kFogProjection, kFogWidth, kFogHeight, medium,
                                  kFogSun, kFogGround, false, kEye))
      << fog.status();
  // Exact equality: both roads read the same records, so no rounding may come between them.
  EXPECT_EQ(read(fog), uploaded);
  EXPECT_EQ(fog.scene_output(), resident);  // its own upload

  // Another object over this one's scene: the same fog, but the scene is not its to describe.
  GpuVolumetricFog other;
  // The buffers still belong to fog, which has to keep them alive during this call.
  ASSERT_TRUE(other.render_resident(device(), resident, kFogProjection, kFogWidth, kFogHeight,
                                    medium, kFogSun, kFogGround, false, kEye))
      << other.status();
  EXPECT_EQ(read(other), uploaded);
  EXPECT_EQ(other.scene_output(), GpuVolumetricSceneOutput{});
  EXPECT_EQ(other.output().width, kFogWidth);
}

TEST_F(GpuFog, RefusedInputsFailTheCallWithTheirMessages) {
  const Scene scene = wall_scene();
  Scene unbuilt = scene;
  // Adding after the copied build leaves the scene out of step with its index.
  unbuilt.add({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
  GpuVolumetricFog& fog = shared_fog();
  // The defaults form an accepted call, so each case spoils one input and the message can be
  // traced to it. A null scene stands for the built one.
  struct Case {
    const char* name;
    uint32_t width = kFogWidth;
    VolumetricProjection projection = kFogProjection;
    VolumetricMedium medium = shaft_medium();
    const Scene* scene = nullptr;
    const char* message;
  };
  VolumetricMedium wide_phase = shaft_medium();
  wide_phase.anisotropy = 0.95;
  VolumetricMedium short_reach = shaft_medium();
  // Positive as a double but below the smallest f32, about 1.4e-45, so the conversion gives 0.
  short_reach.max_distance = 1e-50;
  const Case cases[] = {
      {.name = "16,385 wide", .width = 16'385, .message = "Invalid GPU fog inputs"},
      {.name = "no width", .width = 0, .message = "Invalid GPU fog inputs"},
      {.name = "anisotropy 0.95", .medium = wide_phase, .message = "Invalid GPU fog inputs"},
      {.name = "an unbuilt scene", .scene = &unbuilt, .message = "GPU fog scene must be built"},
      {.name = "a focal length past f32",
       .projection = {1e300, 40, 32, 24},
       .message = "GPU fog inputs exceed float range"},
      {.name = "a reach that is 0 as f32",
       .medium = short_reach,
       .message = "GPU fog inputs underflow float range"},
  };
  for (const Case& c : cases) {
    // Fills the outputs first; otherwise the checks for empty outputs would pass on what the
    // previous case left.
    ASSERT_TRUE(fog.render(device(), scene, kFogProjection, kFogWidth, kFogHeight, shaft_medium(),
                           kFogSun, kFogGround, false, kEye));
    EXPECT_FALSE(fog.render(device(), c.scene != nullptr ? *c.scene : scene, c.projection, c.width,
                            kFogHeight, c.medium, kFogSun, kFogGround, false, kEye))
        << c.name;
    EXPECT_EQ(fog.status(), c.message) << c.name;
    // The failed call leaves nothing valid behind.
    EXPECT_EQ(fog.output(), GpuVolumetricFogOutput{}) << c.name;
    EXPECT_EQ(fog.scene_output(), GpuVolumetricSceneOutput{}) << c.name;
  }
  // Failures are not kept: the next call renders.
  EXPECT_TRUE(fog.render(device(), scene, kFogProjection, kFogWidth, kFogHeight, shaft_medium(),
                         kFogSun, kFogGround, false, kEye));
}

TEST_F(GpuFog, ResidentScenesThatAliasOrContradictAreRefused) {
  GpuVolumetricFog& fog = shared_fog();
  ASSERT_TRUE(fog.render(device(), wall_scene(), kFogProjection, kFogWidth, kFogHeight,
                         shaft_medium(), kFogSun, kFogGround, false, kEye));
  const GpuVolumetricSceneOutput good = fog.scene_output();
  const GpuVolumetricFogOutput output = fog.output();
  struct Case {
    const char* name;
    GpuVolumetricSceneOutput scene;
  };
  // All cases start from the accepted scene, and the assignments below spoil one field each by
  // index, so the order of the two must stay in step.
  Case cases[] = {{"one buffer for both lists", good},
                  {"the pass's own output as a list", good},
                  {"nodes without triangles", good},
                  {"bytes short of the count", good},
                  {"not valid", good}};
  cases[0].scene.triangle_buffer = good.node_buffer;
  // The pass writes its fog to this buffer, so it cannot read its scene from it as well.
  cases[1].scene.node_buffer = output.buffer;
  cases[2].scene.triangle_count = 0;
  // One byte less than the 48 per node that the count calls for.
  cases[3].scene.node_bytes = good.node_count * 48 - 1;
  cases[4].scene.valid = false;
  for (const Case& c : cases) {
    // Each case against a fresh output, so that the scene's buffers are still alive.
    ASSERT_TRUE(fog.render(device(), wall_scene(), kFogProjection, kFogWidth, kFogHeight,
                           shaft_medium(), kFogSun, kFogGround, false, kEye));
    EXPECT_FALSE(fog.render_resident(device(), c.scene, kFogProjection, kFogWidth, kFogHeight,
                                     shaft_medium(), kFogSun, kFogGround, false, kEye))
        << c.name;
    EXPECT_EQ(fog.status(), "Invalid resident GPU fog scene") << c.name;
  }
}

TEST_F(GpuFog, ReadbackBeforeAnyRenderAndReleaseSayWhy) {
  // A fresh object, since the shared one may have rendered already and lost its first status.
  GpuVolumetricFog fog;
  EXPECT_EQ(fog.status(), "GPU fog not initialized");
  std::vector<FogValue> values;
  EXPECT_FALSE(fog.readback(values));
  EXPECT_EQ(fog.status(), "No GPU fog output");
  EXPECT_FALSE(fog.render(nullptr, wall_scene(), kFogProjection, kFogWidth, kFogHeight,
                          shaft_medium(), kFogSun, kFogGround, false, kEye));
  // Releasing is allowed on an object that never got a device.
  fog.release_device();
  EXPECT_EQ(fog.status(), "GPU fog released");
  EXPECT_EQ(fog.output(), GpuVolumetricFogOutput{});
}

TEST(GpuFogLimits, OneBindingHoldsTheOutputAndEachList) {
  using ::testing::StrEq;
  using ::testing::ThrowsMessage;
  EXPECT_NO_THROW(check_fog_output_size(16'384, 512));  // 8,388,608 pixels: 128 MiB
  // A pixel takes 16 bytes, so one more row makes 134,479,872 bytes, past the 134,217,728 of a
  // binding. The call sits in a lambda because the matcher has to invoke it itself.
  EXPECT_THAT([] { check_fog_output_size(16'384, 513); },
              ThrowsMessage<std::invalid_argument>(StrEq("Invalid GPU fog inputs")));
  // Tiny in bytes, so the limit on a single side is what refuses it.
  EXPECT_THAT([] { check_fog_output_size(16'385, 1); },
              ThrowsMessage<std::invalid_argument>(StrEq("Invalid GPU fog inputs")));
  EXPECT_NO_THROW(check_fog_scene_size(2'796'202, 2'796'202));  // 134,217,696 bytes each
  // One record more is 134,217,744 bytes, 16 past the binding. The two lists are tested in turn
  // because each has its own binding.
  EXPECT_THAT([] { check_fog_scene_size(2'796'203, 1); },
              ThrowsMessage<std::invalid_argument>(StrEq("Invalid GPU fog inputs")));
  EXPECT_THAT([] { check_fog_scene_size(1, 2'796'203); },
              ThrowsMessage<std::invalid_argument>(StrEq("Invalid GPU fog inputs")));
  // 2^24 + 1 is the first whole number an f32 cannot hold. This count breaks the binding limit
  // too, so the message shows that the float check comes first.
  EXPECT_THAT(
      [] { check_fog_scene_size(16'777'217, 1); },
      ThrowsMessage<std::invalid_argument>(StrEq("GPU fog node count exceeds exact float range")));

  // Made-up distinct addresses with no object behind them: the check may compare them but must not
  // use them.
  auto* const nodes = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{16});
  auto* const triangles = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{32});
  auto* const device = reinterpret_cast<SDL_GPUDevice*>(uintptr_t{48});
  const GpuVolumetricSceneOutput largest{device,    nodes,       triangles,   2'796'202,
                                         2'796'202, 134'217'696, 134'217'696, true};
  EXPECT_NO_THROW(check_resident_fog_scene(largest, device, nullptr));
  GpuVolumetricSceneOutput more_nodes = largest;
  more_nodes.node_count = 2'796'203;
  // Matches the raised count, 2,796,203 * 48, so the scene is consistent and fails on size alone.
  more_nodes.node_bytes = 134'217'744;
  GpuVolumetricSceneOutput more_bytes = largest;
  // One byte past 128 MiB while the count still fits: the byte size is limited in its own right.
  more_bytes.triangle_bytes = 134'217'729;
  GpuVolumetricSceneOutput other_device = largest;
  other_device.device = nullptr;
  for (const GpuVolumetricSceneOutput& scene : {more_nodes, more_bytes, other_device}) {
    EXPECT_THAT([&] { check_resident_fog_scene(scene, device, nullptr); },
                ThrowsMessage<std::invalid_argument>(StrEq("Invalid resident GPU fog scene")));
  }
}

}  // namespace
}  // namespace zorvane::render
