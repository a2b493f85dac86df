// The GPU background pass against the software background renderer
// (render/layers/background_renderer.cpp: BackgroundRenderer::draw_bg1, draw_bg2, draw_bg3) on
// synthetic picture-unit states: palette indices and tags exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/render/gpu/geometry/background_kit.h"
#include "tests/render/layers/layer2_kit.h"
#include "tests/render/layers/tunnel_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;

// Sizes are logical and are multiplied by the scale just before drawing: a case of 240 x 100 at
// scale 3 is compared on a 720 x 300 frame. Settings that a case does not name keep their
// defaults.
struct LayerCase {
  std::string name;
  // A function rather than a finished state, so that each state is built when its case runs and
  // the table holds only the recipes.
  std::function<TaviPpuState()> state;
  GpuBackgroundSettings settings;
  uint32_t width = 256;  // logical
  uint32_t scale = 1;
  uint32_t height = 224;  // logical
  bool blank = false;     // the layer is off: nothing is drawn
};

// Draws the case by both roads from one state object and one set of settings, so any difference
// comes from the renderers alone. Failures are not fatal and carry the case's name, so the cases
// that follow still run.
void expect_same_layer(const LayerCase& c) {
  const TaviPpuState state = c.state();
  const uint32_t width = c.width * c.scale;
  const uint32_t height = c.height * c.scale;
  const testing::Picture expected =
      testing::software_layer(state, c.settings, width, height, c.scale);
  const testing::Picture actual = testing::gpu_layer(state, c.settings, width, height, c.scale);
  EXPECT_EQ(testing::picture_difference(expected, actual, false), "") << c.name;
  // Every case but the switched-off layers draws a good part of the frame.
  const auto drawn = static_cast<size_t>(std::count_if(expected.frame.layer_tags.begin(),
                                                       expected.frame.layer_tags.end(),
                                                       [](uint8_t tag) { return tag != 0; }));
  // This works both ways. Two empty pictures would agree with each other, so a case that is meant
  // to draw fails if no pixel has a tag, and a switched-off layer fails if a single one has.
  // Counting the software picture is enough, as the GPU picture has just been compared with it.
  EXPECT_EQ(drawn == 0, c.blank) << c.name << ": " << drawn << " pixels drawn";
}

// The arguments are captured by value because the returned function runs long after this call has
// ended. `mode` is the console's BG mode, while the `mode` in a case's settings is the number of
// the layer to draw: the 8-bit case pairs BG mode 3 with settings mode 1.
std::function<TaviPpuState()> tiles(uint32_t layer, uint8_t mode, uint8_t map_size,
                                    bool large = false, uint32_t seed = 3) {
  return [=] { return testing::tile_layer_state(layer, mode, map_size, large, seed); };
}

// The base is called anew on each run and the change is applied to that fresh state, so no case
// can disturb another. The result has the same type as the base, so changes can be stacked.
template <typename Change>
std::function<TaviPpuState()> changed(std::function<TaviPpuState()> base, Change change) {
  return [base, change] {
    TaviPpuState s = base();
    change(s);
    return s;
  };
}

class BackgroundParity : public zorvane::testing::GpuDeviceTest {};

