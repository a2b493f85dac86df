// Layer 2's three roads must agree: the run path (tunnels on full-width frames) and the scanline
// path against the per-pixel path, which handles every state; and a draw split into bands on the
// row workers against the same draw on one thread.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "render/layers/layer2.h"
#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "tests/render/layers/layer2_kit.h"
#include "tests/render/layers/tunnel_kit.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;
using testing::draw;
using testing::layer2_frame;
using testing::same_planes;
using testing::TunnelKit;

TaviPpuState pattern() {
  return testing::layer2_state();
}

TaviPpuState tunnel() {
  return TunnelKit().state;
}

// The kit is built anew on each call, so breaking its mirror here cannot affect the states that
// the other tunnel helpers return.
TaviPpuState broken_tunnel() {
  TunnelKit kit;
  kit.break_mirror(400);
  return kit.state;
}

TaviPpuState high_walls_tunnel() {
  return testing::high_walls_tunnel();
}

TaviPpuState swaying_tunnel() {
  return testing::swaying_tunnel();
}

// Mode 1 with line metadata on a full-width draw takes the per-pixel path: mode 3 here.
TaviPpuState per_line_scroll() {
  return testing::per_line_scroll_state(3);
}

// Two palette entries are set to zero so that a draw with transparent_black has black pixels to
// hide.
TaviPpuState small_map() {
  TaviPpuState s = testing::layer2_state(0);
  s.cgram[20] = s.cgram[37] = 0;
  return s;
}

TaviPpuState large_tiles() {
  TaviPpuState s = pattern();
  s.bg2_large_tiles = true;
  return s;
}

