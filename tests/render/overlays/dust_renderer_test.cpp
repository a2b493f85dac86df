#include "render/overlays/dust_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::render {
namespace {

using simulation::DustPoint;
using simulation::MatrixQ15;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr uint32_t kStarColours = 0x018000;
constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 224;
// Q15 -1.0 on the diagonal: exact, so depths come out whole (camera z = -world z).
constexpr MatrixQ15 kFlip = {-32768, 0, 0, 0, -32768, 0, 0, 0, -32768};
constexpr MatrixQ15 kNearIdentity = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};

testing::CartridgeKit dust_cartridge() {
  testing::CartridgeKit kit;
  // Colour byte = phase * 16 + band, so a drawn pixel tells both.
  for (uint32_t i = 0; i < 64; ++i) kit.byte(kStarColours + i, static_cast<uint8_t>(i));
  kit.symbol("STAR_COLS", 0x7E1000).symbol("STAR_COLS", kStarColours);
  return kit;
}

struct Fixture {
  testing::CartridgeKit kit = dust_cartridge();
  assets::RomImage rom = kit.rom();
  DustRenderer renderer{rom, kit.symbols()};
};

timing::RenderTransform eye(double x, double y, double z) {
  timing::RenderTransform transform;
  transform.position = {x, y, z};
  return transform;
}

uint8_t pixel(const Framebuffer& f, uint32_t x, uint32_t y) {
  return f.pixels[y * f.width + x];
}

size_t drawn(const Framebuffer& f) {
  return f.pixels.size() - static_cast<size_t>(std::count(f.pixels.begin(), f.pixels.end(), 0));
}

TEST(DustRenderer, TakesTheFirstRomAddressOfTheStarColours) {
  Fixture f;
  EXPECT_EQ(f.renderer.star_colours(), kStarColours);
  testing::CartridgeKit empty;
  const assets::RomImage rom = empty.rom();
  EXPECT_THAT([&] { DustRenderer(rom, empty.symbols()); },
              ThrowsMessage<std::runtime_error>(StrEq("missing dust ROM symbol: STAR_COLS")));
}

TEST(DustRenderer, CapturesAtMost511Points) {
  Fixture f;
  const std::vector<DustPoint> dust(600, DustPoint{1, 2, 3});
  const auto frame = f.renderer.prepare_dust(dust, 600, eye(0, 0, 0), kFlip);
  EXPECT_EQ(frame.points.size(), 511U);
  EXPECT_EQ(frame.colours[17], 17);
  EXPECT_EQ(frame.camera, kFlip);
  EXPECT_EQ(frame.offset_x, 0);
  EXPECT_EQ(f.renderer.prepare_dust(dust, 3, eye(0, 0, 0), kFlip).points.size(), 3U);
}

