/*
 * Tests how environment effects become GPU settings: whether water needs the traced pass, whether
 * the mirror detail is on, and when a backdrop picture is copied again. The first is a pure
 * decision over the request, the second overwrites a settings object that may hold older values,
 * and the third keeps a copy between calls and uses the picture's seal to decide if it still
 * stands.
 */
#include "render/scene/gpu_environment_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "render/shadows/scene.h"

namespace zorvane::render {
namespace {

TEST(GpuEnvironmentSettings, OnlyWaterTheRequestCanColourNeedsTheTracedPass) {
  const shadows::Scene scene;
  struct Case {
    const char* name;
    std::function<void(EnvironmentEffects&)> change;
    bool traced;
  };
  const Case cases[] = {
      {"water kind without a ray scene", [](EnvironmentEffects& e) { e.scene = nullptr; }, false},
      {"water kind over surface classes", [](EnvironmentEffects&) {}, true},
      {"water kind over the sky and unclassified entries only",
       [](EnvironmentEffects& e) {
         e.regions.fill(6);
         e.regions[3] = 0;
         e.regions[4] = 7;
       },
       false},
      {"water switched off", [](EnvironmentEffects& e) { e.water_disabled = true; }, false},
      {"classes choose, one of them water", [](EnvironmentEffects& e) { e.kind = 1; }, true},
      {"classes choose, none of them water",
       [](EnvironmentEffects& e) {
         e.kind = 1;
         e.regions.fill(2);
       },
       false},
      {"lava over the water class", [](EnvironmentEffects& e) { e.kind = 10; }, false},
      {"a ground kind over the water class", [](EnvironmentEffects& e) { e.kind = 3; }, false},
  };
  // Every case starts from a request that does need the pass: kind 6, a scene, and class 5 in
  // entry 17. The change runs last, so it can take away any one of these.
  for (const Case& c : cases) {
    EnvironmentEffects e;
    e.kind = 6;
    e.scene = &scene;
    e.regions[17] = 5;
    c.change(e);
    EXPECT_EQ(environment_needs_traced_water(e), c.traced) << c.name;
  }
}

TEST(GpuEnvironmentSettings, TheMirrorFollowsTheReflectionsUnlessWaterIsOff) {
  // Both objects are reused through all three steps, so the fill must also write false; one that
  // only ever set the flag would fail the last check.
  EnvironmentEffects e;
  GpuEffectSettings s;
  fill_environment_settings(e, s);
  EXPECT_FALSE(s.environment_detail);
  e.water_reflections = true;
  fill_environment_settings(e, s);
  EXPECT_TRUE(s.environment_detail);
  e.water_disabled = true;
  fill_environment_settings(e, s);
  EXPECT_FALSE(s.environment_detail);
}

TEST(EnhancedBackdropUpload, ASealedPictureIsCopiedOnceAndAnUnsealedOneEveryTime) {
  EnhancedBackdropUpload upload;
  EXPECT_EQ(upload.picture(nullptr), nullptr);
  // One pixel where 2 x 1 needs two. It gives null, just as a null picture does.
  BackdropImage picture{.width = 2, .height = 1, .pixels = {1}};
  EXPECT_EQ(upload.picture(&picture), nullptr) << "a picture short of its pixels";

  picture.pixels = {0xFF0000FFu, 0xFF00FF00u};
  picture.seal = 41;
  const EnhancedBackdropImage* sealed = upload.picture(&picture);
  ASSERT_NE(sealed, nullptr);
  EXPECT_EQ(sealed->identity, 41U);
  EXPECT_EQ(sealed->pixels, picture.pixels);
  // The same seal: the copy stands (a sealed picture does not change).
  picture.pixels[0] = 7;
  EXPECT_EQ(upload.picture(&picture)->pixels[0], 0xFF0000FFu);
  // Another picture is copied.
  BackdropImage other{.width = 1, .height = 2, .pixels = {3, 4}, .seal = 42};
  const EnhancedBackdropImage* next = upload.picture(&other);
  EXPECT_EQ(next->identity, 42U);
  EXPECT_EQ(next->width, 1U);
  EXPECT_EQ(next->pixels, other.pixels);

  // Unsealed: copied at every call and compared by its pixels.
  other.seal = 0;
  other.pixels[1] = 9;
  // Seal 0 is passed on as identity 0, so the identity cannot tell two unsealed pictures apart and
  // their pixels have to.
  EXPECT_EQ(upload.picture(&other)->identity, 0U);
  EXPECT_EQ(upload.picture(&other)->pixels[1], 9U);
  other.pixels[1] = 10;
  EXPECT_EQ(upload.picture(&other)->pixels[1], 10U);
}

}  // namespace
}  // namespace zorvane::render
