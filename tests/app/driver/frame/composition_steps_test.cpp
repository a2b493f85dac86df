// The steps of the software road's composition, each on a small frame: where a driver layer
// goes, the ink layer's see-through colours, the top band, the overlay canvases and the window's
// effect request.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

#include "app/driver/frame/effect_request.h"
#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/host_ink_layer.h"
#include "app/driver/frame/late_layers.h"
#include "app/driver/frame/overlay_canvases.h"
#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;

// These two stand for a clip edge that is not limited, so a plain ink layer is composited without
// any cut.
constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
constexpr int32_t kAll = std::numeric_limits<int32_t>::max();

// Takes unscaled coordinates and reads the top left stored pixel of the scaled block. fb.width is
// used as the row stride in stored pixels, so only y and x are multiplied by the scale.
uint8_t composed_at(const render::Framebuffer& fb, int32_t x, int32_t y) {
  return fb
      .pixels[static_cast<size_t>(y) * fb.scale * fb.width + static_cast<size_t>(x) * fb.scale];
}

size_t coloured(const render::Framebuffer& fb) {
  return static_cast<size_t>(
      std::count_if(fb.pixels.begin(), fb.pixels.end(), [](uint8_t p) { return p != 0; }));
}

// The end sequence clips to 16..240 by 16..208, moved by game_left and against the scroll, then
// limited to the 256 by 224 game area. Scrolled by 40 and -30 with game_left 32, the left edge is
// 32 + 16 - 40 = 8, raised to 32, and the right is 232; the top is 46 and the bottom 238, cut to
// 224.
TEST(CompositionSteps, HostInkClipsByPreviewAndEndSequence) {
  const struct {
    const char* name;
    HostInkContext frame;
    bool preview;
    std::array<int32_t, 4> clip;  // left, top, right, bottom
  } cases[] = {
      {.name = "plain",
       .frame = {.game_left = 32},
       .preview = false,
       .clip = {kNone, kNone, kAll, kAll}},
      {.name = "preview", .frame = {.game_left = 32}, .preview = true, .clip = {56, 24, 168, 112}},
      {.name = "end sequence at rest",
       .frame = {.game_left = 0, .end_sequence_scene = true},
       .preview = false,
       .clip = {16, 16, 240, 208}},
      {.name = "end sequence scrolled",
       .frame = {.game_left = 32, .end_sequence_scene = true, .bg1_hofs = 40, .bg1_vofs = -30},
       .preview = false,
       .clip = {32, 46, 232, 224}},
      {.name = "end sequence scrolled left",
       .frame = {.game_left = 0, .end_sequence_scene = true, .bg1_hofs = -40, .bg1_vofs = 20},
       .preview = false,
       .clip = {56, 0, 256, 188}},
  };
  for (const auto& c : cases) {
    // The offsets 3 and 4 must come through unchanged and must not shift the clip, which is why
    // the expected rectangles show no trace of them.
    const render::LayerCompositeSettings s = host_ink_settings(c.frame, 3, 4, c.preview);
    EXPECT_EQ((std::array{s.clip_left, s.clip_top, s.clip_right, s.clip_bottom}), c.clip) << c.name;
    EXPECT_EQ(s.offset_x, 3) << c.name;
    EXPECT_EQ(s.offset_y, 4) << c.name;
    EXPECT_EQ(s.mosaic_layer, 1) << c.name;
    EXPECT_EQ(s.origin_x, c.frame.game_left) << c.name;
  }
}

