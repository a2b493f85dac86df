// The compositor's pixel pass (and its edge pass where margins are asked for) on the software
// device against the CPU reference, on 16 x 16 cases. Words, surfaces, depth, motion and the
// picture are exact; with MSAA colour inputs the picture is a float blend and may differ by 1
// per channel.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/render/gpu/scene/composite_kit.h"

namespace zorvane::render::testing {
namespace {

using zorvane::testing::GpuDeviceTest;

// The physical side of the layer at every scale: the test divides it by the row's scale to get the
// logical side, so a scale has to divide 16.
constexpr uint32_t kSide = 16;

// Margins beside a band of logical columns [origin, origin + width).
BackgroundPlanes margin_background(uint32_t seed, uint32_t origin = 4, uint32_t width = 8) {
  // With the defaults the band is columns 4 to 11, leaving 0 to 3 and 12 to 15 as margins.
  BackgroundPlanes background;
  background.raster = pattern_raster(kSide, kSide, seed, false);
  background.margin_origin = origin;
  background.margin_width = width;
  return background;
}

std::vector<uint8_t> pattern_flags(size_t count, uint32_t every, uint32_t seed) {
  std::vector<uint8_t> flags(count);
  // Sets one flag in `every` as long as `every` shares no factor with 7: with every = 3 and seed =
  // 1, flags 2, 5, 8 and so on are set. `every` must not be 0.
  for (size_t i = 0; i < count; ++i) flags[i] = (i * 7 + seed) % every == 0 ? 1 : 0;
  return flags;
}

// `scale` is used to build the case before `setup` changes it. `rgba_tolerance` stays 0 unless the
// row blends in floating point.
struct ParityRow {
  const char* name;
  std::function<void(CompositeCase&)> setup;
  uint32_t scale = 1;
  int rgba_tolerance = 0;
};

// Failures name the row.
void PrintTo(const ParityRow& row, std::ostream* out) {
  *out << row.name;
}

// Each row starts from a fresh pattern case with the same seed, so rows do not depend on their
// order.
const ParityRow kParityRows[] = {
    {"per-pixel layer over the scene", [](CompositeCase&) {}},
    {"jitter 0.75",
     [](CompositeCase& c) {
       // This value and the next lie on either side of 0.5, where rounding to whole steps would
       // give 1 and 0.
       c.jitter = {0.75F, 0.0F};
     }},
    {"jitter 0.25",
     [](CompositeCase& c) {
       c.jitter = {0.25F, 0.0F};
     }},
    {"jitter on both axes",
     [](CompositeCase& c) {
       // The negative half tells flooring from truncation: -3.5 floors to -4 but truncates to -3.
       c.jitter = {-3.5F, 1.125F};
     }},
    {"world only with and without bit 28", [](CompositeCase& c) { c.world_only = true; }},
    {"coverage hides the scene but not the late overlay",
     [](CompositeCase& c) {
       c.coverage = pattern_flags(kSide * kSide, 3, 1);
       c.late = pattern_raster(kSide, kSide, 40, false);
     }},
    {"topmost hides everything",
     [](CompositeCase& c) {
       c.coverage = pattern_flags(kSide * kSide, 3, 1);
       // The two patterns meet in all four ways: pixel 2 has both flags, 5 only coverage, 6 only
       // topmost and 0 neither.
       c.topmost = pattern_flags(kSide * kSide, 4, 2);
       c.late = pattern_raster(kSide, kSide, 41, false);
       c.background = margin_background(42);
     }},
    {"background under the scene and kept out by the layer",
     [](CompositeCase& c) {
       BackgroundPlanes background;
       background.raster = pattern_raster(kSide, kSide, 43, false);
       // Sets 51 of the 256 flags, from pixel 1 on in steps of 5, so both outcomes occur across
       // the raster.
       background.over_background = pattern_flags(kSide * kSide, 5, 3);
       c.background = background;
     }},
    {"mosaic 2",
     [](CompositeCase& c) {
       c.placement.mosaic = 0x11;
       c.placement.mosaic_layer = 1;
       c.placement.origin_x = 1;
     }},
    {"dither pairs at scene scale 1", [](CompositeCase&) {}},
    {"dither pairs at scene scale 2", [](CompositeCase&) {}, 2},
    {"placement offset and clip",
     [](CompositeCase& c) {
       // All six values differ, so a swapped axis or clip edge changes the result.
       c.placement.offset_x = 3;
       c.placement.offset_y = -2;
       c.placement.clip_left = 1;
       c.placement.clip_top = 2;
       c.placement.clip_right = 13;
       c.placement.clip_bottom = 11;
     }},
    {"independent sizes sample the scene in floating point",
     [](CompositeCase& c) {
       // The scene, late overlay, background, layer and output all have different sizes here, so a
       // lookup that uses the wrong one's size shows up.
       c.scene = pattern_raster(12, 10, 44, true);
       c.dimensions = {16, 16, 24, 20};
       c.late = pattern_raster(7, 9, 45, false);
       c.background = margin_background(52, 5, 6);
       // Replaces only the raster; the margins set on the line before stay.
       c.background->raster = pattern_raster(9, 13, 53, false);
       c.jitter = {0.5F, -0.25F};
     }},
    {"margin fill", [](CompositeCase& c) { c.background = margin_background(46); }},
    {"margin fill matching the right edge",
     [](CompositeCase& c) {
       c.background = margin_background(47);
       c.background->match_right_margin = true;
     }},
    {"margin repair",
     [](CompositeCase& c) {
       c.background = margin_background(48);
       c.background->repair_margins = true;
     }},
    {"margins at scale 2", [](CompositeCase& c) { c.background = margin_background(49, 2, 4); }, 2},
    {"MSAA colours of scene, late overlay and background",
     [](CompositeCase& c) {
       const auto colours = [](uint32_t count, uint32_t seed) {
         std::vector<std::array<uint8_t, 4>> texels(count);
         for (uint32_t i = 0; i < count; ++i) {
           // Cut to a byte: texel 7 with seed 1 gives 260, stored as 4, so the texel is {4, 12,
           // 90, 2}. Every third texel is opaque and the rest have an alpha of at most 127, so the
           // blend is put to use.
           const auto value = static_cast<uint8_t>(i * 37 + seed);
           texels[i] = {value, static_cast<uint8_t>(value * 3), 90,
                        static_cast<uint8_t>(i % 3 == 0 ? 255 : value / 2)};
         }
         return texels;
       };
       // A non-empty colour plane is what makes upload() create a texture. The three seeds differ,
       // so mixing up the rasters would show.
       c.scene.colours = colours(kSide * kSide, 1);
       c.late = pattern_raster(kSide, kSide, 50, false);
       c.late->colours = colours(kSide * kSide, 2);
       c.background = margin_background(51);
       c.background->raster.colours = colours(kSide * kSide, 3);
     },
     1, 1},
};

class CompositeParity : public GpuDeviceTest, public ::testing::WithParamInterface<ParityRow> {};

TEST_P(CompositeParity, MatchesTheReference) {
  const ParityRow& row = GetParam();
  CompositeCase composite = pattern_case(kSide / row.scale, kSide / row.scale, row.scale, 7);
  row.setup(composite);
  // The reference and the GPU get the same finished case, after `setup` has run, so a difference
  // can only come from the composition or its transfers.
  const CompositeResult expected = compose_reference(composite);
  const CompositeResult actual = compose_on_gpu(device(), shared_compositor(), composite);
  expect_same_composition(expected, actual, row.rgba_tolerance);
}

INSTANTIATE_TEST_SUITE_P(Phases, CompositeParity, ::testing::ValuesIn(kParityRows),
                         [](const auto& info) { return row_test_name(info.param.name); });

}  // namespace
}  // namespace zorvane::render::testing
