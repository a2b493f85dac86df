// Row-span draws against the CPU replay of the same spans written as a command list in painter's
// order (render/software/raster_replay.cpp:replay_raster_commands after the background's list),
// through every road: in place inside the spans' box, in place into an updatable background, a
// new frame with fixed, compact or no span lists, and wave rows. Tolerance: none (integers).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "render/software/raster_replay.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/render/gpu/geometry/row_span_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

using testing::Picture;
using testing::SpanGrid;
using testing::UploadedBuffer;
using testing::UploadedGrid;

// Not a multiple of 64, so the last 64-column tile of a row is only partly inside the frame.
constexpr uint32_t kWidth = 300;
constexpr uint32_t kHeight = 70;

// The output is filled in while the commands are being recorded, but its buffers hold the picture
// only after the submitted work has run, so the helper waits before it returns. A refused draw
// gives an empty output, and the caller reads the reason from the raster's status.
GpuRasterOutput draw_spans(SDL_GPUDevice* device, GpuRaster& raster, const GpuRowSpans& draw) {
  GpuRasterOutput output;
  testing::submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
    output = raster.enqueue_row_spans(device, commands, draw);
  });
  return output;
}

// How a road is asked for.
struct Road {
  // Used in failure messages only. The entries of the test's table name their fields, and C++
  // requires such initialisers to follow the order of declaration here.
  const char* name;
  bool allow_box = false;
  bool allow_sparse = false;
  bool allow_compact = false;
  bool wave_rows = false;
  // An environment variable set to "1" while this road is drawn; null means no variable is set.
  const char* test_switch = nullptr;
  // What the raster reports it took.
  bool box = false;
  // This and the next field are compared with the raster's dispatch report, so a road that
  // silently falls back to another one fails even when its picture is right.
  bool compact = false;
  bool fixed = false;
  // Not taken from the dispatch report: the test checks whether the output's pixel buffer is the
  // background's own buffer.
  bool in_place = false;
};

// Gives the tests a GPU background to draw over and the CPU picture that the combined result has
// to match. Both start from the same background spans, so a difference points to the draw on top
// or to the background itself.
class RowSpans : public zorvane::testing::GpuDeviceTest {
 protected:
  // A fresh background (an updatable new frame of background spans) on the background raster.
  GpuRasterOutput background(const UploadedGrid& uploaded) {
    GpuRowSpans draw = uploaded.draw();
    // A raster refuses its own output as a background, so the background comes from a different
    // raster than the one under test.
    const GpuRasterOutput output = draw_spans(device(), testing::background_raster(), draw);
    EXPECT_NE(output.pixels, nullptr) << testing::background_raster().status();
    // The in-place roads write into this frame, so they depend on it being marked updatable.
    EXPECT_TRUE(output.updatable_in_place);
    return output;
  }

  // The CPU picture of the background's spans and then `grid`'s.
  static Picture reference(const SpanGrid& back, const SpanGrid& grid, const Road& road,
                           int16_t phase = 0, uint32_t offset = 0) {
    // The background is replayed without wave rows, and the model's list is then replayed onto the
    // same frame and surfaces. Swapping the two would put the background on top.
    Picture picture = testing::replayed(testing::spans_as_commands(back, false), 1);
    replay_raster_commands(testing::spans_as_commands(grid, road.wave_rows, phase, offset),
                           picture.frame, &picture.surfaces, false);
    return picture;
  }
};

