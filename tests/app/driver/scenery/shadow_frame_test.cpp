// The software road's shadow request: which frames gather casters, where the sun and the ground
// plane lie, and when a CPU mask is made.
#include "app/driver/scenery/shadow_frame.h"

#include "app/driver/scenery/scenery_stage.h"
#include "tests/app/driver/scenery/shadow_view_kit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorvane::app {
namespace {

using simulation::RendererMode;

TEST(CasterNeeds, SettingsAndGround) {
  std::array<int32_t, 256> with_water{};
  // A single palette entry with code 5 is enough to make the automatic ground, number 1, count as
  // water. Ground 6 is water without looking at the codes.
  with_water[40] = 5;
  const std::array<int32_t, 256> dry{};
  struct Case {
    const char* name;
    ShadowSettings settings;
    uint32_t ground;
    const std::array<int32_t, 256>* materials;
    bool ray_shadows, reflections, water, fog;
  };
  const ShadowSettings software{.renderer = RendererMode::kSoftware};
  ShadowSettings shadows = software;
  shadows.software_shadows = true;
  ShadowSettings gpu_shadows = shadows;
  gpu_shadows.renderer = RendererMode::kGpu;
  ShadowSettings mirror = software;
  mirror.reflective_surfaces = 2;
  ShadowSettings water = software;
  water.environment_ground = true;
  ShadowSettings sand_water = water;
  // A chosen material of 3 rules water out even though the ground passed in is still 6.
  sand_water.environment_material = 3;
  ShadowSettings fog{.renderer = RendererMode::kGpu, .volumetric_fog = 1};
  // Forcing alone asks for nothing: ray_tracing must be on as well, and then ray shadows are
  // wanted under either renderer. The software_shadows setting, by contrast, counts only under the
  // software renderer.
  ShadowSettings forced = software;
  forced.force_portable_shadows = true;
  ShadowSettings forced_rays = forced;
  forced_rays.ray_tracing = true;
  ShadowSettings forced_gpu_rays = forced_rays;
  forced_gpu_rays.renderer = RendererMode::kGpu;
  const Case cases[] = {
      {"nothing", software, 0, &dry, false, false, false, false},
      {"software shadows", shadows, 0, &dry, true, false, false, false},
      {"software shadows on the GPU renderer", gpu_shadows, 0, &dry, false, false, false, false},
      {"software reflections", mirror, 0, &dry, false, true, false, false},
      {"water ground", water, 6, &dry, false, false, true, false},
      {"automatic ground with water", water, 1, &with_water, false, false, true, false},
      {"automatic ground without water", water, 1, &dry, false, false, false, false},
      {"a material other than water", sand_water, 6, &dry, false, false, false, false},
      {"fog", fog, 0, &dry, false, false, false, true},
      {"forced portable shadows need RAY_TRACING", forced, 0, &dry, false, false, false, false},
      {"forced portable shadows", forced_rays, 0, &dry, true, false, false, false},
      {"forced portable shadows, GPU renderer", forced_gpu_rays, 0, &dry, true, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CasterNeeds needs = caster_needs(c.settings, c.ground, *c.materials);
    EXPECT_EQ(needs.ray_shadows, c.ray_shadows);
    EXPECT_EQ(needs.reflections, c.reflections);
    EXPECT_EQ(needs.water, c.water);
    EXPECT_EQ(needs.fog, c.fog);
    EXPECT_EQ(needs.casters(), c.ray_shadows || c.reflections || c.water || c.fog);
  }
}

using testing::level_ray_view;

TEST(ShadowRays, SunGroundAndRayImage) {
  // The level view holds 32767 in Q15, which is k = 32767/32768, just short of 1. The sun and the
  // ground point pass through the view and pick up k, while the plane's normal comes out as
  // exactly 1. Since y grows downward, an eye at -40 over ground at 0 puts the plane at +40k.
  const ShadowRays rays = shadow_rays(level_ray_view());
  const double k = 32767.0 / 32768;
  EXPECT_DOUBLE_EQ(rays.light.x, -k);
  EXPECT_DOUBLE_EQ(rays.light.y, -k);
  EXPECT_DOUBLE_EQ(rays.light.z, -k);
  EXPECT_DOUBLE_EQ(rays.plane.point.y, 40 * k);  // the ground lies 40 below the eye
  EXPECT_DOUBLE_EQ(rays.plane.normal.y, 1);
  // Scale 2 turns the 64 x 48 layer into 128 x 96 rays and the vanishing point (32, 24) into (64,
  // 48); the focal length is 256 * 2.
  EXPECT_EQ(rays.camera.width, 128u);
  EXPECT_EQ(rays.camera.height, 96u);
  EXPECT_DOUBLE_EQ(rays.camera.focal_x, 512);
  EXPECT_DOUBLE_EQ(rays.camera.center_x, 64);
  EXPECT_DOUBLE_EQ(rays.camera.center_y, 48);
}

// A square caster 10 units above the ground (40 below the eye), 400 to 600 ahead.
void add_caster(render::shadows::Scene& scene) {
  // Down is positive, so 30 is nearer the eye than the ground at 40. The two triangles share the
  // diagonal from (-100, 400) to (100, 600) and together cover the 200 x 200 square.
  const double y = 30;
  scene.add({.a = {-100, y, 400}, .b = {100, y, 400}, .c = {100, y, 600}});
  scene.add({.a = {-100, y, 400}, .b = {100, y, 600}, .c = {-100, y, 600}});
}

// Withholds one condition at a time: the needs, then casters in the scene, then the drop-shadow
// flag. The pass runs once all three are present, and the first two refusals leave the status
// empty.
TEST(ShadowFrame, MaskOnlyWithRayShadowsAndCasters) {
  const ShadowSettings settings{.renderer = RendererMode::kSoftware, .software_shadows = true};
  const CasterNeeds needs{.ray_shadows = true};
  ShadowFrame frame;

  frame.begin_frame(false);
  EXPECT_FALSE(frame.select_shadow_pass(settings, {}, true, level_ray_view(), nullptr))
      << "no casters needed";
  EXPECT_FALSE(frame.select_shadow_pass(settings, needs, true, level_ray_view(), nullptr))
      << "an empty scene";
  EXPECT_EQ(frame.status(), "");

  add_caster(frame.scene());
  EXPECT_FALSE(frame.select_shadow_pass(settings, needs, false, level_ray_view(), nullptr))
      << "no drop shadows";

  ASSERT_TRUE(frame.select_shadow_pass(settings, needs, true, level_ray_view(), nullptr));
  EXPECT_EQ(frame.status(), "CPU shadows (software renderer)");
  EXPECT_EQ(frame.mask().size(), size_t{128 * 96});
  EXPECT_TRUE(std::any_of(frame.mask().begin(), frame.mask().end(),
                          [](uint8_t texel) { return texel != 0; }));

  // Starting a frame drops both the triangles and the mask, so casters have to be added after
  // begin_frame and before the pass is selected.
  frame.begin_frame(false);
  EXPECT_TRUE(frame.scene().triangles.empty());
  EXPECT_FALSE(frame.has_mask());
}

// Fog reads the scene but needs no CPU mask, so the call returns false and still builds the scene.
// A false result therefore says nothing about whether the scene can be used.
TEST(ShadowFrame, ReceiversAloneBuildTheSceneWithoutAMask) {
  ShadowFrame frame;
  frame.begin_frame(false);
  add_caster(frame.scene());
  const CasterNeeds fog{.fog = true};
  EXPECT_FALSE(frame.select_shadow_pass({.renderer = RendererMode::kSoftware}, fog, false,
                                        level_ray_view(), nullptr));
  EXPECT_TRUE(frame.scene().built);
}

}  // namespace
}  // namespace zorvane::app

