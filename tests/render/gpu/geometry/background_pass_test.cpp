// The background pass's rules beyond the picture: which draws it refuses, how much it uploads, the
// tunnel ceiling page, its generation counter; and the layer draws of the demo's title and flight
// frames (layer 2 also with its per-line tables and regions) against the software renderer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/gpu/geometry/background_upload.h"
#include "tests/render/gpu/geometry/background_kit.h"
#include "tests/render/gpu/geometry/demo_frames.h"
#include "tests/render/layers/layer2_kit.h"
#include "tests/render/layers/tunnel_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/resident_memory.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;

// A fixture on the shared test device. Its one helper records a single draw in its own command
// buffer and waits for the GPU, so a test can read the pass's status straight after the call.
class BackgroundPass : public zorvane::testing::GpuDeviceTest {
 protected:
  // The pass's output for one draw, and its status.
  GpuRasterOutput draw(const TaviPpuState& state, uint32_t width, uint32_t height, uint32_t scale,
                       const GpuBackgroundSettings& settings) {
    GpuRasterOutput output;
    // The lambda writes the output by reference, which works because submit_and_wait finishes
    // before draw returns. The pass itself outlives the test, so its generation counter and status
    // carry over from one draw to the next.
    testing::submit_and_wait(device(), [&](SDL_GPUCommandBuffer* commands) {
      output = testing::background_pass().enqueue(device(), commands, state, width, height, scale,
                                                  settings);
    });
    return output;
  }
};

TEST_F(BackgroundPass, RefusedDrawsKeepTheGenerationAndSayWhy) {
  const TaviPpuState state = zorvane::testing::layer2_state();
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  // The defaults form an accepted draw: 512 x 448 at scale 2, which is 256 x 224 logical pixels of
  // layer 2. Each case overrides only what its name needs.
  struct Refused {
    const char* name;
    uint32_t width = 512;
    uint32_t height = 448;
    uint32_t scale = 2;
    GpuBackgroundSettings settings{.mode = 2};
  };
  // Most values lie just beyond a limit, so a limit that moves by a little shows up here. For
  // example 8192 x 2050 is 16,793,600 pixels, while 8192 x 2048 would be exactly 16,777,216.
  const Refused cases[] = {
      {.name = "width 257 at scale 2", .width = 257},
      {.name = "scale 11", .width = 11 * 256, .height = 224, .scale = 11},
      {.name = "past 8192 columns", .width = 8194, .height = 2, .scale = 1},
      {.name = "past 16,777,216 pixels", .width = 8192, .height = 2050, .scale = 2},
      {.name = "logical width 4097",
       .width = 4097,
       .height = 16,
       .scale = 1,
       .settings = {.mode = 2, .logical_width = 4097, .logical_height = 16}},
      {.name = "layer 4", .settings = {.mode = 4}},
      {.name = "priority 3", .settings = {.mode = 1, .priority = TilePriorityPass{3}}},
      {.name = "tag 5", .settings = {.mode = 1, .tag = 5}},
      {.name = "origin past 65,536", .settings = {.mode = 3, .origin_x = 65537}},
      {.name = "scroll past a million", .settings = {.mode = 2, .scroll_y = -1000001}},
      {.name = "65 regions",
       .settings = {.mode = 2, .regions = std::vector<BackgroundUniqueRegion>(65)}},
      {.name = "jitter not a number", .settings = {.mode = 2, .raster_jitter = {kNan, 0.0F}}},
      {.name = "jitter past 16", .settings = {.mode = 2, .raster_jitter = {0.0F, 16.5F}}},
      {.name = "stereo sky source past 65,536",
       .settings = {.mode = 2, .stereo_sky_source_x = 65537.0F}},
  };
  // The same state must draw before the refusals begin. Otherwise a refusal could come from the
  // state and not from the input under test, and there would be no generation to count from.
  const GpuRasterOutput first = draw(state, 512, 448, 2, {.mode = 2});
  ASSERT_NE(first.pixels, nullptr) << testing::background_pass().status();
  EXPECT_EQ(testing::background_pass().status(), "GPU BG2 resident");
  for (const Refused& c : cases) {
    // A refused draw must return an output equal to a default one, so no pointer, size or
    // generation from the draw before it leaks through.
    EXPECT_EQ(draw(state, c.width, c.height, c.scale, c.settings), GpuRasterOutput{}) << c.name;
    EXPECT_EQ(testing::background_pass().status(), "Invalid GPU background input") << c.name;
  }
  // This draw uses layer 1, whose success text differs from layer 2's. It also shows that a
  // refusal leaves the pass able to draw again.
  const GpuRasterOutput next = draw(state, 512, 448, 2, {.mode = 1});
  EXPECT_EQ(testing::background_pass().status(), "GPU background resident");
  EXPECT_EQ(next.generation, first.generation + 1);  // the refusals counted nothing
  EXPECT_EQ(next.surfaces, nullptr);
  EXPECT_EQ(next.width, 512u);
  EXPECT_EQ(next.height, 448u);
  // A logical width of 4096 is accepted.
  EXPECT_NE(
      draw(state, 4096, 16, 1, {.mode = 2, .logical_width = 4096, .logical_height = 16}).pixels,
      nullptr)
      << testing::background_pass().status();
}