TEST_F(RowSpans, EveryRoadDrawsWhatTheCpuReplayDraws) {
  // Each entry pairs what the draw allows with what must be reported. Compact lists need both the
  // permission and the test switch. The last entry allows the box but expects no report flag,
  // because wave rows are drawn into a new full frame without span lists.
  const Road roads[] = {
      {.name = "box, fixed lists", .allow_box = true, .box = true, .fixed = true, .in_place = true},
      {.name = "box, compact lists",
       .allow_box = true,
       .allow_compact = true,
       .test_switch = "ZORVANE_TEST_COMPACT_SPAN_TILES",
       .box = true,
       .compact = true,
       .in_place = true},
      {.name = "box, no lists",
       .allow_box = true,
       .test_switch = "ZORVANE_TEST_DISABLE_TILED_SPANS",
       .box = true,
       .in_place = true},
      {.name = "sparse in place, fixed lists",
       .allow_sparse = true,
       .fixed = true,
       .in_place = true},
      {.name = "full frame, fixed lists", .fixed = true},
      {.name = "full frame, compact lists",
       .allow_compact = true,
       .test_switch = "ZORVANE_TEST_COMPACT_SPAN_TILES",
       .compact = true},
      {.name = "full frame, no lists", .test_switch = "ZORVANE_TEST_DISABLE_TILED_SPANS"},
      {.name = "wave rows", .allow_box = true, .wave_rows = true},
  };
  const SpanGrid back = testing::background_spans(kWidth, kHeight);
  const SpanGrid spans = testing::model_spans(kWidth, kHeight, 5);
  // The uploaded spans are only read by the draws, so one upload serves all roads.
  const UploadedGrid uploaded_back(device(), back);
  const UploadedGrid uploaded(device(), spans);
  for (const Road& road : roads) {
    // Declared inside the loop so that a switch set for one road does not reach the next.
    zorvane::testing::ScopedEnvironment environment;
    if (road.test_switch != nullptr) environment.set(road.test_switch, "1");
    // Redrawn for each road, since an in-place road has changed the frame that the previous one
    // was given.
    const GpuRasterOutput under = background(uploaded_back);
    GpuRowSpans draw = uploaded.draw();
    draw.background = &under;
    draw.allow_box = road.allow_box;
    draw.allow_sparse = road.allow_sparse;
    draw.allow_compact = road.allow_compact;
    draw.wave_rows = road.wave_rows;
    // The negative phase exercises the signed shift at the left columns, and the offset of 21
    // exceeds the 16 table entries, so it counts as 5. Roads without wave rows get both values too
    // and have to ignore them, as the reference does.
    draw.wave_phase = -7;
    draw.wave_offset = 21;
    GpuRaster& raster = testing::span_raster();
    const GpuRasterOutput output = draw_spans(device(), raster, draw);
    ASSERT_NE(output.pixels, nullptr) << road.name << ": " << raster.status();
    const RasterDispatchInfo info = raster.dispatch_info();
    EXPECT_EQ(info.box, road.box) << road.name;
    EXPECT_EQ(info.compact, road.compact) << road.name;
    EXPECT_EQ(info.fixed, road.fixed) << road.name;
    // The same buffer handle means the draw updated the background; a new frame has to come back
    // in a buffer of its own.
    EXPECT_EQ(output.pixels == under.pixels, road.in_place) << road.name;
    EXPECT_GT(output.generation, 0u);
    const Picture expected = reference(back, spans, road, -7, 21);
    // An empty string means that no difference was found.
    EXPECT_EQ(
        testing::picture_difference(expected, testing::read_output(device(), output, 1), true), "")
        << road.name;
  }
}

