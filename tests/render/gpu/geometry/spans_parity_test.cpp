// Span emission against the software renderer's fills: every demo shape, ordered, clipped,
// turned into spans and drawn by the row-span rasteriser, equals the software fills
// (render/software/span_fill.cpp: fill_source_polygon) of the same clipped faces in the same
// order, at render scales 1-4 on narrow (16-bit) and wide rasters, in every surface mode; the
// pixel and sample planes of coverage-mask faces against a CPU coverage walk; and the clear
// policies. Tolerance: none (integer spans, integer rasteriser).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "render/gpu/geometry/span_order.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/span_chain_kit.h"
#include "tests/render/gpu/geometry/span_mask_reference.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

using testing::SpanChainResult;
using testing::SpanRaster;
using testing::SpanScene;

// A pose's surface effects and the line thickness drawn with them.
struct SpanMode {
  const char* name;
  uint8_t wire = 0;
  bool cel = false;
  uint8_t wobble = 0;
  bool wabble = false;
  uint32_t thickness = 1;
};

const std::vector<SpanMode>& span_modes() {
  static const std::vector<SpanMode> modes = {
      {.name = "plain"},
      {.name = "outline 1", .wire = 1, .thickness = 2},
      {.name = "outline 2", .wire = 2, .thickness = 3},
      {.name = "interior only", .cel = true, .thickness = 4},
      {.name = "left-edge band", .wobble = 2},
      {.name = "wave", .wabble = true, .thickness = 2},
      {.name = "coverage mask", .wobble = 1, .thickness = 3},
  };
  return modes;
}

RenderPose span_pose(uint32_t n, const SpanMode& mode, const SpanRaster& raster) {
  std::mt19937 random(108 + n);
  std::uniform_int_distribution<int> entry(-32768, 32767);
  std::uniform_int_distribution<int> offset(-160, 160);
  RenderPose pose;
  pose.matrix = true;
  for (int16_t& value : pose.rotation) value = static_cast<int16_t>(entry(random));
  pose.x = offset(random);
  pose.y = offset(random) / 2;
  pose.z = n % 5 == 4 ? 40 : 500 + 150 * (n % 4);  // some poses cross the eye plane
  pose.scale = 1;
  pose.vanish = {double(raster.width / 2), double(raster.height / 2)};
  pose.frame = n;
  pose.sine_offset = static_cast<int16_t>(n * 3);
  pose.wire_mode = mode.wire;
  pose.cel = mode.cel;
  pose.wobble_mode = mode.wobble;
  pose.wabble = mode.wabble;
  return pose;
}

class SpanChain : public zorvane::testing::GpuDeviceTest,
                  public ::testing::WithParamInterface<bool> {};

