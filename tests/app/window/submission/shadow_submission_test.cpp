// The window's shadow submissions on the software device: the portable mask it leaves resident is
// the CPU mask, the motion ground shadow follows the receiver plane and live motion blur, and the
// hardware roads (unavailable here) decline as the driver expects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ray_submission_fixture.h"
#include "render/raylight/shadow_mask.h"
#include "tests/render/raylight/ray_scenes.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::app {
namespace {

using render::shadows::Camera;
using render::shadows::ReceiverPlane;
using render::shadows::Scene;
using render::shadows::Vec3;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const ReceiverPlane kSubmittedGround{{0, 40, 0}, {0, -1, 0}};
const Vec3 kSubmittedLight{0.35, -1, 0.25};

// Scattered casters over the ground, built once.
const Scene& submitted_casters() {
  static const Scene scene = [] {
    Scene built;
    render::shadows::testing::add_random_casters(built, 1500, 29);
    built.build();
    return built;
  }();
  return scene;
}

std::vector<uint8_t> submitted_cpu_mask(const Scene& scene, const Camera& camera) {
  std::vector<uint8_t> mask;
  render::shadows::render_mask(scene, camera, kSubmittedLight, kSubmittedGround, mask, nullptr,
                               true, false, std::nullopt);
  return mask;
}

class ShadowSubmissionTest : public RaySubmissionTest {
 protected:
  RaySubmissions rays;
};

TEST_F(ShadowSubmissionTest, ThePortableMaskIsTheCpuMaskButForRareEdgePixels) {
  // Both roads shade a sample when its ray meets a caster; a ray grazing a triangle's edge may
  // be seen on the other side of it by f32 than by f64, which moves that pixel by one sample.
  const Scene& scene = submitted_casters();
  const Camera camera{160, 120, 140, 80, 40, 0, 2, 2};
  ASSERT_TRUE(rays.submit_shadows(context(false), scene, camera, kSubmittedLight, kSubmittedGround,
                                  false, false))
      << rays.shadows(std::nullopt).portable().status();
  render::shadows::PortableShadows& portable = rays.shadows(std::nullopt).portable();
  EXPECT_EQ(portable.output().device, device());
  std::vector<uint8_t> gpu;
  ASSERT_TRUE(portable.readback(gpu)) << portable.status();
  const std::vector<uint8_t> cpu = submitted_cpu_mask(scene, camera);
  ASSERT_EQ(gpu.size(), cpu.size());
  // Eight samples a pixel: one sample is a step of 20.
  const render::shadows::testing::MaskDifference difference =
      render::shadows::testing::compare_masks(gpu, cpu, camera.width);
  EXPECT_LE(difference.differing, gpu.size() / 1000)
      << difference.differing << " pixels differ; " << difference.first;
  EXPECT_LE(difference.worst, 20) << difference.first;
  EXPECT_GT(std::count_if(cpu.begin(), cpu.end(), [](uint8_t v) { return v != 0; }), 1000)
      << "the casters shade a good share of the frame";
  // Portable shadows use no hardware, so no resident casters either.
  EXPECT_FALSE(rays.shadow_gpu_geometry());
}

TEST_F(ShadowSubmissionTest, ARoofMaskIsExactlyTheCpuMaskInAnEye) {
  Scene roof;
  render::shadows::testing::add_roof(roof, 5, 0, 100, 20, 50);
  roof.build();
  const Camera camera{8, 8, 4, 4, 4, 0, 0, 0};
  const ReceiverPlane ground{{0, 10, 0}, {0, -1, 0}};
  const Vec3 overhead{0, -1, 0};
  ASSERT_TRUE(
      rays.submit_stereo_shadows(1, context(true), roof, camera, overhead, ground, false, false));
  std::vector<uint8_t> gpu;
  ASSERT_TRUE(rays.shadows(1).portable().readback(gpu));
  std::vector<uint8_t> cpu;
  render::shadows::render_mask(roof, camera, overhead, ground, cpu, nullptr, true, false,
                               std::nullopt);
  EXPECT_EQ(gpu, cpu);
  EXPECT_EQ(std::count(gpu.begin(), gpu.end(), 160), 4);
  // The other eye and the mono view drew nothing.
  EXPECT_EQ(rays.shadows(0).portable().output(), render::ResidentShadowMask{});
  EXPECT_EQ(rays.shadows(std::nullopt).portable().output(), render::ResidentShadowMask{});
}

TEST_F(ShadowSubmissionTest, TheMotionGroundShadowFollowsThePlaneAndLiveMotionBlur) {
  const Scene& scene = submitted_casters();
  const Camera camera{64, 48, 56, 32, 16, 0, 1, 1};
  RaySubmissionContext live = context(false);
  live.motion_blur_live = true;
  ShadowSubmission& mono = rays.shadows(std::nullopt);

  // Without a receiver plane there is no ground to shade: ready, and no motion pass runs.
  EXPECT_TRUE(
      rays.submit_shadows(live, scene, camera, kSubmittedLight, std::nullopt, false, false));
  EXPECT_TRUE(mono.motion_ready());
  EXPECT_EQ(mono.motion_output(), render::ResidentShadowMask{});
  EXPECT_THAT(capture.lines(), IsEmpty());

  // With a plane and live blur the ground alone is drawn for the underlay.
  EXPECT_TRUE(
      rays.submit_shadows(live, scene, camera, kSubmittedLight, kSubmittedGround, false, false));
  EXPECT_TRUE(mono.motion_ready());
  EXPECT_EQ(mono.motion_output().device, device());
  EXPECT_EQ(mono.motion_output().width, 64u);
  EXPECT_NE(mono.motion_output().buffer, mono.portable().output().buffer);

  // An eye's motion pass says which eye; hardware asked for on a device without it declines.
  RaySubmissionContext stereo = context(true);
  stereo.motion_blur_live = true;
  EXPECT_FALSE(rays.submit_stereo_shadows(0, stereo, scene, camera, kSubmittedLight,
                                          kSubmittedGround, true, false));
  EXPECT_FALSE(rays.shadows(0).motion_ready());

  // A plane without live blur: no motion version, so not ready; nor after a stereo submission.
  EXPECT_TRUE(rays.submit_shadows(context(false), scene, camera, kSubmittedLight, kSubmittedGround,
                                  false, false));
  EXPECT_FALSE(mono.motion_ready());
  EXPECT_EQ(mono.motion_output(), render::ResidentShadowMask{});
  EXPECT_TRUE(
      rays.submit_shadows(stereo, scene, camera, kSubmittedLight, kSubmittedGround, false, false));
  EXPECT_FALSE(mono.motion_ready());
  EXPECT_THAT(capture.lines(),
              ElementsAre("motion-ground-shadow: ready=1 hardware=0 resident_geometry=0",
                          "motion-ground-shadow: ready=0 hardware=1 resident_geometry=0 eye=0"));
}

TEST_F(ShadowSubmissionTest, ResidentHardwareCastersAfterAStereoSubmissionDecline) {
  const Scene& scene = submitted_casters();
  const Camera camera{32, 24, 28, 16, 8, 0, 0, 0};
  EXPECT_FALSE(rays.submit_shadows(context(true), scene, camera, kSubmittedLight, kSubmittedGround,
                                   true, true));
  EXPECT_THAT(capture.lines(), ElementsAre("ray-scene declined: complete=1 vertices=3 "
                                           "status=Native SDL DXR unavailable"));
  EXPECT_FALSE(rays.shadow_gpu_geometry());

  // Quiet without the switch.
  kTraceGpuRays.force(false);
  EXPECT_FALSE(rays.submit_shadows(context(true), scene, camera, kSubmittedLight, kSubmittedGround,
                                   true, true));
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(ShadowSubmissionTest, HardwareRoadsRefuseOrDeclineWithoutThrowing) {
  const Scene& scene = submitted_casters();
  const Camera camera{32, 24, 28, 16, 8, 0, 0, 0};
  RaySubmissionContext no_gpu_renderer = context(false);
  no_gpu_renderer.gpu_renderer = false;
  RaySubmissionContext not_native = context(false);
  not_native.native_gpu = false;
  RaySubmissionContext unusable = context(false);
  unusable.scenes.main.complete = false;
  struct Case {
    const char* name;
    RaySubmissionContext context;
    bool hardware;
    bool resident;
    std::optional<uint32_t> eye;
    bool declined_line;
  };
  const Case cases[] = {
      {"hardware needs the GPU renderer", no_gpu_renderer, true, false, std::nullopt, false},
      {"portable needs the native road", not_native, false, false, std::nullopt, false},
      {"hardware without resident casters", context(false), true, false, std::nullopt, false},
      {"mono geometry not complete", unusable, true, true, std::nullopt, true},
      {"an eye after a mono submission", context(false), true, true, 0u, false},
      {"an eye without a valid stereo frame",
       [&] {
         RaySubmissionContext c = context(true);
         c.scenes.stereo_frame_valid = false;
         return c;
       }(),
       true, true, 1u, false},
      {"an eye's resident casters", context(true), true, true, 1u, true},
  };
  for (const Case& c : cases) {
    zorvane::diagnostics::ScopedCapture lines;
    const bool drawn =
        c.eye ? rays.submit_stereo_shadows(*c.eye, c.context, scene, camera, kSubmittedLight,
                                           kSubmittedGround, c.hardware, c.resident)
              : rays.submit_shadows(c.context, scene, camera, kSubmittedLight, kSubmittedGround,
                                    c.hardware, c.resident);
    EXPECT_FALSE(drawn) << c.name;
    EXPECT_EQ(lines.lines().size(), c.declined_line ? 1u : 0u) << c.name;
  }
  EXPECT_FALSE(rays.submit_stereo_shadows(2, context(true), scene, camera, kSubmittedLight,
                                          kSubmittedGround, false, false));
  EXPECT_FALSE(rays.stereo_shadow_gpu_geometry(0));
  EXPECT_FALSE(rays.stereo_shadow_gpu_geometry(1));
  EXPECT_THAT([&] { static_cast<void>(rays.stereo_shadow_gpu_geometry(2)); },
              ::testing::ThrowsMessage<std::out_of_range>(::testing::StrEq("array::at")));
}

TEST_F(ShadowSubmissionTest, DisabledGpuEffectsRefuseHardware) {
  zorvane::testing::ScopedEnvironment environment;
  environment.set("ZORVANE_DISABLE_GPU_EFFECTS", "1");
  const Camera camera{32, 24, 28, 16, 8, 0, 0, 0};
  EXPECT_FALSE(rays.submit_shadows(context(true), submitted_casters(), camera, kSubmittedLight,
                                   kSubmittedGround, true, true));
  EXPECT_THAT(capture.lines(), IsEmpty());
}

TEST_F(ShadowSubmissionTest, ReleasingForgetsTheFrame) {
  const Camera camera{32, 24, 28, 16, 8, 0, 0, 0};
  ASSERT_TRUE(rays.submit_shadows(context(false), submitted_casters(), camera, kSubmittedLight,
                                  std::nullopt, false, false));
  EXPECT_TRUE(rays.shadows(std::nullopt).motion_ready());
  rays.release_device();
  EXPECT_FALSE(rays.shadows(std::nullopt).motion_ready());
  EXPECT_EQ(rays.shadows(std::nullopt).portable().status(), "Portable shadows released");
  // The next frame makes what it needs again.
  EXPECT_TRUE(rays.submit_shadows(context(false), submitted_casters(), camera, kSubmittedLight,
                                  kSubmittedGround, false, false));
}

// The casters a scene submission leaves for the hardware passes: the main scene's vertices, or
// the fewer of the two eye scenes' while the stereo frame is valid; an incomplete batch counts
// as none.
TEST(ResidentCasterCount, FollowsTheLastSubmission) {
  // Vertices, negative for a batch not written whole.
  const auto geometry = [](int vertices) {
    render::GpuRayGeometryOutput out;
    out.vertex_count = static_cast<uint32_t>(std::abs(vertices));
    out.complete = vertices > 0;
    return out;
  };
  const auto scenes = [&](bool stereo, bool valid, int main, int left, int right) {
    SubmittedRayScenes out;
    out.stereo = stereo;
    out.stereo_frame_valid = valid;
    out.main = geometry(main);
    out.eyes = {geometry(left), geometry(right)};
    return out;
  };
  struct Row {
    const char* name;
    SubmittedRayScenes scenes;
    uint64_t count;
  };
  const Row rows[] = {
      {"nothing submitted", {}, 0},
      {"a mono scene", scenes(false, false, 96, 0, 0), 96},
      {"an incomplete mono scene", scenes(false, false, -96, 0, 0), 0},
      {"a stereo frame: the fewer eye", scenes(true, true, 300, 90, 84), 84},
      {"an invalid stereo frame", scenes(true, false, 300, 90, 84), 0},
      {"an incomplete eye", scenes(true, true, 300, -90, 84), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(resident_caster_count(row.scenes), row.count);
  }
}

// The software presentation finds a resident mask by the owner the driver names: the view's
// portable pass answers to it, in the presentation's order, and reads its mask back.
TEST_F(ShadowSubmissionTest, TheOwnersMaskIsFoundAmongTheShadowSources) {
  const Camera camera{32, 24, 28, 16, 8, 0, 0, 0};
  const std::span<const GpuShadowSource> sources = rays.shadow_sources();
  ASSERT_EQ(sources.size(), 6u);
  for (const GpuShadowSource& source : sources) EXPECT_FALSE(source.identity());
  EXPECT_FALSE(rays.shadow_owner(std::nullopt));

  ASSERT_TRUE(rays.submit_stereo_shadows(1, context(false), submitted_casters(), camera,
                                         kSubmittedLight, kSubmittedGround, false, false));
  const std::optional<uint64_t> owner = rays.shadow_owner(1);
  ASSERT_TRUE(owner);
  EXPECT_FALSE(rays.shadow_owner(0));
  std::vector<size_t> answering;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].identity() == owner) answering.push_back(i);
  }
  EXPECT_THAT(answering, ElementsAre(3u)) << "mono, Direct3D, left eye, right eye, ...";
  std::vector<uint8_t> mask;
  ASSERT_TRUE(sources[3].readback(mask));
  EXPECT_EQ(mask, submitted_cpu_mask(submitted_casters(), camera));
  EXPECT_THAT(sources[3].status(), ::testing::StartsWith("GPU compute shadows: "));
  // The native road finds the same mask in place, by the same list; another owner finds none.
  const std::optional<render::ResidentShadowMask> resident = rays.owner_shadow_mask(*owner);
  ASSERT_TRUE(resident);
  EXPECT_EQ(resident->buffer, rays.shadows(1).portable().output().buffer);
  EXPECT_FALSE(rays.owner_shadow_mask(*owner + 1));
}

}  // namespace
}  // namespace zorvane::app