// Covers two kinds of empty model: no spans at all, and three spans whose records are all empty.
// Both must hand back the background's buffers with unchanged contents.
TEST_F(RowSpans, AnEmptyModelThroughTheBoxRoadKeepsTheBackgroundWithANewGeneration) {
  const SpanGrid back = testing::background_spans(kWidth, kHeight);
  const UploadedGrid uploaded_back(device(), back);
  const Picture before = testing::replayed(testing::spans_as_commands(back, false), 1);
  GpuRaster& raster = testing::span_raster();
  // Kept across both passes, so the second draw must get a higher generation than the first and
  // not merely a nonzero one.
  uint64_t last_generation = 0;
  for (const uint32_t span_count : {0u, 3u}) {
    const GpuRasterOutput under = background(uploaded_back);
    const SpanGrid empty = testing::empty_grid(span_count, kWidth, kHeight);
    const UploadedGrid uploaded(device(), empty);
    GpuRowSpans draw = uploaded.draw();
    // A grid of zero spans has no records to read, so the draw must accept a null span buffer
    // here.
    if (span_count == 0) draw.spans = nullptr;
    draw.background = &under;
    draw.allow_box = true;
    const GpuRasterOutput output = draw_spans(device(), raster, draw);
    ASSERT_EQ(output.pixels, under.pixels) << span_count << ": " << raster.status();
    EXPECT_EQ(output.surfaces, under.surfaces);
    // The background was updatable when it went in, but the output that keeps it must not be
    // marked so.
    EXPECT_FALSE(output.updatable_in_place);
    EXPECT_GT(output.generation, last_generation);
    last_generation = output.generation;
    // Only the zero-span draw is known to be empty in advance and reports this status; the empty
    // records of the other pass go through as an ordinary draw.
    if (span_count == 0) {
      EXPECT_EQ(raster.status(), "GPU FAST empty model kept background");
    }
    EXPECT_EQ(testing::picture_difference(before, testing::read_output(device(), output, 1), true),
              "")
        << span_count << " spans";
  }
}

TEST_F(RowSpans, AFreshRastersFirstBoxIsTheSpansBox) {
  // Span 0 stays empty and span 1 covers columns 100 to 149 of rows 10 to 19, so the box must come
  // from the second span alone.
  SpanGrid grid = testing::empty_grid(2, kWidth, kHeight);
  for (uint32_t y = 10; y < 20; ++y) {
    grid.at(1, y) = {.left = 100,
                     .top = static_cast<int32_t>(y),
                     .right = 150,
                     .bottom = static_cast<int32_t>(y) + 1,
                     .even = 9,
                     .odd = 9};
  }
  const UploadedGrid uploaded(device(), grid);
  const SpanGrid back = testing::background_spans(kWidth, kHeight);
  const UploadedGrid uploaded_back(device(), back);
  const GpuRasterOutput under = background(uploaded_back);
  // A new raster instead of the shared one, because the bounds words carry over between draws and
  // this test is about their state before a first draw.
  GpuRaster fresh;
  GpuRowSpans draw = uploaded.draw();
  draw.background = &under;
  draw.allow_box = true;
  ASSERT_NE(draw_spans(device(), fresh, draw).pixels, nullptr) << fresh.status();
  const RasterDispatchInfo info = fresh.dispatch_info();
  ASSERT_TRUE(info.box);
  const std::vector<uint32_t> bounds =
      zorvane::testing::read_gpu_words<uint32_t>(device(), info.bounds, 16);
  ASSERT_EQ(bounds.size(), 16u);
  // Words 11-14: box tiles per row, box left, box top, box tiles.
  EXPECT_EQ(bounds[11], 2u);
  // The box starts on a tile edge: column 100 lies in the 64-column tile that begins at 64, and
  // column 149 in the next one, which gives 2 tiles per row. Tiles are one row high, so 10 rows
  // make 20 tiles.
  EXPECT_EQ(bounds[12], 64u);
  EXPECT_EQ(bounds[13], 10u);
  EXPECT_EQ(bounds[14], 20u);
  // Words 0-3 are the empty box again for the next draw.
  EXPECT_EQ(bounds[0], 0xFFFFFFFFu);
  // The largest value in word 0 and zero in word 2 are the starting points of a minimum and a
  // maximum, so the next draw does not inherit this box.
  EXPECT_EQ(bounds[2], 0u);
}