TEST(BackgroundUpload, LayerTwoUploadsItsTablesRegionsAndMargins) {
  // One block serves all the calls below. Each call returns the number of bytes it used, and those
  // counts are what the test compares.
  std::vector<uint8_t> block(kUploadBlockBytes);
  zorvane::testing::TunnelKit kit;
  const TunnelMargin margin = fit_tunnel_margin(kit.state);
  // A margin with no valid entries would make the larger count below say little about a real fit.
  ASSERT_NE(margin.valid_mask(), 0u);
  GpuBackgroundSettings settings{.mode = 2,
                                 .full_width = true,
                                 .tunnel_extensions = true,
                                 .regions = std::vector<BackgroundUniqueRegion>(64)};
  // Counts for layer 2 with 64 regions, the most a draw accepts. The next call differs only in its
  // margin, which adds 72,352 - 70,400 = 1,952 bytes.
  EXPECT_EQ(fill_background_upload(kit.state, settings, nullptr, block), 70400u);
  EXPECT_EQ(fill_background_upload(kit.state, settings, &margin, block), 72352u);
  // Dropping the 64 regions saves 70,400 - 68,352 = 2,048 bytes, so each region takes 32 bytes in
  // the upload.
  settings.regions.clear();
  EXPECT_EQ(fill_background_upload(kit.state, settings, nullptr, block), 68352u);
  // Layer 1 needs 68,352 - 66,560 = 1,792 bytes less than layer 2 without regions, although the
  // state is the same.
  settings.mode = 1;
  EXPECT_EQ(fill_background_upload(kit.state, settings, nullptr, block), 66560u);
  // The tunnel's walls continue with the fit only on a wide full-width draw with extensions.
  const BackgroundExtent wide{
      .width = 384, .height = 224, .logical_width = 384, .logical_height = 224};
  // The layer must go back to 2 before the wall checks, because the count above left it at 1. Full
  // width and the tunnel extensions are still on from the start.
  settings.mode = 2;
  EXPECT_TRUE(continues_tunnel_walls(kit.state, settings, wide));
  EXPECT_FALSE(continues_tunnel_walls(
      kit.state, settings,
      {.width = 256, .height = 224, .logical_width = 256, .logical_height = 224}));
  // Same wide extent as the accepted case, so only the switched-off extensions can explain the
  // refusal.
  settings.tunnel_extensions = false;
  EXPECT_FALSE(continues_tunnel_walls(kit.state, settings, wide));
}