TEST(DustRenderer, DepthDecidesWhetherAndHowAPointIsDrawn) {
  struct Case {
    const char* name;
    double eye_z = 0;
    int16_t point_z = 0;
    int drawn = 0;       // pixels
    uint8_t colour = 0;  // at the centre
  };
  // One point straight ahead; n = 1, so the phase is (1 - 0) mod 4 = 1.
  const Case cases[] = {
      {.name = "exactly 256 deep: two pixels, band 1",
       .point_z = -256,
       .drawn = 2,
       .colour = 112 + 16 + 1},
      {.name = "255.9 deep: skipped", .eye_z = -0.1, .point_z = -256, .drawn = 0},
      {.name = "1024 deep: one pixel, band 4",
       .point_z = -1024,
       .drawn = 1,
       .colour = 112 + 16 + 4},
      {.name = "5000 deep: band 15", .point_z = -5000, .drawn = 1, .colour = 112 + 16 + 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Framebuffer target(kWidth, kHeight, 1);
    const DustPoint point{0, 0, c.point_z};
    f.renderer.draw({&point, 1}, 1, eye(0, 0, c.eye_z), kFlip, target, 0, 0, 0, 0);
    EXPECT_EQ(drawn(target), static_cast<size_t>(c.drawn));
    if (c.drawn > 0) {
      EXPECT_EQ(pixel(target, kWidth / 2, kHeight / 2), c.colour);
    }
    if (c.drawn == 2) {
      EXPECT_EQ(pixel(target, kWidth / 2 - 1, kHeight / 2 + 1), c.colour);
    }
  }
}

TEST(DustRenderer, FarPointsProjectWithTheDepthCapped) {
  Fixture f;
  Framebuffer target(kWidth, kHeight, 1);
  // x 8190 at depth 5000: w = 4095, so x = 8190 * 256 / 4095 = 512 would be off screen; use
  // 1638: 1638 * 256 / 4095 = 102.4 -> 102 (the uncapped depth would give 83).
  const DustPoint point{-1638, 0, -5000};
  f.renderer.draw({&point, 1}, 1, eye(0, 0, 0), kFlip, target, 0, 0, 0, 0);
  EXPECT_NE(pixel(target, kWidth / 2 + 102, kHeight / 2), 0);
}

TEST(DustRenderer, PhasesCycleThroughThePointsAndOffsetsAndExclusionApply) {
  Fixture f;
  Framebuffer target(kWidth, kHeight, 1);
  target.enable_layer_tags(true);
  // Three points 2048 deep (band 8) at x = -8, 0, 8 screen pixels.
  const std::vector<DustPoint> dust = {{64, 0, -2048}, {0, 0, -2048}, {-64, 0, -2048}};
  DustRenderer::DustFrame frame = f.renderer.prepare_dust(dust, 3, eye(0, 0, 0), kFlip);
  frame.offset_x = 10;
  frame.offset_y = -5;
  frame.exclude_left = kWidth / 2 + 10;
  frame.exclude_right = kWidth / 2 + 11;  // hides the middle point only
  f.renderer.draw_dust_frame(frame, target);
  const uint32_t y = kHeight / 2 - 5;
  EXPECT_EQ(pixel(target, kWidth / 2 + 10 - 8, y), 112 + 3 * 16 + 8);  // i = 0: (3 - 0) mod 4
  EXPECT_EQ(pixel(target, kWidth / 2 + 10, y), 0);                     // excluded
  EXPECT_EQ(pixel(target, kWidth / 2 + 10 + 8, y), 112 + 1 * 16 + 8);  // i = 2
  EXPECT_EQ(target.layer_tags[y * kWidth + kWidth / 2 + 2], static_cast<uint8_t>(PixelLayer::Dust));
  EXPECT_EQ(target.current_tag, kNoTag);
}

TEST(DustRenderer, ACapturedFrameDrawsWhatTheDirectDrawDraws) {
  Fixture f;
  simulation::DustSystem system;
  system.reset();
  const auto transform = eye(123.25, -40.5, 7000.75);
  Framebuffer direct(kWidth, kHeight, 2), captured(kWidth, kHeight, 2);
  f.renderer.draw(system.points(), 511, transform, kNearIdentity, direct, 0, 0, 0, 0);
  f.renderer.draw_dust_frame(
      f.renderer.prepare_dust(system.points(), 511, transform, kNearIdentity), captured);
  EXPECT_GT(drawn(direct), 0U);
  EXPECT_EQ(direct.pixels, captured.pixels);
}

TEST(DustRenderer, PacksOffsetsWrappedAroundTheWorld) {
  Fixture f;
  const std::vector<DustPoint> dust = {{30000, 0, -100}, {0, 5, 0}};
  const auto frame = f.renderer.prepare_dust(dust, 2, eye(-10000, 0.5, 0), kFlip);
  const auto packed = DustRenderer::pack_dust_points(frame);
  ASSERT_EQ(packed.size(), 2U);
  // 30000 - (-10000) = 40000, which wraps to -25536.
  EXPECT_EQ(packed[0], (std::array<double, 4>{-25536, -0.5, -100, 0}));
  EXPECT_EQ(packed[1], (std::array<double, 4>{10000, 4.5, 0, 0}));
}

TEST(DustRenderer, PackingRefusesOversizedFramesAndNonFiniteEyes) {
  Fixture f;
  DustRenderer::DustFrame oversized;
  oversized.points.resize(512);
  DustRenderer::DustFrame lost = f.renderer.prepare_dust({}, 0, eye(0, 0, 0), kFlip);
  lost.transform.position[1] = std::numeric_limits<double>::infinity();
  for (const auto* frame : {&oversized, &lost}) {
    EXPECT_THAT([&] { DustRenderer::pack_dust_points(*frame); },
                ThrowsMessage<std::invalid_argument>(StrEq("Invalid dust snapshot")));
  }
  // Drawing with a NaN eye draws nothing rather than converting a NaN.
  Framebuffer target(kWidth, kHeight, 1);
  const DustPoint point{0, 0, -500};
  f.renderer.draw({&point, 1}, 1, eye(std::nan(""), 0, 0), kFlip, target, 0, 0, 0, 0);
  EXPECT_EQ(drawn(target), 0U);
}

// Ground grid.

TEST(GroundGrid, LatticeStartsOnTheCellBelowTheEye) {
  const MatrixQ15 m = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  // Eye x 0x0110 + 0.75: (~0x0110 & 255) = 0xEF, minus 1920; y -> -y; z 0x20: 0xDF - 1920.
  const auto lattice = DustRenderer::source_grid_lattice(eye(272.75, 100, 32), m);
  EXPECT_EQ(lattice.start,
            (simulation::VectorQ15{static_cast<int16_t>((0xEF - 1920) * 32767 >> 15),
                                   static_cast<int16_t>(-100 * 32767 >> 15),
                                   static_cast<int16_t>((0xDF - 1920) * 32767 >> 15)}));
  EXPECT_EQ(lattice.column_step, (simulation::VectorQ15{255, 0, 0}));
  EXPECT_EQ(lattice.row_step, (simulation::VectorQ15{0, 0, 255}));
}

// A camera that maps world x, y, z to camera x, y, z with the given sub-matrix and z scale.
MatrixQ15 camera(int16_t m0, int16_t m8) {
  return {m0, 0, 0, 0, 32767, 0, 0, 0, m8};
}

TEST(GroundGrid, ProjectionDividesByTheMaskedDepth) {
  // Every lattice step is 0 (m0-m2 and m6-m8 are 0), so all 225 points are one: x and depth
  // come from the eye's y through m3 and m5.
  struct Case {
    const char* name;
    MatrixQ15 camera;
    double eye_y;
    uint16_t x;
    int16_t depth;
    bool visible = true;
  };
  // x = -py * m3 >> 15, depth = -py * m5 >> 15.
  const Case cases[] = {
      // depth 0x3001: q = 12286, k = 0x7FFF00 / 12286 = 682; x 0x1801 -> 127.
      {.name = "far",
       .camera = {0, 0, 0, 16384, 0, 32767, 0, 0, 0},
       .eye_y = -0x3002,
       .x = 128 + static_cast<uint16_t>((0x1801 * 682) >> 15),
       .depth = 0x3001},
      // depth 1001: q = 1000 (bit 0 masked), k = 8388; x 250 -> 63.
      {.name = "near",
       .camera = {0, 0, 0, 8192, 0, 32767, 0, 0, 0},
       .eye_y = -1002,
       .x = 128 + 63,
       .depth = 1001},
      {.name = "at 256: not projected",
       .camera = {0, 0, 0, 0, 0, 32767, 0, 0, 0},
       .eye_y = -257,
       .x = 0,
       .depth = 256,
       .visible = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto grid = DustRenderer::project_source_grid(eye(0, c.eye_y, 0), c.camera, 256, 224);
    if (!c.visible) {
      EXPECT_EQ(grid.count, 0U);
      continue;
    }
    ASSERT_EQ(grid.count, 225U);
    EXPECT_EQ(grid.points[224].x, c.x);
    EXPECT_EQ(grid.points[224].y, 112);
    EXPECT_EQ(grid.points[224].depth, c.depth);
  }
}

TEST(GroundGrid, DotsAreDrawnInTheGridColourTwoPixelsWhenNear) {
  Fixture f;
  Framebuffer target(256, 224, 1);
  target.enable_layer_tags(true);
  // Depth 300 everywhere, x and y 0: every point lands on the centre.
  f.renderer.draw_grid(eye(0, -301, 0), {0, 0, 0, 0, 0, 32767, 0, 0, 0}, target);
  EXPECT_EQ(pixel(target, 128, 112), 126);
  EXPECT_EQ(pixel(target, 127, 113), 126);
  EXPECT_EQ(drawn(target), 2U);
  EXPECT_EQ(target.layer_tags[112 * 256 + 128], static_cast<uint8_t>(PixelLayer::Dust));
}

TEST(GroundGrid, PolylineStartCarriesOverFramesAndRepeatsWithinOne) {
  Fixture f;
  const MatrixQ15 m = camera(32767, 32767);
  const auto transform = eye(0, -200, -2500);
  const auto first = f.renderer.prepare_grid_lines(transform, m, 7, 256, 224);
  EXPECT_EQ(first.start, 0U);
  ASSERT_GT(first.count, 0U);
  const auto& last = first.points[first.count - 1];
  const uint32_t end = uint32_t{static_cast<uint16_t>(last.x - 1)} | (uint32_t{last.y} << 16);
  EXPECT_EQ(f.renderer.saved_line_start, end);
  EXPECT_TRUE(f.renderer.line_state_saved);
  // The same frame again starts where it started, and leaves the saved end alone.
  const auto again = f.renderer.prepare_grid_lines(transform, m, 7, 256, 224);
  EXPECT_EQ(again.start, first.start);
  EXPECT_EQ(f.renderer.saved_line_start, end);
  // The next frame starts at the end of this one.
  EXPECT_EQ(f.renderer.prepare_grid_lines(transform, m, 8, 256, 224).start, end);
}

TEST(GroundGrid, PolylineSegmentsWalkOneColumnAtATime) {
  DustRenderer::GridLinesFrame frame;
  frame.start = 10 | (20U << 16);
  frame.points[0] = {15, 24, 600};  // d = 14: marker at (14, 26), walk columns 12..8
  frame.points[1] = {16, 24, 400};  // d = 15: walk columns 13..12, near mark
  frame.count = 2;
  Framebuffer target(32, 32, 1);
  DustRenderer::draw_grid_lines_frame(frame, target, 9);
  std::vector<std::pair<int, int>> set;
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      if (pixel(target, x, y) == 9) set.emplace_back(x, y);
    }
  }
  // First segment: run 4, rise 4: after the first column y steps towards 20 every column.
  EXPECT_THAT(set, ::testing::UnorderedElementsAre(
                       std::pair{14, 26}, std::pair{12, 24}, std::pair{11, 24}, std::pair{10, 23},
                       std::pair{9, 22}, std::pair{8, 21}, std::pair{15, 26},
                       std::pair{13, 24},    // second segment (12, 24 again)
                       std::pair{14, 25}));  // depth 400: near mark
}

TEST(GroundGrid, RecordedLinesReplayAsDrawn) {
  Fixture f;
  const MatrixQ15 m = camera(32767, 32767);
  Framebuffer direct(256, 224, 2), recorded(256, 224, 2);
  RasterCommands commands(recorded.width, recorded.height);
  recorded.recorder = &commands;
  DustRenderer other = f.renderer;
  f.renderer.draw_grid_lines(eye(40, -200, -2500), m, 1, direct);
  other.draw_grid_lines(eye(40, -200, -2500), m, 1, recorded);
  recorded.recorder = nullptr;
  Framebuffer replayed(256, 224, 2);
  replay_raster_commands(commands, replayed, nullptr, true);
  EXPECT_GT(drawn(direct), 0U);
  EXPECT_EQ(direct.pixels, replayed.pixels);
}

}  // namespace
}  // namespace zorvane::render
