// The end-of-run layer captures and the loading screen: their lines, the layer-2 tile map's size
// and the "RENDERING..." screen's placement.
#include "app/driver/test_runs/layer_captures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "app/driver/loading_screen.h"
#include "app/driver/test_runs/final_model_diagnostics.h"
#include "assets/shape.h"
#include "fixture_game.h"
#include "render/text/scaled_text_renderer.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::app {
namespace {

TEST(LayerCaptures, IsolatedLines) {
  // A 3 x 2 frame whose pixel (2, 1) is (9, 8, 7, 255).
  std::vector<uint8_t> rgba(3 * 2 * 4, 0);
  // Row-major RGBA offset: row 1 times 3 pixels, plus column 2, times 4 bytes gives 20, so the
  // four bytes written below are the last ones of the 24-byte buffer.
  const size_t at = (1 * 3 + 2) * 4;
  rgba[at] = 9;
  rgba[at + 1] = 8;
  rgba[at + 2] = 7;
  rgba[at + 3] = 255;
  EXPECT_EQ(isolated_final_pixel_line(rgba, 3, 2, 2, 1), "isolated-final-pixel: 9,8,7,255");
  // Both bounds are exclusive. Column 3 of row 1 would start at byte (1 * 3 + 3) * 4 = 24, just
  // past the buffer, so the function returns an empty optional instead of a line.
  EXPECT_FALSE(isolated_final_pixel_line(rgba, 3, 2, 3, 1));  // right of the frame
  EXPECT_FALSE(isolated_final_pixel_line(rgba, 3, 2, 0, 2));  // below it
  EXPECT_FALSE(isolated_final_pixel_line({}, 3, 2, 0, 0));    // nothing presented yet
  EXPECT_EQ(isolated_state_line(15, 2), "isolated-state: brightness=15 filter=2");
}

TEST(LayerCaptures, BackgroundLines) {
  // Register values given in hex come out in decimal (0x3000 is 12288, 0x4000 is 16384) and flags
  // as 0 or 1. The scroll pair keeps its sign, while hofs is a separate field printed as given;
  // 510 is -2 modulo 512.
  EXPECT_EQ(background_state_line({.mode = 2,
                                   .bg2_map = 0x3000,
                                   .size = 3,
                                   .chars = 0x4000,
                                   .scroll_x = -2,
                                   .scroll_y = 300,
                                   .hofs = 510,
                                   .vofs = 300,
                                   .tunnel = true,
                                   .rows = false}),
            "background-state: mode=2 bg2_map=12288 size=3 chars=16384 scroll=-2,300 hofs=510 "
            "vofs=300 tunnel=1 rows=0");
  // Bytes print as two lowercase hex digits joined by commas. A table that is absent is passed as
  // nullopt and prints "missing", which keeps it distinct from a table of zeros.
  EXPECT_EQ(background_native_line(std::array<uint8_t, 4>{0xA9, 0x00, 0x8D, 0x12}, std::nullopt),
            "background-native: SETBG2VOFS=a9,00,8d,12 XHDMA_BG2VOFS=missing");
  std::array<uint16_t, 256> cgram{};
  // Only the first and last entries are set, so the checks on both ends of the line show that the
  // colours are printed in index order.
  cgram[0] = 0x7FFF;
  cgram[255] = 0x001F;
  const std::string palette = background_palette_line(cgram);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(palette.rfind("background-palette: 7fff 0000 ", 0), 0u) << palette;
  // Each of the 256 colours takes a space and four hex digits, five characters in all, so 1280
  // characters follow the label.
  EXPECT_EQ(palette.size(), std::string("background-palette:").size() + 256 * 5);
  EXPECT_EQ(palette.substr(palette.size() - 5), " 001f");
}

TEST(LayerCaptures, TileMapSizeFollowsTheRegisters) {
  struct Row {
    uint8_t size;
    bool large;
    uint32_t width, height;
  };
  // Bit 0 of the size doubles the width and bit 1 the height, from a base of 256 pixels. Large
  // tiles double both again: size 3 gives 512 x 512, and with large tiles 1024 x 1024.
  const Row rows[] = {
      {0, false, 256, 256}, {1, false, 512, 256}, {2, false, 256, 512}, {3, true, 1024, 1024}};
  // One state serves all rows, so the loop must set both the size and the tile flag each time or a
  // row would inherit the previous one's value.
  auto ppu = std::make_unique<simulation::TaviPpuState>();
  for (const Row& row : rows) {
    // Widened to int because a uint8_t would be streamed as a character, not a number.
    SCOPED_TRACE(int{row.size});
    ppu->bg2_map_size = row.size;
    ppu->bg2_large_tiles = row.large;
    const render::Framebuffer map = layer2_tile_map(*ppu);
    EXPECT_EQ(map.logical_width(), row.width);
    EXPECT_EQ(map.logical_height(), row.height);
  }
}

TEST(LayerCaptures, FinalModelFileNamesAndPoseLine) {
  EXPECT_EQ(FinalModelDiagnostics::layer_file_name("/tmp/run/model", 12), "/tmp/run/model-12.bmp");
  assets::Shape shape;
  shape.name = "SHIP";
  shape.header.address = 0x18414;
  shape.colours = {1, 2, 3};
  render::RenderPose pose;
  // Doubles are printed with up to 17 significant digits, enough to restore the exact value: 0.1
  // appears as 0.10000000000000001, while -2 and 300.5 stay short.
  pose.x = 0.1;
  pose.y = -2;
  pose.z = 300.5;
  pose.angles = {0, 16384, 65535};
  pose.scale = 1;
  pose.vanish = {128, 96};
  pose.frame = 3;
  pose.colour_frame = 1;
  pose.matrix = true;
  pose.depth = 1.0 / 3.0;
  pose.rotation = {32767, 0, 0, 0, 32767, 0, 0, 0, -32768};
  // The lighting flag and its matrix share one field, the flag first and the nine values after a
  // colon. The continuous, subpixel and force flags are left at their defaults and print 0.
  pose.lighting = true;
  pose.lighting_matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(final_model_pose_line(shape, 7, pose),
            "final-model-pose: header=99348 slot=7 colour=3 name=SHIP "
            "xyz=0.10000000000000001,-2,300.5 angles=0,16384,65535 scale=1 vanish=128,96 frame=3 "
            "colour-frame=1 matrix=1 continuous=0 subpixel=0 force=0 depth=0.33333333333333331 "
            "rotation=32767,0,0,0,32767,0,0,0,-32768 lighting=1:1,2,3,4,5,6,7,8,9");
}

// "RENDERING..." in colour 1, centred on the canvas, on rows from 108; black everywhere else.
TEST(LoadingScreen, CentredTextOnBlack) {
  const std::array<render::Rgba8, 256> palette = loading_palette();
  EXPECT_EQ(palette[0], (render::Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(palette[1], (render::Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(palette[2], (render::Rgba8{0, 0, 0, 255}));

  const testing::DemoEdition& demo = fixture_edition(false);
  const render::ScaledTextRenderer text(demo.rom, demo.symbols);
  // Two widths show that the text is centred from the canvas width and not placed at a fixed
  // column.
  for (const uint32_t width : {256u, 400u}) {
    SCOPED_TRACE(width);
    const render::Framebuffer screen = loading_screen(width, &text);
    ASSERT_EQ(screen.logical_width(), width);
    ASSERT_EQ(screen.logical_height(), 224u);
    // The bounding box starts inside out, so the first lit pixel sets all three edges. If nothing
    // is drawn, right stays -1 and the check after the loops stops the test.
    int32_t left = static_cast<int32_t>(width), right = -1, top = 224;
    for (uint32_t y = 0; y < 224; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t index = screen.pixels[size_t{y} * width + x];
        ASSERT_TRUE(index == 0 || index == 1) << x << "," << y;
        if (index == 0) continue;
        left = std::min(left, static_cast<int32_t>(x));
        right = std::max(right, static_cast<int32_t>(x));
        top = std::min(top, static_cast<int32_t>(y));
      }
    }
    ASSERT_GE(right, left) << "the text was drawn";
    EXPECT_GE(top, 108);
    // The text starts at half the width less half its measured length. The bounds are one-sided
    // because the lit pixels need not fill the whole measured length.
    const int32_t measured = static_cast<int32_t>(text.measure_ascii("RENDERING..."));
    EXPECT_GE(left, static_cast<int32_t>(width) / 2 - measured / 2);
    EXPECT_LE(right, static_cast<int32_t>(width) / 2 - measured / 2 + measured);
  }
  // Without a text renderer the screen is still produced, with colour 0 in its pixels.
  const render::Framebuffer blank = loading_screen(256, nullptr);
  EXPECT_TRUE(std::all_of(blank.pixels.begin(), blank.pixels.end(), [](uint8_t p) { return !p; }));
}

}  // namespace
}  // namespace zorvane::app
