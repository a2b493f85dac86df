// The 2D filter table, the frame and overlay operations, the compose rule, and serial against
// parallel runs.
#include "render/filters/two_d_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "render/filters/row_scalers.h"

namespace zorvane::render {
namespace {

// Neighbouring entries differ in all three channels, so a wrong index shows up in any of them.
// Entry 3 is (90, 195, 200), the colour the overlay test expects. Red stops at 210, which the
// highlight test relies on.
std::vector<Rgba8> palette() {
  std::vector<Rgba8> colours;
  for (int k = 0; k < 8; ++k) {
    colours.push_back({static_cast<uint8_t>(30 * k), static_cast<uint8_t>(255 - 20 * k),
                       static_cast<uint8_t>(k % 2 == 0 ? 40 : 200), 255});
  }
  return colours;
}

// A frame of blocky shapes in palette colours; tags by region: mostly 1, a band of 2 and 4,
// some model pixels (0) and dust (3).
Framebuffer frame(uint32_t width, uint32_t height, uint32_t scale, uint32_t seed) {
  // The parameters count logical pixels, while f.width and f.height count physical ones. The loops
  // below therefore fill a scale x scale block for each logical pixel.
  Framebuffer f(width, height, scale);
  f.enable_layer_tags(true);
  std::mt19937 random(seed);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The index runs from 0 to 8, one past the eight palette colours, so that the out-of-range
      // case occurs as well: x = 6, y = 4 gives (6 + 10 + 1) % 9 = 8.
      const auto index = static_cast<uint8_t>(((x / 3) * 3 + (y / 2) * 5 + (x > y ? 1 : 0)) % 9);
      // Drawn once for each logical pixel, whatever the scale, so one seed gives the same tag
      // pattern at all scales.
      const uint32_t r = random() % 20;
      // The random tags are tested first, so about one pixel in twenty becomes 0 and another one
      // in twenty becomes 3, even inside the bands. Rows 3 and 5 of each seven carry tags 2 and 4.
      const uint8_t tag = r == 0 ? 0 : r == 1 ? 3 : y % 7 == 3 ? 2 : y % 7 == 5 ? 4 : 1;
      for (uint32_t j = 0; j < scale; ++j) {
        for (uint32_t i = 0; i < scale; ++i) {
          const size_t p = size_t{y * scale + j} * f.width + x * scale + i;
          f.pixels[p] = index;
          f.layer_tags[p] = tag;
        }
      }
    }
  }
  // A lone physical model pixel inside an otherwise filterable block.
  if (scale > 1) f.layer_tags[size_t{scale} * f.width + scale + 1] = 0;
  return f;
}

// Builds the RGBA bytes that the filter then composes over. The colours must not be empty, because
// size() - 1 would wrap around.
std::vector<uint8_t> expanded(const Framebuffer& f, const std::vector<Rgba8>& colours) {
  std::vector<uint8_t> rgba(f.pixels.size() * 4);
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    // An index past the palette takes the last colour, so index 8 is shown as entry 7.
    const Rgba8 c = colours[std::min<size_t>(f.pixels[i], colours.size() - 1)];
    rgba[i * 4] = c.r, rgba[i * 4 + 1] = c.g, rgba[i * 4 + 2] = c.b;
    rgba[i * 4 + 3] = static_cast<uint8_t>(100 + i % 100);  // alpha must never change
  }
  return rgba;
}

// Filters a newly expanded copy with a scratch of its own, so two calls on the same frame differ
// only through the filter, the worker count or the highlight.
std::vector<uint8_t> filtered(TwoDFilter filter, const Framebuffer& f, unsigned workers_count = 1,
                              bool highlight = false) {
  const std::vector<Rgba8> colours = palette();
  std::vector<uint8_t> rgba = expanded(f, colours);
  PixelFilterScratch scratch;
  RowWorkers workers;
  workers.set_worker_count(workers_count);
  apply_two_d_filter(filter, f, colours, rgba, scratch, workers, highlight);
  return rgba;
}

