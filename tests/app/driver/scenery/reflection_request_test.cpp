// The GPU road's reflections: the water description the window reads, the request the window
// traces (or, on this platform, declines), and the strength, water-material and ray-water flags
// the presentation gets from it.
#include "app/driver/scenery/reflection_request.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "diagnostics/trace.h"
#include "tests/app/driver/scenery/fake_ray_window.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

using simulation::RendererMode;
using testing::FakeRayWindow;

// Rows that use this expect strength 65 from the request and reflectivity 2/3 from the water
// description, so changing a field here shifts expectations in several tests.
const ReflectionSettings kGpuRays{.ray_tracing = true, .reflective_surfaces = 2, .effect = 28};

// The single 5 is what makes the automatic ground 1 count as water. Grounds 6, 7, 8 and 10 are
// water even with the all-zero table.
std::array<int32_t, 256> reflection_materials(bool water) {
  std::array<int32_t, 256> materials{};
  if (water) materials[9] = 5;
  return materials;
}

// A description needs both a receiver plane and a ground that is water. Renderer and ray settings
// do not decide whether it exists, only how strongly it reflects and whether it mirrors.
TEST(RayWater, OnlyWaterWithAReceiverPlaneIsDescribed) {
  const std::array<int32_t, 256> dry = reflection_materials(false);
  const std::array<int32_t, 256> wet = reflection_materials(true);
  struct Case {
    const char* name;
    uint32_t ground;
    const std::array<int32_t, 256>* materials;
    bool receiver;
    ReflectionSettings settings = kGpuRays;
    // Kind 0 is a valid result for ground 6, so an empty optional is needed to tell "no water"
    // from it.
    std::optional<uint32_t> kind;  // none: no description
    // This is reflective_surfaces out of 3 for GPU rays and for the software renderer: 2 gives 2/3
    // and 3 gives 1. Without rays on the GPU renderer it is 0, even at 3.
    float reflectivity = 0;
    // True is expected only with GPU rays and effect 28; the software row has the same effect and
    // full reflectivity but still expects false.
    bool mirrors = false;
  };
  const Case cases[] = {
      {"water ground", 6, &dry, true, kGpuRays, 0, 2.0F / 3, true},
      {"metal ground", 7, &dry, true, kGpuRays, 1, 2.0F / 3, true},
      {"gold ground", 8, &dry, true, kGpuRays, 2, 2.0F / 3, true},
      {"lava ground", 10, &dry, true, kGpuRays, 3, 2.0F / 3, true},
      {"automatic ground with water", 1, &wet, true, kGpuRays, 0, 2.0F / 3, true},
      {"automatic ground without water", 1, &dry, true, kGpuRays, std::nullopt},
      {"no receiver plane", 6, &dry, false, kGpuRays, std::nullopt},
      {"a dry ground", 2, &wet, true, kGpuRays, std::nullopt},
      {"no rays on the GPU renderer",
       6,
       &dry,
       true,
       {.reflective_surfaces = 3, .effect = 28},
       0,
       0.0F,
       false},
      {"software renderer",
       6,
       &dry,
       true,
       {.renderer = RendererMode::kSoftware, .reflective_surfaces = 3, .effect = 28},
       0,
       1.0F,
       false},
      {"another material",
       6,
       &dry,
       true,
       {.ray_tracing = true, .reflective_surfaces = 1, .effect = 5},
       0,
       1.0F / 3,
       false},
  };
  // Nine different values make any swapped or transposed element show up in the transform check
  // below.
  const simulation::MatrixQ15 view{1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<render::shadows::RayWater> water = ray_water({.settings = c.settings,
                                                                      .ground = c.ground,
                                                                      .materials = c.materials,
                                                                      .receiver = c.receiver,
                                                                      .time = 2.5F,
                                                                      .eye = {10, -20, 30},
                                                                      .view = view,
                                                                      .brightness = 12,
                                                                      .caustics = 2});
    // Once both sides agree on presence, *c.kind below can be read for every row that gets past
    // the next line.
    ASSERT_EQ(water.has_value(), c.kind.has_value());
    if (!water) continue;
    EXPECT_EQ(water->kind, *c.kind);
    EXPECT_FLOAT_EQ(water->reflectivity, c.reflectivity);
    EXPECT_EQ(water->mirrors, c.mirrors);
    EXPECT_FLOAT_EQ(water->time, 2.5F);
    // Brightness is scaled by 15, so 12 becomes 0.8.
    EXPECT_FLOAT_EQ(water->intensity, 12.0F / 15);
    EXPECT_EQ(water->caustics, 2u);
    // Column by column: m0, m3, m6, m1, m4, m7, m2, m5, m8.
    const std::array<int, 9> order{1, 4, 7, 2, 5, 8, 3, 6, 9};
    // Q15 entries become floats through division by 32768. Element 1 must be m3, 4 / 32768; a
    // plain row-by-row copy would put 2 / 32768 there.
    for (size_t k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(water->transform[k], order[k] / 32768.0F);
    EXPECT_EQ(water->translation, (std::array<float, 3>{10, -20, 30}));
    EXPECT_FLOAT_EQ(water->source_colour[0], 0);
    EXPECT_FALSE(water->layers);
  }
}

// A declined request returns false and must leave nothing of the previous frame behind, or the
// presentation would blend with a stale strength and owner.
TEST(ReflectionRequest, NoBackEndKeepsTheFrameWithoutReflections) {
  FakeRayWindow window;  // declines, as every window here does
  const std::vector<render::Rgba8> palette(256);
  const render::shadows::RayWater water{};
  // Last frame's record is cleared first.
  GpuReflectionOutput output{.owner = 7, .strength = 65, .ray_water = true, .first_row = 32};
  EXPECT_FALSE(submit_reflection_request(
      window, {.settings = kGpuRays, .palette = palette, .water = &water, .render_scale = 2},
      output));
  // The whole record is compared with a default one, so the old owner 7, strength 65, water flag
  // and first row 32 must all be gone.
  EXPECT_EQ(output, GpuReflectionOutput{});
  // The fake window logs the request even though it declines it, which shows that it was asked
  // exactly once.
  ASSERT_EQ(window.reflections.size(), 1u);
  EXPECT_EQ(window.reflections[0].slot, 2u);
  EXPECT_EQ(window.reflections[0].palette, 256u);
}

// When the window traces the request, the output record carries the strength and flags. The
// material and quality are checked separately, on the request that the window received.
TEST(ReflectionRequest, StrengthWaterMaterialAndRayWater) {
  struct Case {
    const char* name;
    ReflectionSettings settings;
    bool water;
    render::Effect material;
    uint8_t quality;
    // Fields left out expect their defaults, so the row without rays wants no strength yet still
    // has an owner and ray_water. The first row is the viewport's top in scaled pixels: 16 * 2 =
    // 32.
    GpuReflectionOutput outcome;
  };
  // The first two rows differ only in the water pointer: ray_water follows it, while
  // water_material comes from the style and stays true.
  const Case cases[] = {
      {"water style 28 at 2, over water",
       kGpuRays,
       true,
       render::Effect(28),
       2,
       {.owner = 202, .strength = 65, .water_material = true, .ray_water = true, .first_row = 32}},
      {"water style 28 at 2, no water",
       kGpuRays,
       false,
       render::Effect(28),
       2,
       {.owner = 202, .strength = 65, .water_material = true, .ray_water = false, .first_row = 32}},
      {"style 5 at 2",
       {.ray_tracing = true, .reflective_surfaces = 2, .effect = 5},
       false,
       render::Effect(5),
       2,
       {.owner = 202, .strength = 40, .first_row = 32}},
      {"water at 1",
       {.ray_tracing = true, .reflective_surfaces = 1, .effect = 5},
       true,
       render::Effect(5),
       1,
       {.owner = 202, .strength = 20, .ray_water = true, .first_row = 32}},
      {"no rays",
       {.reflective_surfaces = 3, .effect = 28},
       true,
       render::Effect::kOff,
       1,
       {.owner = 202, .ray_water = true, .first_row = 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window for each row keeps the count of logged requests at one.
    FakeRayWindow window;
    // Without this the fake declines, as in the test above, and the ASSERT_TRUE below would fail.
    window.reflections_traced = true;
    const std::vector<render::Rgba8> palette(256);
    const render::shadows::RayWater water{};
    GpuReflectionOutput output;
    ASSERT_TRUE(submit_reflection_request(window,
                                          {.settings = c.settings,
                                           .palette = palette,
                                           .water = c.water ? &water : nullptr,
                                           .render_scale = 2,
                                           .viewport_y = 16},
                                          output));
    EXPECT_EQ(output, c.outcome);
    ASSERT_EQ(window.reflections.size(), 1u);
    EXPECT_EQ(window.reflections[0].material, c.material);
    EXPECT_EQ(window.reflections[0].quality, c.quality);
    EXPECT_EQ(window.reflections[0].water, c.water);
  }
}

// Two frames are submitted per window, and only the one marked last may write the trace line.
TEST(ReflectionRequest, TheLastFrameTellsWhatThePresentationGot) {
  const testing::ForcedTrace trace(kTraceGpu);
  const std::vector<render::Rgba8> palette(256);
  const render::shadows::RayWater water{};
  const render::GpuBackgroundDraw background{};
  for (const bool traced : {false, true}) {
    SCOPED_TRACE(traced);
    FakeRayWindow window;
    window.reflections_traced = traced;
    // The capture starts before both frames, so a line written by the earlier one would make the
    // comparison below fail.
    diagnostics::ScopedCapture capture;
    for (const bool last : {false, true}) {
      GpuReflectionOutput output;
      submit_reflection_request(window,
                                {.settings = kGpuRays,
                                 .palette = palette,
                                 .background = &background,
                                 .water = &water,
                                 .last_frame = last},
                                output);
    }
    // Water is passed in both cases, but a declined request reports intensity 0 and ray-water 0,
    // because the line tells what was obtained and not what was asked for. The background is named
    // authored either way, since one was supplied.
    const std::string expected =
        traced ? "reflection-scene: GPU resident, intensity=65, background=authored BG2, "
                 "colour-warp=0, ray-water=1"
               : "reflection-scene: GPU resident, intensity=0, background=authored BG2, "
                 "colour-warp=0, ray-water=0";
    EXPECT_EQ(capture.lines(), std::vector<std::string>{expected});
  }
}

TEST(ReflectionRequest, TheLastFramesLine) {
  // The line has no field for the owner or for water_material, so neither value shows in the
  // expected text.
  const GpuReflectionOutput over_water{
      .owner = std::nullopt, .strength = 65, .water_material = true, .ray_water = true};
  EXPECT_EQ(gpu_reflection_scene_line(over_water, true, false),
            "reflection-scene: GPU resident, intensity=65, background=authored BG2, "
            "colour-warp=0, ray-water=1");
  // Both switches are flipped against the call above: false for the second argument names the
  // fallback background, and true for the third gives colour-warp=1.
  EXPECT_EQ(gpu_reflection_scene_line({.owner = std::nullopt, .strength = 40}, false, true),
            "reflection-scene: GPU resident, intensity=40, background=fallback, colour-warp=1, "
            "ray-water=0");
}

}  // namespace
}  // namespace zorvane::app