namespace zorvane::app {
namespace {

TEST(SoftwareReflectionSettings, StrengthQualityAndPlacement) {
  const render::shadows::ReceiverPlane ground{.point = {0, 40, 0}, .normal = {0, 1, 0}};
  struct Case {
    const char* name;
    SoftwareReflectionInputs in;
    uint32_t strength, quality;
  };
  // Strength is 20 for each step of reflective_surfaces, so 3 gives 60, and quality is the setting
  // itself. Water on a receiver plane changes neither, and the material stays 0.
  const Case cases[] = {
      {"mirror 1", {.reflective_surfaces = 1}, 20, 1},
      {"mirror 3", {.reflective_surfaces = 3}, 60, 3},
      {"water on a plane, mirror 1",
       {.reflective_surfaces = 1, .water = true, .receiver = ground},
       20,
       1},
      {"water on a plane, mirror 3",
       {.reflective_surfaces = 3, .water = true, .receiver = ground},
       60,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const render::SoftwareReflectionSettings s = software_reflection_settings(c.in);
    EXPECT_EQ(s.strength, c.strength);
    EXPECT_EQ(s.quality, c.quality);
    EXPECT_EQ(s.material, 0u);
  }
  const render::SoftwareReflectionSettings scaled =
      software_reflection_settings({.reflective_surfaces = 2,
                                    .surface_width = 1024,
                                    .surface_height = 768,
                                    .render_scale = 4,
                                    .viewport_y = 16,
                                    .vanish = {128, 112},
                                    .receiver = ground});
  // Layer measures are multiplied by the render scale of 4: the viewport's top at 16 becomes 64,
  // the vanishing point (128, 112) becomes (512, 448), and the focal length is 256 * 4. The 64
  // rows stay in offset_y and are not added to the camera's centre.
  EXPECT_EQ(scaled.offset_y, 64);
  EXPECT_DOUBLE_EQ(scaled.camera.focal_x, 1024);
  EXPECT_DOUBLE_EQ(scaled.camera.center_x, 512);
  EXPECT_DOUBLE_EQ(scaled.camera.center_y, 448);
  EXPECT_EQ(scaled.camera.width, 1024u);
  ASSERT_TRUE(scaled.receiver.has_value());
}

TEST(ShadowMaskGeometry, RayImageBelowTheSceneLayer) {
  const render::shadows::Camera camera{.width = 1024, .height = 768};
  // The layer begins at row 16, which is row 16 * 6 = 96 at scale 6. The ratio of the two scales
  // is kept unreduced as 4 / 6, and the width stays that of the ray image.
  const ShadowMaskGeometry at_six = shadow_mask_geometry(camera, 4, 6, 16);
  EXPECT_EQ(at_six.first_row, 96u);
  EXPECT_EQ(at_six.numerator, 4u);
  EXPECT_EQ(at_six.denominator, 6u);
  EXPECT_EQ(at_six.width, 1024u);
}

}  // namespace
}  // namespace zorvane::app

namespace zorvane::app {
namespace {

TEST(TerrainFeeds, SkippedSurfacesStayForCastersAndReflections) {
  struct Case {
    bool casters, skip, reflections;
    bool scene, surfaces;
  };
  // The scene is fed exactly when casters are wanted. Surfaces are left out only when they are
  // skipped and neither casters nor reflections use them, as in the third row.
  const Case cases[] = {
      {false, false, false, false, true}, {true, false, false, true, true},
      {false, true, false, false, false}, {true, true, false, true, true},
      {false, true, true, false, true},
  };
  for (const Case& c : cases) {
    const TerrainFeeds feeds = terrain_feeds(c.casters, c.skip, c.reflections);
    EXPECT_EQ(feeds.scene, c.scene) << c.casters << c.skip << c.reflections;
    EXPECT_EQ(feeds.surfaces, c.surfaces) << c.casters << c.skip << c.reflections;
  }
}

}  // namespace
}  // namespace zorvane::app