// The test's own statement of which tags take part: 1, 2 and 4 do, while 0 (models) and 3 (dust)
// keep their pixels.
constexpr bool filterable(uint8_t tag) {
  return tag == 1 || tag == 2 || tag == 4;
}

TEST(TwoDFilter, NamesAndFactors) {
  // Values 6 and 7 have no filter of their own and are both named OFF.
  const std::string_view names[] = {"OFF", "EDGE",    "XBRZ", "SHARP BILINEAR",
                                    "CRT", "SCALEFX", "OFF",  "OFF"};
  for (uint8_t v = 0; v < 8; ++v) {
    const auto filter = static_cast<TwoDFilter>(v);
    EXPECT_EQ(two_d_filter_name(filter), names[v]) << int(v);
    EXPECT_EQ(two_d_filter_compiled_in(filter), v < 6) << int(v);
  }
  // The name and the behaviour part ways here: value 7 is called OFF but resolves to EDGE, while a
  // filter that is compiled in resolves to itself.
  EXPECT_EQ(effective_two_d_filter(static_cast<TwoDFilter>(7)), TwoDFilter::kEdge);
  EXPECT_EQ(effective_two_d_filter(TwoDFilter::kScaleFx), TwoDFilter::kScaleFx);

  struct Case {
    TwoDFilter filter;
    uint32_t scale, factor;
  };
  // In these cases EDGE follows the frame's scale but does not go below 2, XBRZ stops at 6, and
  // SCALEFX stays at 3 even when the scale is 8.
  const Case cases[] = {
      {TwoDFilter::kEdge, 1, 2},    {TwoDFilter::kEdge, 2, 2},
      {TwoDFilter::kEdge, 3, 3},    {TwoDFilter::kEdge, 10, 10},
      {TwoDFilter::kXbrz, 2, 2},    {TwoDFilter::kXbrz, 4, 4},
      {TwoDFilter::kXbrz, 8, 6},    {TwoDFilter::kSharpBilinear, 1, 2},
      {TwoDFilter::kCrt, 5, 5},     {TwoDFilter::kScaleFx, 1, 3},
      {TwoDFilter::kScaleFx, 2, 3}, {TwoDFilter::kScaleFx, 8, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(two_d_filter_factor(c.filter, c.scale), c.factor)
        << two_d_filter_name(c.filter) << " at scale " << c.scale;
  }
}

// In the averaging case below, transparent pixels have no weight, so the green and blue checks see
// nothing of 0x00FF00FF. The result's own alpha is the plain mean over the four pixels, rounded
// down: 383 / 4 = 95, or 0x5F.
TEST(TwoDFilter, ResolvedSamplesAreNearestAboveScaleOneAndAveragesAtIt) {
  // A 12 x 12 plane whose pixel (x, y) holds opaque blue x + 16 y.
  std::vector<uint32_t> plane(144);
  // Both coordinates stay below 12 and so fit in one hex digit each. The low byte reads as row
  // then column: 0x74 is x = 4, y = 7.
  for (uint32_t i = 0; i < plane.size(); ++i) plane[i] = 0xFF000000 | ((i % 12) + 16 * (i / 12));
  // Scale 8 with XBRZ (factor 6): (x x 6 / 8, y x 6 / 8).
  EXPECT_EQ(resolved_sample(plane, 12, 3, 5, 6, 8, TwoDFilter::kXbrz), 0xFF000000U | (2 + 16 * 3));
  // Scale 2 with SCALEFX (factor 3): (x x 3 / 2, y x 3 / 2).
  EXPECT_EQ(resolved_sample(plane, 12, 3, 5, 3, 2, TwoDFilter::kScaleFx),
            0xFF000000U | (4 + 16 * 7));
  // Scale 1: the alpha-weighted average of the factor x factor block.
  const std::vector<uint32_t> block = {0xFF640000, 0x00FF00FF, 0x80000064, 0x00000000};
  // alpha 255 + 128 = 383; red (100 x 255 + 191) / 383 = 67; blue (100 x 128 + 191) / 383 = 33.
  EXPECT_EQ(resolved_sample(block, 2, 0, 0, 2, 1, TwoDFilter::kEdge), 0x5F430021U);
  // With a total alpha of 0 there is no weight to divide by, and the average is defined as the
  // empty pixel.
  EXPECT_EQ(resolved_sample(std::vector<uint32_t>(4, 0), 2, 0, 0, 2, 1, TwoDFilter::kEdge), 0U);
  // The CRT dims odd rows to 88 percent.
  const std::vector<uint32_t> grey(8, 0xFFC8C8C8);
  // The row that counts is the destination row: y = 1 is dimmed, 200 x 0.88 = 176 = 0xB0, and y =
  // 0 on the next line is not.
  EXPECT_EQ(resolved_sample(grey, 2, 0, 1, 2, 1, TwoDFilter::kCrt), 0xFFB0B0B0U);
  EXPECT_EQ(resolved_sample(grey, 2, 0, 0, 2, 1, TwoDFilter::kCrt), 0xFFC8C8C8U);
  // Outside the plane: empty.
  EXPECT_EQ(resolved_sample(plane, 12, 20, 0, 6, 8, TwoDFilter::kXbrz), 0U);
}

// Both entry points, for frames and for overlays, have to resolve value 7 in the same way, so each
// is compared with a direct EDGE run.
TEST(TwoDFilter, FilterSevenActsAsEdge) {
  const Framebuffer f = frame(12, 10, 2, 3);
  EXPECT_EQ(filtered(static_cast<TwoDFilter>(7), f), filtered(TwoDFilter::kEdge, f));

  Framebuffer overlay(6, 5, 2);
  // Gives runs of three equal indices from 0 to 4. Index 0 is empty in an overlay, so the picture
  // has gaps as well as colour edges.
  for (size_t i = 0; i < overlay.pixels.size(); ++i) overlay.pixels[i] = uint8_t((i / 3) % 5);
  const std::vector<Rgba8> colours = palette();
  PixelFilterScratch scratch;
  RowWorkers workers;
  std::vector<uint32_t> seven, edge;
  // The result must be asserted: a refused call leaves its output as it was, and two empty vectors
  // would compare equal.
  ASSERT_TRUE(filter_overlay_layer(static_cast<TwoDFilter>(7), overlay, colours, 3, seven, scratch,
                                   workers));
  ASSERT_TRUE(filter_overlay_layer(TwoDFilter::kEdge, overlay, colours, 3, edge, scratch, workers));
  EXPECT_EQ(seven, edge);
}

// Every pixel follows the compose rule against the filter's own scaled plane: untouched unless
// its tag is filterable and its sample is not empty; replaced when opaque, blended otherwise;
// alpha always kept.
TEST(TwoDFilter, EveryPixelFollowsTheComposeRule) {
  const std::vector<Rgba8> colours = palette();
  for (const uint32_t scale : {1U, 2U, 3U, 8U}) {
    for (uint8_t v = 1; v <= 5; ++v) {
      const auto filter = static_cast<TwoDFilter>(v);
      SCOPED_TRACE(std::string(two_d_filter_name(filter)) + " at scale " + std::to_string(scale));
      // The filter's number is the seed, so each filter meets a different scatter of model and
      // dust pixels.
      const Framebuffer f = frame(14, 11, scale, v);
      const std::vector<uint8_t> before = expanded(f, colours);
      std::vector<uint8_t> rgba = before;
      PixelFilterScratch scratch;
      RowWorkers workers;
      // The scratch still holds the scaled plane after the call. The loop below samples that plane
      // again and predicts each byte from it, so this test pins down the composing and leaves the
      // sampling to the test above.
      apply_two_d_filter(filter, f, colours, rgba, scratch, workers, false);
      const uint32_t factor = two_d_filter_factor(filter, scale);
      // Scale 8 with XBRZ works at factor 6.
      ASSERT_EQ(scratch.scaled.size(), size_t{14 * 11} * factor * factor);
      size_t changed = 0;
      for (uint32_t y = 0; y < f.height; ++y) {
        for (uint32_t x = 0; x < f.width; ++x) {
          const size_t i = size_t{y} * f.width + x;
          const uint8_t* was = &before[i * 4];
          const uint8_t* now = &rgba[i * 4];
          ASSERT_EQ(now[3], was[3]) << "alpha at " << x << "," << y;
          // The scaled plane is 14 logical pixels wide times the factor, which differs from
          // f.width when the factor and the scale differ.
          const uint32_t s =
              resolved_sample(scratch.scaled, 14 * factor, x, y, factor, scale, filter);
          const uint32_t a = s >> 24;
          for (int c = 0; c < 3; ++c) {
            // Samples are packed as ARGB while the frame is stored as R, G, B, A bytes. The shifts
            // 16, 8 and 0 therefore bring red, green and blue into the order of c.
            const uint32_t sc = (s >> (16 - 8 * c)) & 0xFF;
            // The blend uses straight alpha, and adding 127 rounds to the nearest integer. A
            // sample of 200 with alpha 128 over 100 gives (25600 + 12700 + 127) / 255 = 150.
            const uint32_t expected = !filterable(f.layer_tags[i]) || a == 0 ? was[c]
                                      : a == 255                             ? sc
                                                 : (sc * a + was[c] * (255 - a) + 127) / 255;
            ASSERT_EQ(now[c], expected) << "channel " << c << " at " << x << "," << y;
          }
          changed += now[0] != was[0] || now[1] != was[1] || now[2] != was[2];
        }
      }
      // Without this check a filter that did nothing at all could pass wherever its samples happen
      // to equal the frame.
      EXPECT_GT(changed, 0U);
    }
  }
}

TEST(TwoDFilter, ModelPixelsStayAndTheirBlocksContributeNothing) {
  // At scale 2 the helper puts its lone model pixel at physical (3, 2), in the block of logical
  // (1, 1). That one pixel is enough to empty the whole logical pixel, so model colours cannot
  // bleed into the filtered neighbours.
  const Framebuffer f = frame(8, 6, 2, 11);
  const std::vector<Rgba8> colours = palette();
  std::vector<uint8_t> rgba = expanded(f, colours);
  const std::vector<uint8_t> before = rgba;
  PixelFilterScratch scratch;
  RowWorkers workers;
  apply_two_d_filter(TwoDFilter::kEdge, f, colours, rgba, scratch, workers, false);
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    if (f.layer_tags[i] == 0) {
      EXPECT_EQ(std::vector(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4),
                std::vector(before.begin() + 4 * i, before.begin() + 4 * i + 4));
    }
  }
  // Logical pixel (1, 1) holds the lone model pixel: empty in the source plane.
  EXPECT_EQ(scratch.source[8 + 1], 0U);
}