TEST(CompositionSteps, SceneCapturesKeepTheCanvasBeforeTheScene) {
  render::Framebuffer canvas(8, 8, 1);
  canvas.set(0, 0, 7);
  render::Framebuffer scene(8, 8, 1);
  scene.set(1, 1, 9);
  HostInkLayers layers;
  // The second argument asks for the reflection capture and the third for the camera response.
  // Both are decided per frame, before the composing call that fills them.
  layers.begin_frame({}, true, false);
  layers.compose_host_ink_layer(scene, canvas, 0, 0, false, true);
  ASSERT_TRUE(layers.reflection_capture());
  // The capture has the canvas's 7 but not the scene's 9, so it must be a copy taken before the
  // scene is composed. A reference to the canvas would show both.
  EXPECT_EQ(composed_at(*layers.reflection_capture(), 0, 0), 7);
  EXPECT_EQ(composed_at(*layers.reflection_capture(), 1, 1), 0);
  EXPECT_EQ(composed_at(canvas, 1, 1), 9);
  EXPECT_FALSE(layers.camera_world());  // the camera response is off

  // Starting a frame without the request also has to drop the old capture, or a reader would get
  // the previous frame's picture.
  layers.begin_frame({}, false, false);
  EXPECT_FALSE(layers.reflection_capture());
}

TEST(CompositionSteps, InkTurnsItsBlackColoursTransparent) {
  // Blackness is judged by the colour an index points to, not by the index. Of the ink's 2, 3, 4
  // and 5, only 3 has a colour other than black, so it alone survives.
  std::array<uint16_t, 256> cgram{};
  cgram[3] = 0x7FFF;
  cgram[4] = 0x8000;  // bit 15 is not a colour bit: still black
  render::Framebuffer ink(4, 1, 2);
  ink.enable_layer_tags(true);
  ink.begin_write_coverage();
  for (int32_t x = 0; x < 4; ++x) ink.set(x, 0, static_cast<uint8_t>(x + 2));  // 2, 3, 4, 5
  // Drawing the test ink marked its pixels as written. Resetting the coverage leaves only what
  // clear_black_ink marks itself.
  std::fill(ink.coverage.begin(), ink.coverage.end(), uint8_t{0});
  clear_black_ink(ink, cgram);
  EXPECT_EQ(composed_at(ink, 0, 0), 0);
  EXPECT_EQ(composed_at(ink, 1, 0), 3);
  EXPECT_EQ(composed_at(ink, 2, 0), 0);
  EXPECT_EQ(composed_at(ink, 3, 0), 0);
  EXPECT_EQ(ink.coverage[0], 1);  // a cleared pixel counts as written
  // Coverage is indexed by stored pixels: at scale 2, index 2 is the start of column 1, the kept
  // colour 3.
  EXPECT_EQ(ink.coverage[2], 0);  // the kept one was not touched here
  EXPECT_EQ(ink.layer_tags[0], static_cast<uint8_t>(render::PixelLayer::Overlay));
}

TEST(CompositionSteps, TopBandTakesTheFirstBlackColour) {
  EXPECT_TRUE(top_band_blanked(GameFlowState::kLevel, false, 0x20));
  EXPECT_FALSE(top_band_blanked(GameFlowState::kLevel, true, 0x20));
  // 0xDF is every bit of the byte except 0x20, so this shows that the band depends on that one
  // bit.
  EXPECT_FALSE(top_band_blanked(GameFlowState::kLevel, false, 0xDF));
  EXPECT_FALSE(top_band_blanked(GameFlowState::kTraining, false, 0x20));

  std::array<uint16_t, 256> cgram;
  cgram.fill(0x001F);
  render::Framebuffer canvas(300, 20, 1);
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), uint8_t{9});
  blank_top_band(canvas, cgram);  // no black colour at all: index 0
  // The band is the top 16 rows, 0 to 15, over the whole canvas width and not just 256 columns.
  EXPECT_EQ(composed_at(canvas, 299, 15), 0);
  EXPECT_EQ(composed_at(canvas, 0, 16), 9);

  // With two black entries the lower index wins, so the band becomes 40 and not 41. The second
  // call also has to overwrite the 0 left by the first.
  cgram[40] = 0;
  cgram[41] = 0;
  blank_top_band(canvas, cgram);
  EXPECT_EQ(composed_at(canvas, 0, 0), 40);
  EXPECT_EQ(composed_at(canvas, 299, 15), 40);
  EXPECT_EQ(composed_at(canvas, 150, 16), 9);
}