TEST(BackgroundUpload, TheTunnelCeilingGuardPage) {
  zorvane::testing::TunnelKit kit;
  const TaviPpuState tunnel = kit.state;
  ASSERT_EQ(tunnel.bg2_line_vofs[10], 24);
  // A case is one edit to a tunnel state and the page expected from it, with 0 meaning no guard
  // page. The lambdas capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* name;
    void (*change)(TaviPpuState&);
    int page;
  };
  const Case cases[] = {
      {"a tunnel's upper part", [](TaviPpuState&) {}, 24},
      {"its lower part", [](TaviPpuState& s) { s.bg2_line_vofs[10] = 280; }, 280},
      {"another page", [](TaviPpuState& s) { s.bg2_line_vofs[10] = 25; }, 0},
      {"a ceiling row not 0", [](TaviPpuState& s) { s.bg2_line_vofs[9] = 1; }, 0},
      {"mode 2", [](TaviPpuState& s) { s.bg_mode = 2; }, 24},
      {"mode 3", [](TaviPpuState& s) { s.bg_mode = 3; }, 0},
      {"no tunnel", [](TaviPpuState& s) { s.tunnel_background = false; }, 0},
      {"no line table", [](TaviPpuState& s) { s.bg2_line_vofs_enabled = false; }, 0},
      {"layer 2 not shown", [](TaviPpuState& s) { s.main_screen_layers = 1; }, 0},
  };
  for (const Case& c : cases) {
    // Every case edits a fresh copy, so edits do not add up from case to case.
    TaviPpuState s = tunnel;
    c.change(s);
    EXPECT_EQ(GpuBackground::tunnel_ceiling_guard_page(s), c.page) << c.name;
  }
}