TEST_P(SpanChain, EveryDemoShapeDrawsTheSoftwareFills) {
  const std::vector<assets::Shape>& shapes = testing::demo_edition_shapes(GetParam());
  ASSERT_GE(shapes.size(), 8u);
  size_t drawn = 0, scenes = 0;
  for (size_t i = 0; i < shapes.size(); ++i) {
    for (size_t r = 0; r < testing::span_rasters().size(); ++r) {
      // Two modes per raster, so that each shape meets every mode over the rasters.
      for (const size_t m : {(i + r) % span_modes().size(), (i + r + 3) % span_modes().size()}) {
        SpanRaster raster = testing::span_rasters()[r];
        const SpanMode& mode = span_modes()[m];
        raster.line_thickness = mode.thickness;
        SpanScene scene;
        const auto n = static_cast<uint32_t>(i * 7 + r * 3 + m);
        if (!testing::span_scene(shapes[i], span_pose(n, mode, raster), scene)) continue;
        SCOPED_TRACE(shapes[i].name + ", " + mode.name + ", " + testing::span_raster_name(raster));
        ++scenes;
        drawn += testing::expect_software_fills(device(), scene, raster);
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(scenes, shapes.size() * 12);
  EXPECT_GT(drawn, scenes * 2);
}

INSTANTIATE_TEST_SUITE_P(Editions, SpanChain, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ov" : "retail"; });

// ---- coverage masks ------------------------------------------------------------------------

class SpanMasks : public zorvane::testing::GpuDeviceTest,
                  public ::testing::WithParamInterface<uint32_t> {};

// Coverage-mask faces alone and with each outline mode, the interior rule and the left-edge band.
const std::vector<SpanMode>& mask_modes() {
  static const std::vector<SpanMode> modes = {
      {.name = "coverage mask", .wobble = 1},
      {.name = "coverage mask, outline 1", .wire = 1, .wobble = 1},
      {.name = "coverage mask, outline 2", .wire = 2, .wobble = 1},
      {.name = "coverage mask, interior only", .cel = true, .wobble = 1},
      {.name = "coverage mask, left-edge band", .wobble = 3},
  };
  return modes;
}

// The pixel plane and every sample plane of each face equal the CPU's coverage of its spans,
// and the picture the software fills.
TEST_P(SpanMasks, PlanesOfEveryFaceAreItsSpansCoverage) {
  const uint32_t samples = GetParam();
  const std::vector<assets::Shape>& shapes = testing::demo_edition_shapes(false);
  size_t faces = 0, bits = 0;
  for (size_t i = samples / 2 % 2; i < shapes.size(); i += 2) {
    for (const SpanRaster& base : {SpanRaster{224, 160, 1}, SpanRaster{75, 54, 3}}) {
      for (const SpanMode& mode : mask_modes()) {
        SpanRaster raster = base;
        raster.samples = samples;
        SpanScene scene;
        const auto n = static_cast<uint32_t>(i + faces);
        if (!testing::span_scene(shapes[i], span_pose(n, mode, raster), scene)) continue;
        SCOPED_TRACE(shapes[i].name + ", " + mode.name + ", " + testing::span_raster_name(raster));
        const SpanChainResult chain = testing::run_span_chain(device(), scene, raster);
        ASSERT_TRUE(chain.ok) << chain.failure;
        ASSERT_EQ(testing::picture_difference(testing::software_span_picture(scene, raster, chain),
                                              chain.picture, false),
                  "");
        const uint32_t width = static_cast<uint32_t>(raster.width) * raster.scale;
        const uint32_t height = static_cast<uint32_t>(raster.height) * raster.scale;
        const size_t block = size_t{height} * span::mask_stride(width) * (samples + 1) / 4;
        for (size_t slot = 0; slot < chain.order.size(); ++slot) {
          const uint32_t face = chain.order[slot];
          const auto* record = &chain.clipped[size_t{face} * kClippedRecords];
          testing::SpanMaskFace mask_face;
          mask_face.flags = scene.faces.materials[face].scroll_y;
          mask_face.winding_independent = raster.scale > 1;
          if (record[0][1] == 0 && record[0][2] == 0 && record[0][0] >= 3) {
            for (int k = 1; k <= record[0][0]; ++k) {
              mask_face.corners.push_back(
                  {std::clamp<int32_t>(record[k][0] * int32_t(raster.scale), 0, int32_t(width)),
                   std::clamp<int32_t>(record[k][1] * int32_t(raster.scale), 0, int32_t(height))});
            }
          }
          const std::vector<uint32_t> want =
              testing::span_mask_planes(mask_face, width, height, samples);
          ASSERT_GE(chain.masks.size() / 4, (slot + 1) * block);
          std::vector<uint32_t> got(block);
          std::memcpy(got.data(), chain.masks.data() + slot * block * 4, block * 4);
          ASSERT_EQ(got.size(), want.size());
          size_t differing = 0, first = 0;
          for (size_t w = 0; w < want.size(); ++w) {
            bits += static_cast<size_t>(std::popcount(want[w]));
            if (got[w] != want[w] && differing++ == 0) first = w;
          }
          ASSERT_EQ(differing, 0u) << "slot " << slot << ": first word " << first << " has "
                                   << got[first] << ", want " << want[first];
          ++faces;
        }
      }
    }
  }
  EXPECT_GT(faces, 100u);
  EXPECT_GT(bits, 10000u);
}

INSTANTIATE_TEST_SUITE_P(Samples, SpanMasks, ::testing::Values(0u, 2u, 4u, 8u));

// ---- clear policies --------------------------------------------------------------------------

class SpanClear : public zorvane::testing::GpuDeviceTest {};

// Each forced clear policy, after a larger draw left its spans and masks in the buffers, gives
// the spans, masks and picture of the automatic one, and says once which policy it took.
TEST_F(SpanClear, EveryPolicyLeavesTheSpansAndMasksOfTheAutomaticOne) {
  const std::vector<assets::Shape>& shapes = testing::demo_edition_shapes(true);
  const SpanMode& mode = span_modes().back();
  SpanScene large, small;
  const SpanRaster wide{225, 161, 1, 1, 4};
  SpanRaster narrow{64, 40, 2, 1, 4};
  size_t largest = 0;
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (shapes[i].faces.size() > shapes[largest].faces.size()) largest = i;
  }
  ASSERT_TRUE(testing::span_scene(shapes[largest], span_pose(1, mode, wide), large));
  ASSERT_TRUE(testing::span_scene(shapes[largest], span_pose(2, mode, narrow), small));
  std::array<SpanChainResult, 2> automatic;  // without samples, with 4
  for (const uint32_t samples : {0u, 4u}) {
    narrow.samples = samples;
    automatic[samples / 4] = testing::run_span_chain(device(), small, narrow);
    ASSERT_TRUE(automatic[samples / 4].ok) << automatic[samples / 4].failure;
  }
  const uint32_t rows = 80 * small.bsp.output_faces;
  struct Policy {
    const char* name;
    const char* variable;
    uint32_t samples;
    const char* policy;
  };
  const Policy policies[] = {
      {"full", "ZORVANE_TEST_FULL_SPAN_CLEAR", 4, "full"},
      {"bounds", "ZORVANE_TEST_SPAN_BOUNDS_CLEAR", 4, "bounds"},
      {"parallel", "ZORVANE_TEST_PARALLEL_SPAN_CLEAR", 4, "parallel"},
      // Serial only vetoes the caller's parallel flag: the size still chooses.
      {"serial without samples", "ZORVANE_TEST_SERIAL_SPAN_CLEAR", 0,
       rows > 4095 ? "parallel" : "full"},
  };
  std::set<std::string> reported;
  for (const Policy& policy : policies) {
    SCOPED_TRACE(policy.name);
    const SpanChainResult& want = automatic[policy.samples / 4];
    const std::string expected_lines =
        std::string("span-clear: ") + policy.policy +
        "\nspan-clear-policy: forced rows=" + std::to_string(rows) +
        " mask-words=" + std::to_string(policy.samples != 0 ? rows * 20 : 0) + "\n";
    ASSERT_TRUE(testing::run_span_chain(device(), large, wide).ok);
    zorvane::testing::ScopedEnvironment environment;
    environment.set(policy.variable, "1");
    environment.set("ZORVANE_TEST_SPAN_CLEAR_RESULT", "1");
    narrow.samples = policy.samples;
    ::testing::internal::CaptureStderr();
    const SpanChainResult forced = testing::run_span_chain(device(), small, narrow);
    const std::string lines = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(forced.ok) << forced.failure;
    EXPECT_EQ(testing::picture_difference(want.picture, forced.picture, false), "");
    // The cheaper clears leave the fields of empty commands as they were.
    ASSERT_EQ(forced.commands.size(), want.commands.size());
    size_t differing = 0;
    for (size_t c = 0; c < want.commands.size(); ++c) {
      const RasterCommand &a = want.commands[c], &b = forced.commands[c];
      const bool empty = a.right <= a.left || a.bottom <= a.top;
      differing += (empty ? (b.right > b.left && b.bottom > b.top) : !(a == b)) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    const size_t bytes = size_t{rows} * span::mask_stride(128) * (policy.samples + 1);
    ASSERT_GE(forced.masks.size(), bytes);
    ASSERT_GE(want.masks.size(), bytes);
    EXPECT_TRUE(std::equal(want.masks.begin(), want.masks.begin() + static_cast<ptrdiff_t>(bytes),
                           forced.masks.begin()));
    // Each policy's lines come once per object.
    if (reported.insert(policy.policy).second) {
      EXPECT_NE(lines.find(expected_lines), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines.find("span-clear"), std::string::npos) << lines;
    }
  }
}

}  // namespace
}  // namespace zorvane::render