TEST(TwoDFilter, ScaleOneEdgeAveragesEachScaledBlockAndTheCrtDimsOddRows) {
  // A uniform grey frame of HUD pixels: EDGE keeps it; the CRT's scanlines (206 and 156 in the
  // 2x plane) average to 181, and odd rows come out at 88 percent of that.
  Framebuffer grey(4, 4, 1);
  grey.enable_layer_tags(true);
  grey.layer_tags.assign(grey.layer_tags.size(), 1);
  const std::vector<Rgba8> colours = {{200, 200, 200, 255}};
  // The CRT values follow from the scanlines: (206 + 156) / 2 = 181 on even rows, and 181 x 0.88 =
  // 159.28, cut to 159, on odd ones.
  for (const auto& [filter, even, odd] :
       {std::tuple{TwoDFilter::kEdge, 200, 200}, {TwoDFilter::kCrt, 181, 159}}) {
    // The frame bytes start at zero, so the grey that comes out can only stem from the indices and
    // the palette.
    std::vector<uint8_t> rgba(64, 0);
    PixelFilterScratch scratch;
    RowWorkers workers;
    apply_two_d_filter(filter, grey, colours, rgba, scratch, workers, false);
    for (uint32_t y = 0; y < 4; ++y) {
      // A row is 4 pixels x 4 bytes, so y * 16 is the red byte of the first pixel in row y.
      EXPECT_EQ(rgba[y * 16], y % 2 == 0 ? even : odd) << two_d_filter_name(filter) << " row " << y;
    }
  }
}