TEST_F(BackgroundPass, ResizedAndJitteredDrawsFollowTheirLogicalPixels) {
  const TaviPpuState state = zorvane::testing::layer2_state();
  // 640 x 448 at scale 2 is 320 x 224 logical pixels, which is the size the explicit settings
  // below spell out.
  const GpuBackgroundSettings plain{.mode = 2, .origin_x = 32, .full_width = true};
  const testing::Picture at_scale = testing::gpu_layer(state, plain, 640, 448, 2);
  // The same logical size given explicitly, and a jitter of one half, change nothing.
  GpuBackgroundSettings explicit_size = plain;
  explicit_size.logical_width = 320, explicit_size.logical_height = 224;
  EXPECT_EQ(testing::picture_difference(
                at_scale, testing::gpu_layer(state, explicit_size, 640, 448, 2), false),
            "");
  GpuBackgroundSettings half = plain;
  half.raster_jitter = {0.5F, 0.5F};
  EXPECT_EQ(
      testing::picture_difference(at_scale, testing::gpu_layer(state, half, 640, 448, 2), false),
      "");
  // A 320 x 224 frame drawn into 480 x 336 pixels: pixel x shows logical column 2 x / 3.
  const testing::Picture one = testing::gpu_layer(state, plain, 320, 224, 1);
  const testing::Picture resized = testing::gpu_layer(state, explicit_size, 480, 336, 1);
  size_t differing = 0;
  for (uint32_t y = 0; y < 336; ++y) {
    for (uint32_t x = 0; x < 480; ++x) {
      // Integer division rounds down, so three drawn pixels cover two logical ones: x = 0 and 1
      // show column 0 and x = 2 shows column 1. Pixel (4, 5) reads row 10 / 3 = 3 and column 8 / 3
      // = 2, index 3 * 320 + 2 = 962.
      const size_t logical = size_t{y * 2 / 3} * 320 + x * 2 / 3;
      differing += resized.frame.pixels[size_t{y} * 480 + x] != one.frame.pixels[logical] ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0u);
}

// The demo's layer draws as the frame recorded them, and the same draws with layer 2 shown and
// fed per-line tables and regions (the demo's own screens leave layer 2 off).
TEST_F(BackgroundPass, TheDemosTitleAndFlightFrames) {
  // The offset field also carries flag bits: the first region joins an offset of 96 with kAlways,
  // the second holds kOutsideOnly alone. The rectangles overlap between columns 64 and 256 and
  // rows 32 and 64.
  const std::vector<BackgroundUniqueRegion> regions{
      {.left = 0,
       .top = 0,
       .right = 256,
       .bottom = 64,
       .colour_min = 1,
       .colour_max = 90,
       .fill = 3,
       .offset = 96 | static_cast<int32_t>(BackgroundUniqueRegion::kAlways)},
      {.left = 64,
       .top = 32,
       .right = 512,
       .bottom = 512,
       .colour_min = 0,
       .colour_max = 255,
       .fill = 0,
       .offset = static_cast<int32_t>(BackgroundUniqueRegion::kOutsideOnly)}};
  size_t draws = 0;
  for (const testing::DemoScreen screen :
       {testing::DemoScreen::kTitle, testing::DemoScreen::kFlight}) {
    const testing::DemoFrameCapture frame = testing::capture_demo_frame(screen, 2, true);
    ASSERT_FALSE(frame.backgrounds.empty());
    for (const GpuBackgroundDraw& record : frame.backgrounds) {
      // A copy, because the fed round edits the state and the captured frame must stay as
      // recorded.
      TaviPpuState shown = *record.ppu;
      GpuBackgroundSettings settings = record.settings;
      // The plain round has to come first: the tables and regions are written into the same copies
      // and are not taken out again.
      for (const bool fed : {false, true}) {
        if (fed) {
          shown.main_screen_layers |= 0x07;
          shown.bg2_horizontal_offsets_enabled = true;
          shown.bg2_line_vofs_enabled = true;
          for (uint32_t y = 0; y < 224; ++y) {
            shown.bg2_horizontal_offsets[y] = static_cast<int16_t>((y * 3) % 40 - 20);
            shown.bg2_line_vofs[y] = static_cast<int16_t>(y < 100 ? 0 : 16 + y / 8);
          }
          if (settings.mode == 2) settings.regions = regions;
        }
        const testing::Picture expected =
            testing::software_layer(shown, settings, frame.width, frame.height, frame.scale);
        const testing::Picture actual =
            testing::gpu_layer(shown, settings, frame.width, frame.height, frame.scale);
        EXPECT_EQ(testing::picture_difference(expected, actual, false), "")
            << (screen == testing::DemoScreen::kTitle ? "title" : "flight") << ", layer "
            << settings.mode << (fed ? ", shown with tables" : "");
        ++draws;
      }
    }
  }
  // Two screens and two rounds need six recorded draws in all to reach 12. A capture that lost
  // layers would otherwise pass by comparing less.
  EXPECT_GE(draws, 12u);
}

// A scrolling layer changes its settings every frame (and layer 2's two phases differ in one
// word): the software device keeps one compiled shader for each layer's pass rather than
// compiling one more for each draw, each a compilation and code that stays for the whole run.
TEST_F(BackgroundPass, EveryScrollingLayerKeepsOneCompiledShader) {
  const TaviPpuState state = zorvane::testing::layer2_state();
  for (const uint32_t mode : {2u, 1u, 3u}) {
    SCOPED_TRACE(mode);
    // The first draw of each layer may compile its shader, so it comes before both measurements.
    // Taken earlier, they would count that one expected compilation as growth.
    ASSERT_NE(draw(state, 256, 224, 1, {.mode = mode}).pixels, nullptr)
        << testing::background_pass().status();
    const size_t resident = zorvane::testing::resident_bytes();
    const size_t code = zorvane::testing::compiled_code_bytes();
    for (int32_t k = 1; k <= 24; ++k) {
      // Each draw changes several settings at once, and single_rows differs in all 24, so a shader
      // keyed on setting values would be compiled again and again.
      const GpuBackgroundSettings settings{.mode = mode,
                                           .origin_x = k % 8,
                                           .transparent_black = k % 2 == 0,
                                           .scroll_x = 3 * k,
                                           .scroll_y = k,
                                           .single_rows = static_cast<uint32_t>(k)};
      // A refused draw would compile nothing and let the memory checks pass without testing
      // anything.
      ASSERT_NE(draw(state, 256, 224, 1, settings).pixels, nullptr) << k;
    }
    const size_t after = zorvane::testing::resident_bytes();
    // Resident memory can also shrink between the readings. The sizes are unsigned, so a plain
    // subtraction would then wrap to a huge number.
    const size_t grown = after > resident ? after - resident : 0;
    // The allowance is 48 MiB, or 2 MiB a draw, since resident memory moves for other reasons too.
    // The code size below has no such slack and must match exactly.
    EXPECT_LT(grown, size_t{48} << 20)
        << "resident memory grew by " << (grown >> 20) << " MiB over 24 scrolled draws";
    // One shader compiled anew adds at least a page of code.
    EXPECT_EQ(zorvane::testing::compiled_code_bytes(), code) << "shader code compiled per draw";
  }
}

}  // namespace
}  // namespace zorvane::render