// The two blank cases switch a layer off in different ways: BG mode 0 for layer 1, and a
// main-screen mask of 1, which lacks layer 3's bit 4. The low digit of each mosaic value is the
// drawn layer's bit in that mask, 1 in 0x31 and 0x21 and 4 in 0x24.
TEST_F(BackgroundParity, LayersOneAndThree) {
  const auto high = TilePriorityPass::kHighOnly;
  const auto low = TilePriorityPass::kLowOnly;
  // The origins place the 256-column game area differently in the frame. With -20 on a 240-wide
  // frame it starts past the left edge and ends at column 236, four short of the right edge. With
  // 24 on a 304-wide frame 24 columns stay free on each side, enough for the margin of 21.
  const std::vector<LayerCase> cases{
      {.name = "layer 1, 4 bits, full width",
       .state = tiles(1, 1, 0),
       .settings = {.mode = 1, .full_width = true, .tag = 1},
       .width = 320},
      {.name = "layer 1, 8 bits in mode 3, 64 x 64 map, scale 2",
       .state = tiles(1, 3, 3),
       .settings = {.mode = 1, .origin_x = 32, .full_width = true},
       .width = 320,
       .scale = 2},
      {.name = "layer 1, large tiles, 64 wide, high priority",
       .state = tiles(1, 1, 1, true),
       .settings = {.mode = 1, .priority = high, .origin_x = 40, .tag = 2},
       .width = 336},
      {.name = "layer 1, low priority, 64 high, scale 3",
       .state = tiles(1, 2, 2),
       .settings = {.mode = 1, .priority = low, .origin_x = -20},
       .width = 240,
       .scale = 3,
       .height = 100},
      {.name = "layer 1, margin in mosaic blocks",
       .state = changed(tiles(1, 1, 0), [](TaviPpuState& s) { s.mosaic = 0x31; }),
       .settings = {.mode = 1, .origin_x = 24, .margin = 21, .mosaic_clip = true},
       .width = 304},
      {.name = "layer 1, margin without mosaic clipping",
       .state = changed(tiles(1, 1, 0), [](TaviPpuState& s) { s.mosaic = 0x21; }),
       .settings = {.mode = 1, .origin_x = 24, .margin = 21},
       .width = 304},
      {.name = "layer 1, text outline and transparent black",
       .state = changed(tiles(1, 1, 1),
                        [](TaviPpuState& s) {
                          // At 4 bits a palette has 16 colours, so entry 17 is colour 1 of palette
                          // 1, and entries 40 and 41 are colours 8 and 9 of palette 2. Only entry
                          // 17 is set to pure black here; the other two are dark or green but not
                          // zero.
                          s.cgram[17] = 0;
                          s.cgram[40] = zorvane::testing::bgr555(3, 4, 5);
                          s.cgram[41] = zorvane::testing::bgr555(2, 20, 1);
                        }),
       .settings = {.mode = 1, .origin_x = 8, .transparent_black = true, .text_outline = true},
       .width = 272,
       .scale = 2},
      {.name = "layer 1, tunnel high tiles stay in the game area",
       .state = changed(tiles(1, 1, 1), [](TaviPpuState& s) { s.tunnel_background = true; }),
       .settings = {.mode = 1, .priority = high, .origin_x = 64, .full_width = true},
       .width = 384},
      {.name = "layer 1 off in mode 0",
       .state = changed(tiles(1, 1, 0), [](TaviPpuState& s) { s.bg_mode = 0; }),
       .settings = {.mode = 1, .full_width = true},
       .blank = true},
      {.name = "layer 3, 2 bits, mosaic, scale 2",
       .state = changed(tiles(3, 1, 3), [](TaviPpuState& s) { s.mosaic = 0x24; }),
       .settings = {.mode = 3, .origin_x = 16, .full_width = true, .tag = 3},
       .width = 288,
       .scale = 2},
      {.name = "layer 3, large tiles, high priority",
       .state = tiles(3, 1, 1, true, 9),
       .settings = {.mode = 3, .priority = high, .origin_x = 50},
       .width = 400},
      {.name = "layer 3 not on the main screen",
       .state = changed(tiles(3, 1, 0), [](TaviPpuState& s) { s.main_screen_layers = 1; }),
       .settings = {.mode = 3, .full_width = true},
       .blank = true},
  };
  for (const LayerCase& c : cases) expect_same_layer(c);
}

// The wrappers from here on take no arguments, so the case table can name them directly as state
// functions, whatever optional arguments the kit's own functions accept.
TaviPpuState pattern() {
  return zorvane::testing::layer2_state();
}

TaviPpuState tunnel() {
  return zorvane::testing::TunnelKit().state;
}

TaviPpuState sloping_columns() {
  TaviPpuState s = pattern();
  zorvane::testing::set_column_entries(s, [](uint32_t j) {
    // The low 13 bits hold a value that climbs by 37 a column and wraps at 8192: column 0 has
    // 8180, column 1 has 8217 - 8192 = 25. Without the mask the carry would spill into the flag
    // bits above. Column 7 alone has flag 0x2000 in place of 0x4000, giving 0x20F7.
    return static_cast<uint16_t>((j == 7 ? 0x2000 : 0x4000) | ((8180 + 37 * j) & 0x1FFF));
  });
  return s;
}

TaviPpuState floor_columns() {
  TaviPpuState s = pattern();
  zorvane::testing::set_column_entries(
      s, [](uint32_t j) { return static_cast<uint16_t>(0x4000 | (90 + 3 * j)); });
  return s;
}

TaviPpuState per_line_scroll() {
  return zorvane::testing::per_line_scroll_state(1);
}

TaviPpuState per_line_scroll_mode3() {
  return zorvane::testing::per_line_scroll_state(3);
}

// A tunnel drawn on a 640-wide frame, the game area in the middle.
GpuBackgroundSettings tunnel_draw(TilePriorityPass pass, bool extensions) {
  // Origin 192 centres the 256-column game area, since 192 + 256 + 192 = 640; a case that uses
  // these settings has to be 640 wide to match. The pass and the extensions are the only things
  // that vary, so the tunnel cases can be compared with one another.
  return {.mode = 2,
          .priority = pass,
          .origin_x = 192,
          .full_width = true,
          .scroll_x = 128,
          .wrap_horizontally = true,
          .tunnel_extensions = extensions};
}