TEST_F(RowSpans, GeometryPlanesGiveTheViewDepthOfTheTopSpan) {
  SpanGrid grid = testing::model_spans(kWidth, kHeight, 8);
  // Records lie span after span, so cutting the vector to one frame height keeps exactly span 0.
  // The count and the vector must shrink together.
  grid.span_count = 1;  // only the face on plane 1
  grid.records.resize(kHeight);
  const UploadedGrid uploaded(device(), grid);
  // Read as {a, b, c, d}, with view depth d / (a * rx + b * ry + c). The face carries plane number
  // 1 and only one plane is uploaded, so plane numbers count from 1.
  const std::array<float, 4> plane{0.1F, -0.05F, 1.0F, 50.0F};
  const UploadedBuffer planes(device(), plane.data(), sizeof plane);
  const GpuGeometryDepthInput depth{.planes = planes.get(),
                                    .plane_count = 1,
                                    .depth_projection = {100.0F, 120.0F, 150.0F, 35.0F}};
  GpuRowSpans draw = uploaded.draw();
  draw.depth = &depth;
  GpuRaster& raster = testing::span_raster();
  const GpuRasterOutput output = draw_spans(device(), raster, draw);
  ASSERT_NE(output.geometry_depth, nullptr) << raster.status();
  const std::vector<float> depths =
      zorvane::testing::read_gpu_words<float>(device(), output.geometry_depth, kWidth * kHeight);
  ASSERT_EQ(depths.size(), size_t{kWidth} * kHeight);
  const Picture drawn = testing::replayed(testing::spans_as_commands(grid, false), 1);
  size_t differing = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      float expected = 0.0F;
      // The face's two colours, 30 and 31, are both nonzero, so a zero pixel means nothing was
      // drawn there, and its expected depth stays 0.
      if (drawn.frame.pixels[y * kWidth + x] != 0) {
        const float rx = (static_cast<float>(x) + 0.5F - 150.0F) / 100.0F;
        const float ry = (static_cast<float>(y) + 0.5F - 35.0F) / 120.0F;
        // Rays go through pixel centres. Pixel (150, 35) has rx 0.005 and ry about 0.0042, so the
        // divisor is about 1.0003 and the depth about 49.985. Over the whole frame the divisor
        // stays between about 0.83 and 1.17, so it does not reach zero.
        expected = 50.0F / (0.1F * rx - 0.05F * ry + 1.0F);
      }
      // The tolerance is relative, so an undrawn pixel, whose expected depth is 0, must match
      // exactly.
      if (std::fabs(depths[y * kWidth + x] - expected) > 1e-4F * std::fabs(expected)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

// One way to spoil an otherwise valid draw, with the exact status text it must produce.
struct RefusedSpans {
  const char* name;
  std::function<void(GpuRowSpans&)> change;
  const char* message;
};

TEST_F(RowSpans, RefusedDrawsSayWhy) {
  const SpanGrid grid = testing::model_spans(kWidth, kHeight, 2);
  const UploadedGrid uploaded(device(), grid);
  const SpanGrid back = testing::background_spans(kWidth, kHeight);
  const UploadedGrid uploaded_back(device(), back);
  const GpuRasterOutput under = background(uploaded_back);
  GpuRaster& raster = testing::span_raster();
  // An output of the span raster itself, to alias.
  const GpuRasterOutput own = draw_spans(device(), raster, uploaded.draw());
  ASSERT_NE(own.pixels, nullptr);
  // Sixteen bytes make one plane of four floats. Their values do not matter, because the draws
  // that use them are refused.
  const UploadedBuffer planes(device(), grid.texels.data(), 16);
  // One column narrower and otherwise the same as the valid background, so that only the size
  // check can refuse it.
  GpuRasterOutput other_size = under;
  other_size.width -= 1;
  GpuRasterOutput moving = under;
  // Being present is enough for the refusal, so the surface buffer stands in as motion.
  moving.motion = under.surfaces;
  GpuRasterOutput own_background = own;
  // A background that is valid by itself, for the cases where it is the combination with another
  // setting that must be refused.
  GpuRasterOutput background_copy = under;
  const GpuGeometryDepthInput no_planes{
      .planes = planes.get(), .plane_count = 0, .depth_projection = {1, 1, 0, 0}};
  const GpuGeometryDepthInput fixed_only{
      .planes = planes.get(), .plane_count = 1, .depth_projection = {1, 1, 0, 0}};
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  // The lambdas point the draw at locals of this test, so those must stay alive until the loop
  // below has run.
  const RefusedSpans cases[] = {
      {"painter policy 4", [](GpuRowSpans& d) { d.painter_policy = 4; },
       "Invalid GPU raster painter policy"},
      {"jitter not a number",
       [&](GpuRowSpans& d) {
         d.jitter = {kNan, 0};
       },
       "Invalid row-span jitter"},
      {"jitter with a background",
       [&](GpuRowSpans& d) {
         d.jitter = {0.25F, 0};
         d.background = &background_copy;
       },
       "Invalid row-span jitter"},
      {"jitter over depth that may not be resampled",
       [&](GpuRowSpans& d) {
         d.jitter = {0.25F, 0};
         d.depth = &fixed_only;
       },
       "Invalid row-span jitter"},
      {"independent output with a background",
       [&](GpuRowSpans& d) {
         d.output_size = {100, 20};
         d.background = &background_copy;
       },
       "Invalid independent row-span output"},
      {"independent output past 8192",
       [](GpuRowSpans& d) {
         d.output_size = {8193, 20};
       },
       "Invalid independent row-span output"},
      {"no width", [](GpuRowSpans& d) { d.width = 0; }, "Invalid GPU row-span dimensions"},
      {"more spans than the counts hold", [](GpuRowSpans& d) { d.span_count = 1u << 30; },
       "Invalid GPU row-span dimensions"},
      {"background of another size", [&](GpuRowSpans& d) { d.background = &other_size; },
       "Invalid or aliased GPU raster background"},
      {"background that is the raster's own output",
       [&](GpuRowSpans& d) { d.background = &own_background; },
       "Invalid or aliased GPU raster background"},
      {"background with motion", [&](GpuRowSpans& d) { d.background = &moving; },
       "Motion-bearing backgrounds require GpuScene composition"},
      {"spans that are the raster's output", [&](GpuRowSpans& d) { d.spans = own.pixels; },
       "GPU row spans alias raster output"},
      {"sparse target read as texels",
       [&](GpuRowSpans& d) {
         d.background = &background_copy;
         d.allow_sparse = true;
         d.texels = background_copy.pixels;
       },
       "Aliased sparse row-span target"},
      {"depth without planes", [&](GpuRowSpans& d) { d.depth = &no_planes; },
       "Invalid GPU geometry depth input"},
  };
  for (const RefusedSpans& c : cases) {
    // Each case starts from a fresh valid draw, so one change does not leak into the next case.
    GpuRowSpans draw = uploaded.draw();
    c.change(draw);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    EXPECT_EQ(raster.enqueue_row_spans(device(), commands, draw), GpuRasterOutput{}) << c.name;
    EXPECT_EQ(raster.status(), c.message) << c.name;
    // Submitted although the draw was refused: SDL requires an acquired command buffer to be
    // submitted or cancelled.
    testing::submit_and_wait_commands(device(), commands);
  }
  // Work of its own in flight.
  GpuRaster& resident = testing::resident_raster();
  ASSERT_TRUE(resident.render_resident(device(), RasterCommands(8, 8), false, false));
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  EXPECT_EQ(resident.enqueue_row_spans(device(), commands, uploaded.draw()), GpuRasterOutput{});
  EXPECT_EQ(resident.status(), "Finish submitted raster work before enqueueing row spans");
  testing::submit_and_wait_commands(device(), commands);
  // Finishes the submitted work, so the shared raster is not left busy for whoever uses it next.
  EXPECT_TRUE(resident.wait_for_completion());
}

}  // namespace
}  // namespace zorvane::render