TEST(TwoDFilter, TheHighlightPaintsFilteredPixelsMagenta) {
  const Framebuffer f = frame(8, 6, 2, 5);
  const std::vector<uint8_t> before = expanded(f, palette());
  const std::vector<uint8_t> rgba = filtered(TwoDFilter::kSharpBilinear, f, 1, true);
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    // No palette colour has red 255, so a pixel the filter left alone cannot be taken for a
    // highlighted one.
    const bool magenta = rgba[4 * i] == 255 && rgba[4 * i + 1] == 0 && rgba[4 * i + 2] == 255;
    EXPECT_EQ(magenta, filterable(f.layer_tags[i])) << i;
    EXPECT_EQ(rgba[4 * i + 3], before[4 * i + 3]);
  }
}

TEST(TwoDFilter, InvalidInputsLeaveTheFrameAlone) {
  const Framebuffer f = frame(6, 5, 2, 2);
  const std::vector<Rgba8> colours = palette();
  const std::vector<uint8_t> before = expanded(f, colours);
  PixelFilterScratch scratch;
  RowWorkers workers;
  // The bytes are passed by value, so each case starts from the same frame and the caller's copy
  // stays available for the comparison. The scratch is shared by all the cases.
  const auto run = [&](TwoDFilter filter, const Framebuffer& frame_in, std::span<const Rgba8> pal,
                       std::vector<uint8_t> rgba) {
    apply_two_d_filter(filter, frame_in, pal, rgba, scratch, workers, false);
    return rgba;
  };
  EXPECT_EQ(run(TwoDFilter::kOff, f, colours, before), before);
  EXPECT_EQ(run(TwoDFilter::kEdge, f, {}, before), before);
  Framebuffer untagged = f;
  // The tags themselves stay complete; clearing the flag alone must be enough to stop the filter.
  untagged.tags_enabled = false;
  EXPECT_EQ(run(TwoDFilter::kEdge, untagged, colours, before), before);
  Framebuffer short_tags = f;
  short_tags.layer_tags.pop_back();
  EXPECT_EQ(run(TwoDFilter::kEdge, short_tags, colours, before), before);
  Framebuffer big_scale = f;
  // One above 10, the largest scale in the factor table. The buffers still agree with each other,
  // so the scale is what gets refused.
  big_scale.scale = 11;
  EXPECT_EQ(run(TwoDFilter::kEdge, big_scale, colours, before), before);
  std::vector<uint8_t> short_rgba(before.begin(), before.end() - 1);
  EXPECT_EQ(run(TwoDFilter::kEdge, f, colours, short_rgba), short_rgba);
  // No filterable pixel at all.
  Framebuffer models = f;
  models.layer_tags.assign(models.layer_tags.size(), 0);
  EXPECT_EQ(run(TwoDFilter::kXbrz, models, colours, before), before);
}

