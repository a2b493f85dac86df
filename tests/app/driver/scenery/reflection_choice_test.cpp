/*
 * Runs tables of reflection settings and ground numbers through the choice functions and compares
 * the results with written expectations. Settings lead to a material, a quality, a strength and a
 * water-material flag, while a ground number and a 256-entry table lead to the presence and kind
 * of water. The tests share no state, and the table rows are traced by name or ground so that a
 * failure points at its row.
 */
#include "app/driver/scenery/reflection_choice.h"

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

using simulation::RendererMode;

struct ReflectionRow {
  const char* name;
  ReflectionSettings settings;
  // Only reflection_quality receives this: water without rays still expects quality 1, where the
  // dry row without rays expects 0.
  bool water = false;
  uint32_t material = 0;
  uint8_t quality = 0;
  // Rows with plain effects expect 20 per reflective surface step, so 2 gives 40; the water
  // effects 28 at 2 and 30 at 3 expect 65 and 100 under GPU rays.
  uint32_t strength = 0;
  bool water_material = false;
};

TEST(ReflectionChoice, MaterialQualityAndStrength) {
  const ReflectionRow rows[] = {
      {.name = "software, surfaces 2",
       .settings = {.renderer = RendererMode::kSoftware, .reflective_surfaces = 2, .effect = 28},
       .quality = 2,
       .strength = 40},
      {.name = "GPU rays, water effect 28",
       .settings = {.ray_tracing = true, .reflective_surfaces = 2, .effect = 28},
       .material = 28,
       .quality = 2,
       .strength = 65,
       .water_material = true},
      {.name = "GPU rays, effect 5",
       .settings = {.ray_tracing = true, .reflective_surfaces = 2, .effect = 5},
       .material = 5,
       .quality = 2,
       .strength = 40},
      {.name = "GPU rays, effect 30 at 3",
       .settings = {.ray_tracing = true, .reflective_surfaces = 3, .effect = 30},
       .material = 30,
       .quality = 3,
       .strength = 100,
       .water_material = true},
      {.name = "GPU without rays", .settings = {.reflective_surfaces = 3, .effect = 28}},
      {.name = "GPU rays, surfaces off", .settings = {.ray_tracing = true, .effect = 28}},
      {.name = "water, surfaces 1",
       .settings = {.ray_tracing = true, .reflective_surfaces = 1, .effect = 5},
       .water = true,
       .material = 5,
       .quality = 1,
       .strength = 20},
      {.name = "water, surfaces 3, no rays",
       .settings = {.reflective_surfaces = 3},
       .water = true,
       .quality = 1},
  };
  for (const ReflectionRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(reflection_material(row.settings), row.material);
    EXPECT_EQ(reflection_quality(row.settings, row.water), row.quality);
    const ReflectionStrength strength = reflection_strength(row.settings);
    EXPECT_EQ(strength.strength, row.strength);
    EXPECT_EQ(strength.water_material, row.water_material);
  }
}

TEST(ReflectionChoice, WaterPresenceAndKind) {
  std::array<int32_t, 256> dry{};
  std::array<int32_t, 256> wet{};
  // One entry of 5 is enough to turn ground 1 wet; the other grounds listed answer alike for both
  // arrays.
  wet[40] = 5;
  const struct {
    uint32_t ground;
    bool present_dry;
    bool present_wet;
    // Dry grounds also give 0, the kind of ground 6, so the kind means something only together
    // with water_present.
    uint32_t kind;
  } rows[] = {{0, false, false, 0}, {1, false, true, 0}, {2, false, false, 0}, {6, true, true, 0},
              {7, true, true, 1},   {8, true, true, 2},  {9, false, false, 0}, {10, true, true, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ground);
    EXPECT_EQ(water_present(row.ground, dry), row.present_dry);
    EXPECT_EQ(water_present(row.ground, wet), row.present_wet);
    EXPECT_EQ(water_kind(row.ground), row.kind);
  }
}

// A scale of 2 passes unchanged and 6 is held at 4, unless the second argument is true, which lets
// 6 through.
TEST(ReflectionChoice, RayScaleCapsAtFour) {
  EXPECT_EQ(ray_image_scale(2, false), 2u);
  EXPECT_EQ(ray_image_scale(6, false), 4u);
  EXPECT_EQ(ray_image_scale(6, true), 6u);
}

}  // namespace
}  // namespace zorvane::app