TaviPpuState high_walls_tunnel() {
  return zorvane::testing::high_walls_tunnel();
}

// The swaying tunnel with rows 10..19 on the lower part: the ceiling page is 280.
TaviPpuState swaying_tunnel_with_ceiling() {
  TaviPpuState s = zorvane::testing::swaying_tunnel();
  // Only these ten lines are overwritten; the others keep the sway the kit gave them.
  for (uint32_t y = 10; y < 20; ++y) s.bg2_line_vofs[y] = 280;
  return s;
}

TEST_F(BackgroundParity, LayerTwo) {
  const auto high = TilePriorityPass::kHighOnly;
  const auto low = TilePriorityPass::kLowOnly;
  // These flags share the `offset` field with the distance itself, so they are combined with it by
  // OR as unsigned values and then cast to the field's signed type. The first region carries 64
  // together with its flag, the third a plain -24.
  const uint32_t always = BackgroundUniqueRegion::kAlways;
  const uint32_t outside = BackgroundUniqueRegion::kOutsideOnly;
  // The first two regions overlap between columns 100 and 200 and rows 60 and 90 for colours 20 to
  // 60, with different fills and offsets. The picture there depends on how a renderer resolves the
  // overlap, so both must do it alike. The list is declared before the cases and outlives them.
  const std::vector<BackgroundUniqueRegion> regions{
      {.left = 0,
       .top = 0,
       .right = 200,
       .bottom = 90,
       .colour_min = 0,
       .colour_max = 60,
       .fill = 7,
       .offset = static_cast<int32_t>(64 | always)},
      {.left = 100,
       .top = 60,
       .right = 512,
       .bottom = 256,
       .colour_min = 20,
       .colour_max = 200,
       .fill = 0,
       .offset = static_cast<int32_t>(outside)},
      {.left = 300,
       .top = 0,
       .right = 512,
       .bottom = 40,
       .colour_min = 0,
       .colour_max = 255,
       .fill = 9,
       .offset = -24},
  };
  // The free columns beside the game area are not always equal: origin 64 leaves 64 on each side
  // of a 384-wide frame, but 64 and 80 on a 400-wide one. A renderer that assumed a centred game
  // area would differ in the latter.
  const std::vector<LayerCase> cases{
      {.name = "plain, full width",
       .state = pattern,
       .settings = {.mode = 2,
                    .origin_x = 64,
                    .full_width = true,
                    .tag = 2,
                    .scroll_x = 3,
                    .scroll_y = -9,
                    .wrap_horizontally = true},
       .width = 384},
      {.name = "game area, low pass, scale 2",
       .state = pattern,
       .settings =
           {.mode = 2, .priority = low, .origin_x = 30, .scroll_x = -70, .wrap_horizontally = true},
       .width = 320,
       .scale = 2},
      {.name = "one copy of a small map, transparent black",
       .state =
           changed(std::function<TaviPpuState()>([] { return zorvane::testing::layer2_state(0); }),
                   [](TaviPpuState& s) { s.cgram[20] = s.cgram[37] = 0; }),
       .settings = {.mode = 2,
                    .origin_x = 64,
                    .full_width = true,
                    .transparent_black = true,
                    .scroll_x = 40},
       .width = 448},
      {.name = "per-line scroll in mode 1 on a full-width draw",
       .state = per_line_scroll,
       .settings = {.mode = 2, .origin_x = 64, .full_width = true, .wrap_horizontally = true},
       .width = 384},
      {.name = "per-line scroll in mode 3, no wrap",
       .state = per_line_scroll_mode3,
       .settings = {.mode = 2, .origin_x = 64, .full_width = true},
       .width = 384},
      {.name = "large tiles, scale 3",
       .state = changed(std::function<TaviPpuState()>(pattern),
                        [](TaviPpuState& s) { s.bg2_large_tiles = true; }),
       .settings = {.mode = 2, .scroll_x = 7, .scroll_y = 300, .wrap_horizontally = true},
       .width = 300,
       .scale = 3},
      {.name = "mosaic",
       .state = changed(std::function<TaviPpuState()>(pattern),
                        [](TaviPpuState& s) { s.mosaic = 0x32; }),
       .settings = {.mode = 2,
                    .origin_x = 37,
                    .full_width = true,
                    .scroll_x = -5,
                    .wrap_horizontally = true},
       .width = 330},
      {.name = "mode-2 columns in the game area",
       .state = sloping_columns,
       .settings =
           {.mode = 2, .origin_x = 20, .scroll_x = 13, .scroll_y = 40, .wrap_horizontally = true},
       .width = 320},
      {.name = "mode-2 columns on a wide frame (least squares), terrain scatter",
       .state = sloping_columns,
       .settings = {.mode = 2,
                    .origin_x = 64,
                    .full_width = true,
                    .scroll_x = 13,
                    .wrap_horizontally = true,
                    .terrain_scatter = true,
                    .sky_source_min = 30},
       .width = 400},
      {.name = "mode-2 columns on a wide frame, scatter all, surface band",
       .state = sloping_columns,
       .settings = {.mode = 2,
                    .origin_x = 64,
                    .full_width = true,
                    .scroll_x = -200,
                    .wrap_horizontally = true,
                    .terrain_scatter_all = true,
                    .surface_rows = {40, 200}},
       .width = 400,
       .scale = 2},
      {.name = "floor memory",
       .state = floor_columns,
       .settings = {.mode = 2,
                    .origin_x = 32,
                    .full_width = true,
                    .wrap_horizontally = true,
                    .floor_memory = true},
       .width = 320},
      {.name = "sky source and single rows",
       .state = floor_columns,
       .settings =
           {.mode = 2, .origin_x = 32, .full_width = true, .single_rows = 4, .sky_source_min = 200},
       .width = 352},
      {.name = "regions",
       .state = pattern,
       .settings = {.mode = 2,
                    .origin_x = 64,
                    .full_width = true,
                    .scroll_x = 100,
                    .wrap_horizontally = true,
                    .regions = regions},
       .width = 400},
      {.name = "fitted tunnel",
       .state = tunnel,
       .settings = tunnel_draw(TilePriorityPass::kBoth, true),
       .width = 640},
      {.name = "fitted tunnel, high pass, scale 2",
       .state = high_walls_tunnel,
       .settings = tunnel_draw(high, true),
       .width = 640,
       .scale = 2},
      {.name = "fitted tunnel, low pass",
       .state = high_walls_tunnel,
       .settings = tunnel_draw(low, true),
       .width = 640},
      {.name = "tunnel without extensions",
       .state = tunnel,
       .settings = tunnel_draw(TilePriorityPass::kBoth, false),
       .width = 640},
      {.name = "tunnel that is not mirrored",
       .state =
           [] {
             zorvane::testing::TunnelKit kit;
             // The mirror has to be broken before the state is taken from the kit. The case still
             // asks for tunnel extensions, so both roads must reach the same decision about a
             // tunnel whose halves do not match.
             kit.break_mirror(400);
             return kit.state;
           },
       .settings = {.mode = 2,
                    .origin_x = 64,
                    .full_width = true,
                    .wrap_horizontally = true,
                    .tunnel_extensions = true},
       .width = 384},
      {.name = "swaying tunnel with black walls and a ceiling page",
       .state = swaying_tunnel_with_ceiling,
       .settings = {.mode = 2,
                    .origin_x = 192,
                    .full_width = true,
                    .transparent_black = true,
                    .wrap_horizontally = true,
                    .tunnel_extensions = true},
       .width = 640},
      {.name = "tunnel with the wide mode-2 clamp",
       .state = changed(std::function<TaviPpuState()>(tunnel),
                        [](TaviPpuState& s) {
                          s.bg_mode = 2;
                          // The tunnel's map is kept but drawn in BG mode 2 with the line table
                          // off, and the settings do not ask for extensions. This puts a tunnel
                          // picture through the road of the mode-2 column cases.
                          s.bg2_line_vofs_enabled = false;
                        }),
       .settings = {.mode = 2, .origin_x = 64, .full_width = true, .wrap_horizontally = true},
       .width = 384},
      {.name = "mode 1 line table on a wide frame (edge clamp)",
       .state = changed(std::function<TaviPpuState()>(pattern),
                        [](TaviPpuState& s) {
                          s.bg2_line_vofs_enabled = true;
                          for (uint32_t y = 0; y < 224; ++y) {
                            s.bg2_line_vofs[y] = static_cast<int16_t>(y / 4);
                          }
                        }),
       .settings = {.mode = 2,
                    .origin_x = 64,
                    .full_width = true,
                    .scroll_x = 500,
                    .wrap_horizontally = true},
       .width = 384},
      {.name = "layer 2 off the main screen",
       .state = changed(std::function<TaviPpuState()>(pattern),
                        [](TaviPpuState& s) { s.main_screen_layers = 0x1D; }),
       .settings = {.mode = 2, .full_width = true, .wrap_horizontally = true},
       .blank = true},
  };
  // The last case must come out blank: 0x1D has the low five bits set except bit 1, which lies
  // between layer 1's bit 0 and layer 3's bit 2 and belongs to layer 2.
  for (const LayerCase& c : cases) expect_same_layer(c);
}

}  // namespace
}  // namespace zorvane::render