// Asks layer2_path for its choice without drawing anything. The cases come in near pairs that
// differ by one condition, such as full width or a recorder, so a failure points at the condition
// that was misjudged. A case that names no path expects the scanline path.
TEST(Layer2Paths, ChoiceFollowsTheOptions) {
  struct Case {
    const char* name;
    std::function<TaviPpuState()> state = pattern;
    Layer2Options options{};
    bool recorder = false;
    Layer2Path path = Layer2Path::kScanline;
  };
  // The options refer to this region by address, so it must stay alive until the loop below has
  // finished.
  const BackgroundUniqueRegion region{.right = 10, .bottom = 10};
  const Case cases[] = {
      {.name = "plain", .options = {.full_width = true}},
      {.name = "tunnel on a full-width draw",
       .state = tunnel,
       .options = {.full_width = true, .tunnel_extensions = true},
       .path = Layer2Path::kRun},
      {.name = "tunnel without horizontal wrap",
       .state = tunnel,
       .options = {.full_width = true, .wrap_horizontally = false},
       .path = Layer2Path::kPerPixel},
      {.name = "tunnel while recording",
       .state = tunnel,
       .options = {.full_width = true},
       .recorder = true,
       .path = Layer2Path::kPerPixel},
      {.name = "tunnel in the game area", .state = tunnel},
      {.name = "tunnel with the wide mode-2 clamp",
       .state =
           [] {
             TaviPpuState s = tunnel();
             // Line scroll is switched off along with the change to mode 2, which leaves the mode
             // itself as the reason for the per-pixel path.
             s.bg_mode = 2, s.bg2_line_vofs_enabled = false;
             return s;
           },
       .options = {.full_width = true},
       .path = Layer2Path::kPerPixel},
      {.name = "mosaic",
       .state =
           [] {
             TaviPpuState s = pattern();
             s.mosaic = 0x32;
             return s;
           },
       .path = Layer2Path::kPerPixel},
      {.name = "mode-2 column offsets",
       .state =
           [] {
             TaviPpuState s = pattern();
             // Neither setting is enough by itself: column offsets apply in mode 2 with the enable
             // flag set.
             s.bg_mode = 2, s.bg2_vertical_offsets_enabled = true;
             return s;
           },
       .path = Layer2Path::kPerPixel},
      {.name = "mode 1 line metadata on a full-width draw",
       .state =
           [] {
             TaviPpuState s = pattern();
             // The same state appears again in the next case without full_width and then stays on
             // the scanline path, so the frame's extent decides here, not the line scroll alone.
             s.bg2_line_vofs_enabled = true;
             return s;
           },
       .options = {.full_width = true},
       .path = Layer2Path::kPerPixel},
      {.name = "mode 1 line metadata in the game area",
       .state =
           [] {
             TaviPpuState s = pattern();
             s.bg2_line_vofs_enabled = true;
             return s;
           }},
      {.name = "regions", .options = {.regions = {&region, 1}}, .path = Layer2Path::kPerPixel},
      {.name = "single rows", .options = {.single_rows = 2}, .path = Layer2Path::kPerPixel},
      {.name = "terrain scatter",
       .options = {.terrain_scatter = true},
       .path = Layer2Path::kPerPixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer f(384, 224, 1);
    RasterCommands commands(f.width, f.height);
    // The path depends on the frame as well as on state and options: an attached recorder moves
    // the tunnel from the run path to the per-pixel path.
    if (c.recorder) f.recorder = &commands;
    EXPECT_EQ(layer2_path(c.state(), c.options, f), c.path);
  }
}

// One draw made twice, once on the path it takes by itself and once forced per pixel. The path
// field pins down the first, so that the comparison does not turn into per-pixel against
// per-pixel.
struct AgreementCase {
  const char* name;
  std::function<TaviPpuState()> state = pattern;
  Layer2Options options{};
  uint32_t width = 384;
  uint32_t scale = 1;
  Layer2Path path = Layer2Path::kScanline;  // what the draw takes without forcing
};

// Origins and widths are chosen so that margins pass the map's edges. In the 640-wide tunnels with
// scroll 128 and origin 192, screen column 0 shows map column 128 - 192 = -64 and column 639 shows
// 575, both beyond a 512-column map. The small map with scroll 40 and origin 64 covers columns 24
// to 279 of 448 and leaves the rest empty, because it does not wrap.
const AgreementCase kAgreementCases[] = {
    {.name = "full width",
     .options = {.layer_scroll_x = 3, .layer_scroll_y = -9, .origin_x = 64, .full_width = true}},
    {.name = "game area", .options = {.layer_scroll_x = -70, .origin_x = 30}},
    {.name = "negative origin", .options = {.layer_scroll_x = 12, .origin_x = -21}},
    {.name = "low pass",
     .options = {.layer_scroll_y = 5, .pass = TilePriorityPass::kLowOnly, .full_width = true}},
    {.name = "high pass at scale 2",
     .options = {.pass = TilePriorityPass::kHighOnly, .origin_x = 64, .full_width = true},
     .scale = 2},
    {.name = "one copy of a small map",
     .state = small_map,
     .options = {.layer_scroll_x = 40,
                 .origin_x = 64,
                 .full_width = true,
                 .wrap_horizontally = false,
                 .transparent_black = true},
     .width = 448},
    {.name = "per-line scroll",
     .state = per_line_scroll,
     .options = {.origin_x = 64, .full_width = true, .wrap_horizontally = false}},
    {.name = "large tiles at scale 3",
     .state = large_tiles,
     .options = {.layer_scroll_x = 7, .layer_scroll_y = 300},
     .width = 300,
     .scale = 3},
    {.name = "fitted tunnel",
     .state = tunnel,
     .options =
         {.layer_scroll_x = 128, .origin_x = 192, .full_width = true, .tunnel_extensions = true},
     .width = 640,
     .path = Layer2Path::kRun},
    {.name = "fitted tunnel, low pass at scale 2",
     .state = high_walls_tunnel,
     .options = {.layer_scroll_x = 128,
                 .pass = TilePriorityPass::kLowOnly,
                 .origin_x = 192,
                 .full_width = true,
                 .tunnel_extensions = true},
     .width = 640,
     .scale = 2,
     .path = Layer2Path::kRun},
    {.name = "fitted tunnel, high pass",
     .state = high_walls_tunnel,
     .options = {.layer_scroll_x = 128,
                 .pass = TilePriorityPass::kHighOnly,
                 .origin_x = 192,
                 .full_width = true,
                 .tunnel_extensions = true},
     .width = 640,
     .path = Layer2Path::kRun},
    {.name = "tunnel without extensions",
     .state = tunnel,
     .options = {.layer_scroll_x = 128, .origin_x = 192, .full_width = true},
     .width = 640,
     .path = Layer2Path::kRun},
    {.name = "tunnel that is not mirrored",
     .state = broken_tunnel,
     .options = {.origin_x = 64, .full_width = true, .tunnel_extensions = true},
     .path = Layer2Path::kRun},
    {.name = "swaying tunnel with black walls",
     .state = swaying_tunnel,
     .options = {.origin_x = 192,
                 .full_width = true,
                 .transparent_black = true,
                 .tunnel_extensions = true},
     .width = 640,
     .path = Layer2Path::kRun},
};

// Treats the per-pixel path as the reference, so a new rule must be added there as well as in the
// fast paths for this test to hold.
TEST(Layer2Paths, FastPathsMatchThePerPixelPath) {
  for (const AgreementCase& c : kAgreementCases) {
    SCOPED_TRACE(c.name);
    const TaviPpuState s = c.state();
    Framebuffer fast = layer2_frame(c.width, c.scale);
    fast.enable_layer_tags(true);
    fast.current_tag = 2;
    // Copied after the tags are enabled and the current tag is set, so both frames have the same
    // planes and the same starting contents; any difference then comes from the drawing.
    Framebuffer per_pixel = fast;
    // Must be asked before drawing and without forcing, since the draw below is expected to take
    // this same path.
    ASSERT_EQ(layer2_path(s, c.options, fast), c.path);
    draw(s, c.options, fast);
    draw(s, c.options, per_pixel, true);
    EXPECT_TRUE(same_planes(fast, per_pixel));
    // Two empty frames would agree as well, so a minimum of covered entries is required.
    EXPECT_GT(std::count(fast.coverage.begin(), fast.coverage.end(), 1), 1000);
  }
}

TEST(Layer2Paths, RecordedDrawingReplaysToTheDirectDrawing) {
  // Unforced, this state takes the scanline path on a plain frame; forced, it takes the per-pixel
  // path. Both have to record commands that rebuild the direct drawing.
  for (const bool per_pixel : {false, true}) {
    const TaviPpuState s = per_line_scroll();
    const Layer2Options options{.origin_x = 40, .full_width = true, .wrap_horizontally = false};
    Framebuffer direct(336, 224, 2);
    draw(s, options, direct, per_pixel);
    Framebuffer recorded(336, 224, 2);
    RasterCommands commands(recorded.width, recorded.height);
    recorded.recorder = &commands;
    draw(s, options, recorded, per_pixel);
    Framebuffer replayed(336, 224, 2);
    replay_raster_commands(commands, replayed, nullptr, false);
    EXPECT_EQ(replayed.pixels, direct.pixels) << per_pixel;
  }
}

// Entry j scrolls its column by 90 + 3j, so neighbouring columns wrap at different rows. On a map
// 256 rows high, entry 0 starts the map again at screen row 166 and entry 10 at row 136.
TaviPpuState floor_state() {
  TaviPpuState s = pattern();
  testing::set_column_entries(
      s, [](uint32_t j) { return static_cast<uint16_t>(0x4000 | (90 + 3 * j)); });
  return s;
}

// Draws each case on one thread and again with row workers, and requires all compared planes to
// match. Floor memory is the delicate case: a pixel may repeat a colour drawn higher up in its
// column, so a column cannot be cut into independent bands of rows.
TEST(Layer2Paths, BandsOnTheRowWorkersMatchOneThread) {
  // The offset field holds the flags and the horizontal shift together: matching pixels are taken
  // from 64 map columns further on, and fill 7 steps in where that place is transparent. The cases
  // refer to this array, so it has to outlive them.
  const BackgroundUniqueRegion regions[] = {
      {.left = 0,
       .top = 0,
       .right = 512,
       .bottom = 100,
       .colour_min = 0,
       .colour_max = 60,
       .fill = 7,
       .offset = 64 | static_cast<int32_t>(BackgroundUniqueRegion::kAlways)}};
  struct Case {
    const char* name;
    std::function<TaviPpuState()> state;
    Layer2Options options{};
    uint32_t scale = 1;
  };
  const Case cases[] = {
      {.name = "scanline", .state = pattern, .options = {.origin_x = 64, .full_width = true}},
      {.name = "run",
       .state = tunnel,
       .options =
           {.layer_scroll_x = 128, .origin_x = 64, .full_width = true, .tunnel_extensions = true}},
      {.name = "per pixel with regions at scale 2",
       .state = per_line_scroll,
       .options = {.origin_x = 64, .full_width = true, .regions = regions},
       .scale = 2},
      {.name = "floor memory in column bands",
       .state = floor_state,
       .options = {.origin_x = 64, .full_width = true, .floor_memory = true}},
  };
  // One set of workers serves all the cases in turn, so state left over from an earlier draw would
  // show up as a mismatch in a later one.
  RowWorkers workers;
  workers.set_worker_count(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TaviPpuState s = c.state();
    Framebuffer serial = layer2_frame(384, c.scale);
    // Copied before either draw, so both frames start from the same contents and untouched pixels
    // compare equal.
    Framebuffer banded = serial;
    draw(s, c.options, serial);
    // The false keeps the path unforced, so each case is banded on the path its state and options
    // select.
    draw(s, c.options, banded, false, &workers);
    EXPECT_TRUE(same_planes(serial, banded));
  }
}

}  // namespace
}  // namespace zorvane::render