TEST(CompositionSteps, TheColourWindowIsTheFixedColour) {
  // The red, green and blue values all differ, so a swapped channel would be caught. Without the
  // valid flag the result is inactive.
  const FixedColour colour = fixed_colour_of({.valid = true,
                                              .subtract = true,
                                              .half = false,
                                              .layers = 0x13,
                                              .red = 31,
                                              .green = 4,
                                              .blue = 9});
  EXPECT_TRUE(colour.active);
  EXPECT_TRUE(colour.subtract);
  EXPECT_FALSE(colour.half);
  EXPECT_EQ(colour.layer_mask, 0x13);
  EXPECT_EQ((std::array{colour.red, colour.green, colour.blue}),
            (std::array<uint8_t, 3>{31, 4, 9}));
  EXPECT_FALSE(fixed_colour_of({}).active);
}

TEST(CompositionSteps, ControlsPreviewAndStretch) {
  // The test flight has the preview even with a negative second argument, while in the menu it is
  // there at 0 and gone at -128.
  EXPECT_TRUE(controls_preview(GameFlowState::kControlsTestFlight, -1));
  EXPECT_TRUE(controls_preview(GameFlowState::kControlsMenu, 0));
  EXPECT_FALSE(controls_preview(GameFlowState::kControlsMenu, -128));
  EXPECT_FALSE(controls_preview(GameFlowState::kLevel, 0));

  // The first flag needs a canvas wider than 256 as well as full height: 320 columns without full
  // height give neither. The second comes from a tall viewport at 256 columns, from the end
  // sequence, or from stage results, but for those only while the wipe runs.
  const struct {
    StretchInputs in;
    std::array<bool, 2> stretch;
  } cases[] = {
      {.in = {.canvas_width = 256, .full_height = true, .tall_viewport = true},
       .stretch = {false, true}},
      {.in = {.canvas_width = 320, .full_height = true}, .stretch = {true, false}},
      {.in = {.canvas_width = 320, .full_height = false}, .stretch = {false, false}},
      {.in = {.end_sequence_scene = true}, .stretch = {false, true}},
      {.in = {.stage_results = true, .wipe_active = true}, .stretch = {false, true}},
      {.in = {.stage_results = true, .wipe_active = false}, .stretch = {false, false}},
      {.in = {.stage_results = false, .wipe_active = true}, .stretch = {false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_stretch(c.in), c.stretch);
}

TEST(CompositionSteps, EffectRequestCarriesBrightnessAndOverlays) {
  std::array<render::Rgba8, 256> palette{};
  palette[5] = {10, 20, 30, 255};
  render::EnvironmentEffects environment;
  environment.kind = 3;
  render::Framebuffer menu(320, 224, 1);
  render::Framebuffer fps(64, 12, 1);
  render::Framebuffer scene(320, 192, 2);
  simulation::WindowWipeState wipe;
  wipe.active = true;
  wipe.band_valid = true;
  wipe.band_top = 10.5;
  wipe.band_bottom = 90.25;
  PresentationEffects effects;
  // The request object is deliberately dirty before the call, since a caller may keep one from
  // frame to frame.
  effects.hdr = 3;  // the previous frame's request is not carried over
  fill_effect_request({.brightness = 6,
                       .palette = palette,
                       .menu_canvas = &menu,
                       .fps_canvas = &fps,
                       .canvas_width = 320,
                       .dim = 12,
                       .scene_layer = &scene,
                       .viewport_y = 16,
                       .wipe = &wipe,
                       .controls_preview = true,
                       .game_left = 32},
                      environment, effects);
  EXPECT_EQ(effects.master_brightness, 6);
  EXPECT_EQ(effects.menu_text.frame, &menu);
  EXPECT_EQ(effects.menu_text.fade, 6);  // the pre-game menu fades with the display
  EXPECT_EQ(effects.menu_text.band_x0, 12);
  EXPECT_EQ(effects.menu_text.band_x1, 243);
  EXPECT_EQ(effects.fps_counter.frame, &fps);
  // The counter sits 4 pixels in from the right edge and from the top: 320 - 64 - 4 = 252.
  EXPECT_EQ(effects.fps_counter.x, 252);
  EXPECT_EQ(effects.fps_counter.y, 4);
  EXPECT_EQ(effects.confirmation, nullptr);
  EXPECT_EQ(effects.dim.level, 12);
  // The scene layer is excluded from the dimming and placed at viewport_y, so the exclusion lines
  // up with where the scene is shown.
  EXPECT_EQ(effects.dim.exclusion, &scene);
  EXPECT_EQ(effects.dim.y, 16);
  EXPECT_TRUE(effects.window_wipe.horizontal);
  EXPECT_EQ(effects.window_wipe.band_bottom, 90.25);
  EXPECT_TRUE(effects.circle_clip.active);
  // The preview's horizontal limits are 24 and 136 from game_left, here 32 + 24 = 56 and 32 + 136
  // = 168. These match the preview clip of the host ink above, and the two must stay equal for
  // layer and circle to line up.
  EXPECT_EQ(effects.circle_clip.x0, 56);
  EXPECT_EQ(effects.circle_clip.x1, 168);
  EXPECT_EQ(effects.environment.kind, 3u);
  // Brightness runs from 0 to 15, so 6 becomes a gain of 0.4. The kind set by the caller is kept,
  // while gain and palette are filled in from the frame.
  EXPECT_FLOAT_EQ(effects.environment.gain, 6.0f / 15.0f);
  EXPECT_EQ(effects.environment.palette[5], palette[5]);
  EXPECT_EQ(effects.hdr, 0);
  EXPECT_EQ(effects.overlay_layers[0].brightness, 30u);
  EXPECT_FLOAT_EQ(effects.depth_enhancements.focus_distance, 500.0f);

  // The same effects object is used again with fewer inputs. The counter, dim level and circle
  // clip from the first call must go back to off, not linger.
  fill_effect_request({.brightness = 6,
                       .palette = palette,
                       .menu_canvas = &menu,
                       .menu_band_first = 4,
                       .menu_band_last = 251,
                       .options_overlay = true},
                      environment, effects);
  EXPECT_EQ(effects.menu_text.fade, 15);    // the options overlay is always fully lit
  EXPECT_EQ(effects.menu_text.band_x0, 4);  // a page that widens the band
  EXPECT_EQ(effects.menu_text.band_x1, 251);
  EXPECT_EQ(effects.fps_counter.frame, nullptr);
  EXPECT_EQ(effects.dim.level, 0);
  EXPECT_FALSE(effects.circle_clip.active);
}

// The demo cartridge's font, built once for the suite.
class OverlayCanvases : public ::testing::Test {
 protected:
  // The renderer is built from the edition's ROM and symbols, so the edition is made first and
  // deleted last. Both are shared by the suite's tests, which see the renderer only through a
  // const reference.
  static void SetUpTestSuite() {
    edition_ = new testing::DemoEdition(testing::demo_edition(false));
    text_ = new render::ScaledTextRenderer(edition_->rom, edition_->symbols);
  }
  static void TearDownTestSuite() {
    delete text_;
    delete edition_;
    text_ = nullptr;
    edition_ = nullptr;
  }
  static testing::DemoEdition* edition_;
  static render::ScaledTextRenderer* text_;
  // Bound anew for each test's fixture object, which gtest constructs after SetUpTestSuite, so the
  // pointer is already set when it is dereferenced.
  const render::ScaledTextRenderer& text = *text_;
};

testing::DemoEdition* OverlayCanvases::edition_ = nullptr;
render::ScaledTextRenderer* OverlayCanvases::text_ = nullptr;

TEST_F(OverlayCanvases, FpsCanvasIsClearedEveryFrame) {
  render::Framebuffer canvas(kFpsCanvasWidth, kFpsCanvasHeight, 1);
  draw_fps_canvas(text, canvas, 60u);
  EXPECT_GT(coloured(canvas), 0u);
  // The digits use index 1 alone on a background of 0; another index here would mean a stray
  // colour in the overlay.
  EXPECT_TRUE(std::all_of(canvas.pixels.begin(), canvas.pixels.end(),
                          [](uint8_t p) { return p == 0 || p == 1; }));
  // No value means no counter, yet the call must still clear the canvas, or the 60 drawn just
  // before would stay visible.
  draw_fps_canvas(text, canvas, std::nullopt);
  EXPECT_EQ(coloured(canvas), 0u);
}

TEST_F(OverlayCanvases, ExitConfirmationUnderlinesTheChoice) {
  render::Framebuffer canvas(kDialogCanvasWidth, kDialogCanvasHeight, 1);
  // Returns the first and last coloured column of row 35, where the underline lies, or -1 twice if
  // the row is empty. Both ends are inclusive, hence the + 1 when the widths are compared below.
  const auto underline = [&] {
    std::array<int32_t, 2> span{-1, -1};
    for (int32_t x = 0; x < static_cast<int32_t>(kDialogCanvasWidth); ++x) {
      if (composed_at(canvas, x, 35) == 0) continue;
      if (span[0] < 0) span[0] = x;
      span[1] = x;
    }
    return span;
  };
  draw_dialog_canvas(text, canvas, {.exit_confirm = true, .exit_yes = true});
  const auto yes = underline();
  draw_dialog_canvas(text, canvas, {.exit_confirm = true, .exit_yes = false});
  const auto no = underline();
  // Widths are measured with the same renderer instead of written down, so the checks follow the
  // font of the demo cartridge.
  const auto yes_width = static_cast<int32_t>(text.measure_ascii("YES"));
  const auto no_width = static_cast<int32_t>(text.measure_ascii("NO"));
  EXPECT_EQ(yes[1] - yes[0] + 1, yes_width);
  EXPECT_EQ(no[1] - no[0] + 1, no_width);
  // The pair is centred with seven spaces' width between the words.
  const auto gap = static_cast<int32_t>(text.measure_ascii("       "));
  EXPECT_EQ(no[0], yes[0] + yes_width + gap);
  // The whole group of word, gap and word is centred in 112 columns, so the left word's start also
  // depends on the width of the right one.
  EXPECT_EQ(yes[0], (112 - (yes_width + gap + no_width)) / 2);

  // An empty state must wipe the confirmation drawn before it, just as the counter canvas is
  // wiped.
  draw_dialog_canvas(text, canvas, {});
  EXPECT_EQ(coloured(canvas), 0u);
  draw_dialog_canvas(text, canvas, {.slot_picker = true, .slot = 7});
  EXPECT_GT(coloured(canvas), 0u);
}

TEST_F(OverlayCanvases, PlainMenuPanelClearsItsRectangle) {
  render::Framebuffer menu(256, 224, 1);
  // A background of 3 makes the cleared panel visible: inside it turns to 0, outside the 3 has to
  // stay.
  std::fill(menu.pixels.begin(), menu.pixels.end(), uint8_t{3});
  draw_plain_menu_notices(text, menu, std::nullopt, {.slot_picker = true, .slot = 2});
  // The panel is 156 columns wide, 128 - 78 = 50 to 128 + 77 = 205 inclusive, and row 135 is its
  // last. Each inner pixel is checked against a neighbour just outside.
  EXPECT_EQ(composed_at(menu, 49, 88), 3);    // just left of the panel
  EXPECT_EQ(composed_at(menu, 50, 88), 0);    // W/2 - 78
  EXPECT_EQ(composed_at(menu, 205, 135), 0);  // W/2 + 77
  EXPECT_EQ(composed_at(menu, 206, 135), 3);
  EXPECT_EQ(composed_at(menu, 100, 136), 3);
  // The notice is drawn with index 126, which neither the fill nor the cleared panel uses, so a
  // match can only be text.
  const auto text_pixels =
      std::count_if(menu.pixels.begin(), menu.pixels.end(), [](uint8_t p) { return p == 126; });
  EXPECT_GT(text_pixels, 0);

  render::Framebuffer quiet(256, 224, 1);
  // With neither a counter nor a dialog the menu is left untouched; a counter value alone is
  // enough to draw something.
  draw_plain_menu_notices(text, quiet, std::nullopt, {});
  EXPECT_EQ(coloured(quiet), 0u);
  draw_plain_menu_notices(text, quiet, 59u, {});
  EXPECT_GT(coloured(quiet), 0u);
}

}  // namespace
}  // namespace zorvane::app