TEST(TwoDFilter, OverlaysFilterToTheirOutputScale) {
  const std::vector<Rgba8> colours = palette();
  PixelFilterScratch scratch;
  RowWorkers workers;
  Framebuffer overlay(5, 4, 2);
  // Three marker values of the wrong size show whether a refused call has resized or overwritten
  // the output.
  std::vector<uint32_t> output = {1, 2, 3};
  EXPECT_FALSE(
      filter_overlay_layer(TwoDFilter::kEdge, overlay, colours, 3, output, scratch, workers));
  EXPECT_EQ(output, (std::vector<uint32_t>{1, 2, 3})) << "all index 0: untouched";
  // Index 9 is past the eight colours: empty, not clamped.
  overlay.pixels[0] = 9;
  // The overlay still counts as having nothing to draw, since neither index 0 nor an index past
  // the palette gives a visible pixel.
  EXPECT_FALSE(
      filter_overlay_layer(TwoDFilter::kEdge, overlay, colours, 3, output, scratch, workers));
  // overlay.width is the physical width, 10, so this is the top-left pixel of that block; its
  // other three stay 0. From here on the overlay has something to draw, and the refusals below
  // come from the filter, the output scale and the missing palette.
  overlay.pixels[overlay.width * 2 + 2] = 3;  // logical (1, 1)
  EXPECT_FALSE(
      filter_overlay_layer(TwoDFilter::kOff, overlay, colours, 3, output, scratch, workers));
  EXPECT_FALSE(
      filter_overlay_layer(TwoDFilter::kEdge, overlay, colours, 11, output, scratch, workers));
  EXPECT_FALSE(filter_overlay_layer(TwoDFilter::kEdge, overlay, {}, 3, output, scratch, workers));
  for (uint8_t v = 1; v <= 5; ++v) {
    const auto filter = static_cast<TwoDFilter>(v);
    SCOPED_TRACE(two_d_filter_name(filter));
    // Scratch and output are used again for each filter without clearing, so leftovers from the
    // previous one must not show.
    ASSERT_TRUE(filter_overlay_layer(filter, overlay, colours, 3, output, scratch, workers));
    ASSERT_EQ(output.size(), 15U * 12U);
    // The centre of the drawn pixel's 3 x 3 block is its colour (the CRT lifts the bright
    // channels: 195 + 67 x 0.08, 200 + 72 x 0.08); far corners stay empty.
    const uint32_t centre = filter == TwoDFilter::kCrt ? 0xFF5AC8CEU : 0xFF5AC3C8U;
    // Logical (1, 1) covers output columns and rows 3 to 5, so its centre is (4, 4) in a plane 15
    // wide. The pixel at output[0] belongs to the logical pixel with index 9, which confirms that
    // it stays empty.
    EXPECT_EQ(output[4 * 15 + 4], centre);
    EXPECT_EQ(output[0], 0U);
    EXPECT_EQ(output[11 * 15 + 14], 0U);
  }
}

TEST(TwoDFilter, SerialAndParallelRunsGiveTheSameBytes) {
  const Framebuffer f = frame(40, 36, 2, 8);
  Framebuffer overlay(40, 36, 1);
  for (size_t i = 0; i < overlay.pixels.size(); ++i) overlay.pixels[i] = uint8_t((i / 7) % 6);
  const std::vector<Rgba8> colours = palette();
  for (uint8_t v = 1; v <= 5; ++v) {
    const auto filter = static_cast<TwoDFilter>(v);
    SCOPED_TRACE(two_d_filter_name(filter));
    EXPECT_EQ(filtered(filter, f, 1), filtered(filter, f, 4));
    std::vector<uint32_t> serial, parallel;
    // Both overlay runs share this scratch, so the parallel run starts on buffers already filled
    // by the serial one and still has to give equal output.
    PixelFilterScratch scratch;
    RowWorkers one, four;
    one.set_worker_count(1);
    four.set_worker_count(4);
    ASSERT_TRUE(filter_overlay_layer(filter, overlay, colours, 2, serial, scratch, one));
    ASSERT_TRUE(filter_overlay_layer(filter, overlay, colours, 2, parallel, scratch, four));
    EXPECT_EQ(serial, parallel);
  }
}

}  // namespace
}  // namespace zorvane::render
