// What the user sees of the menus over a running game: a flight frame of the demo's first level
// composed with the options overlay open shows the menu's text over the darkened band, and the
// frame of a HUD-editor run is the game's own picture with the editor's bands, buttons and marks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/hud_editor_overlay.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "app/driver/loop/frame_loop_state.h"
#include "app/driver/loop/options_menu_drawer.h"
#include "app/input/input_bindings.h"
#include "app/menus/hud_layout_editor.h"
#include "app/window/software_presentation.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The demo's first level in flight, prepared and composed in process, presented on the CPU.
class MenusOverGame : public ::testing::Test {
 protected:
  MenusOverGame()
      : demo_(testing::demo_edition(false)),
        run_(demo_, testing::DemoSoundPorts::kConsoleEcho),
        symbols_(bind_presentation_symbols(demo_.symbols, false, false)),
        resources_(demo_.rom, demo_.symbols, 1),
        preparation_(resources_, symbols_),
        scene_(resources_, symbols_),
        composer_(resources_, symbols_),
        bindings_(false),
        drawer_(demo_.rom, demo_.symbols,
                {.game = run_.game,
                 .loop = loop_,
                 .bindings = bindings_,
                 .hud_layouts = resources_.hud_layouts,
                 .game_frame = resources_.canvas}) {
    run_.launch_level(kFirstLevel, 100);
    for (int i = 0; i < 30; ++i) run_.tick(0);
    game().renderer_mode = simulation::RendererMode::kSoftware;
  }

  simulation::GameSimulation& game() { return run_.game; }

  void compose(const FrameRequest& request, const CompositionRequest& composition) {
    if (preparation_.prepare(game(), request) == FrameRoad::kScene) {
      assemble_scene(scene_, game(), preparation_, request);
    }
    if (preparation_.values().menu_drawn) drawer_.draw(preparation_.clear_menu_canvas());
    composer_.compose(game(), preparation_.values(), preparation_.ticks(), composition,
                      environment_, *effects_);
  }

  // The composed canvas through the window's software road.
  std::vector<uint8_t> present(const PresentationEffects& effects) {
    std::vector<uint8_t> rgba;
    std::array<std::vector<uint8_t>, 2> bloom;
    ModelLayerPlanes model_layer;
    const PresentationSettings settings;
    presentation_.run(resources_.canvas, composer_.palette(), simulation::CircleEffectState{},
                      effects, {.settings = settings, .workers = workers_},
                      {.rgba = rgba, .bloom = bloom, .model_layer = model_layer}, false);
    return rgba;
  }

  static Rgb at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
    const size_t i = (size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }

  const testing::DemoEdition demo_;
  testing::DemoGame run_;
  const PresentationSymbols symbols_;
  FrameResources resources_;
  FramePreparation preparation_;
  SceneAssembly scene_;
  FrameComposer composer_;
  FrameLoopState loop_;
  InputBindings bindings_;
  OptionsMenuDrawer drawer_;
  const render::EnvironmentEffects environment_;
  std::unique_ptr<PresentationEffects> effects_ = std::make_unique<PresentationEffects>();
  render::RowWorkers workers_;
  SoftwarePresentation presentation_;
};

TEST_F(MenusOverGame, TheOptionsOverlayShowsItsTextOverTheFlight) {
  ASSERT_EQ(game().flow_state, simulation::GameFlowState::kLevel);
  compose({.tick = 1, .canvas_width = 256}, {});
  EXPECT_EQ(effects_->menu_text.frame, nullptr) << "no menu over a plain flight";
  const std::vector<uint8_t> flight = present(*effects_);

  ASSERT_TRUE(game().toggle_runtime_options());
  compose({.tick = 1, .canvas_width = 256}, {});
  ASSERT_EQ(effects_->menu_text.frame, &resources_.menu_canvas);
  EXPECT_EQ(effects_->menu_text.fade, 15);
  const std::vector<uint8_t> shown = present(*effects_);
  ASSERT_EQ(shown.size(), flight.size());

  // Every pixel the menu drew shows in its fixed colour; the rest of the band is the game at a
  // quarter of its brightness.
  const render::Framebuffer& menu = resources_.menu_canvas;
  const uint32_t width = resources_.canvas.width;
  size_t text_pixels = 0;
  size_t band_pixels = 0;
  for (uint32_t y = 0; y < menu.logical_height(); ++y) {
    for (uint32_t x = 0; x < menu.logical_width(); ++x) {
      const uint8_t value = menu.pixels[size_t{y} * menu.width + x];
      const Rgb colour = at(shown, width, x, y);
      if (value != 0) {
        ++text_pixels;
        if ((value & 0x0F) == 14) {
          EXPECT_EQ(colour, (Rgb{255, 255, 255})) << "selected text at " << x << "," << y;
        }
        continue;
      }
      if (y < 20 || y > 222 || x < 12 || x > 243) continue;
      ++band_pixels;
      const Rgb game = at(flight, width, x, y);
      EXPECT_EQ(colour, (Rgb{static_cast<uint8_t>(game.r >> 2), static_cast<uint8_t>(game.g >> 2),
                             static_cast<uint8_t>(game.b >> 2)}))
          << "band at " << x << "," << y;
    }
  }
  EXPECT_GT(text_pixels, 1000u) << "the main page's rows are drawn";
  EXPECT_GT(band_pixels, 10000u);
}

TEST_F(MenusOverGame, AHudEditorRunShowsTheGameWithTheEditor) {
  ASSERT_EQ(game().flow_state, simulation::GameFlowState::kLevel);
  const FrameRequest request{
      .tick = 1, .canvas_width = 256, .hud_editor_run = true, .hud_editor_open = true};
  compose(request, {});
  const render::Framebuffer plain = resources_.canvas;

  // The pointer rests on the shield's box.
  const HudEditorState editor{.active = true, .pointer_x = 30.0f, .pointer_y = 190.0f};
  compose(request, {.notice = {}, .trace = {}, .hud_editor = &editor});
  EXPECT_EQ(effects_->menu_text.frame, nullptr) << "the game is not darkened";

  const render::Framebuffer& canvas = resources_.canvas;
  const auto& palette = composer_.palette();
  const uint8_t dark = nearest_palette_index(palette, 48, 48, 60);
  const uint8_t light = nearest_palette_index(palette, 238, 238, 242);
  ASSERT_NE(dark, light) << "the level's palette tells the two apart";
  const auto pixel = [&](int32_t x, int32_t y) {
    return canvas.pixels[size_t(y) * canvas.width + size_t(x)];
  };

  // The bands: dark but for the title and the captions.
  size_t dark_top = 0;
  for (int32_t x = 0; x < 256; ++x) dark_top += pixel(x, 0) == dark ? 1 : 0;
  EXPECT_EQ(dark_top, 256u);
  for (int32_t x = 0; x < 256; ++x) EXPECT_EQ(pixel(x, 223), dark) << x;

  // The shield's marks at the corners of the box one pixel outside it.
  const HudBox shield = hud_element_box(1, 256, false, preparation_.values().hud_layout);
  for (const auto& [x, y] :
       {std::pair{shield.x - 1, shield.y - 1}, std::pair{shield.x + shield.width, shield.y - 1},
        std::pair{shield.x - 1, shield.y + shield.height},
        std::pair{shield.x + shield.width, shield.y + shield.height}}) {
    EXPECT_EQ(pixel(x, y), light) << "corner " << x << "," << y;
  }

  // Between the bands the game's own picture stays, apart from the marks' two 5-pixel arms.
  const auto in_mark = [&](int32_t x, int32_t y) {
    for (const int32_t cx : {shield.x - 1, shield.x + shield.width}) {
      for (const int32_t cy : {shield.y - 1, shield.y + shield.height}) {
        if ((y == cy && std::abs(x - cx) < 5) || (x == cx && std::abs(y - cy) < 5)) return true;
      }
    }
    return false;
  };
  // (The title's shadow may reach one row below the band.)
  size_t shown = 0;
  for (int32_t y = 12; y < 210; ++y) {
    for (int32_t x = 0; x < 256; ++x) {
      if (!in_mark(x, y)) {
        ASSERT_EQ(pixel(x, y), plain.pixels[size_t(y) * plain.width + size_t(x)]) << x << "," << y;
      }
      const render::Rgba8 colour = palette[pixel(x, y)];
      shown += colour.r + colour.g + colour.b != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(shown, 1000u) << "the flight is on screen";
}

// CUSTOMIZE SCREEN during a flight opens the editor in place over the options overlay: it is
// drawn once, into the frame, and no menu darkens the game behind it.
TEST_F(MenusOverGame, TheHudEditorOpenedInPlaceIsDrawnOnceOverTheUndarkenedGame) {
  ASSERT_TRUE(game().toggle_runtime_options());
  const FrameRequest request{.tick = 1, .canvas_width = 256, .hud_editor_open = true};
  compose(request, {});
  const render::Framebuffer plain = resources_.canvas;

  const HudEditorState editor{.active = true};
  compose(request, {.notice = {}, .trace = {}, .hud_editor = &editor});
  EXPECT_FALSE(preparation_.values().menu_drawn) << "the menu is hidden while the editor is open";
  EXPECT_EQ(effects_->menu_text.frame, nullptr) << "the game is not darkened";

  // One title band and one button band, the frame's own; the game between them as it was.
  const render::Framebuffer& canvas = resources_.canvas;
  const uint8_t dark = nearest_palette_index(composer_.palette(), 48, 48, 60);
  const auto pixel = [&](const render::Framebuffer& f, int32_t x, int32_t y) {
    return f.pixels[size_t(y) * f.width + size_t(x)];
  };
  for (int32_t x = 0; x < 256; ++x) {
    EXPECT_EQ(pixel(canvas, x, 0), dark) << x;
    EXPECT_EQ(pixel(canvas, x, 223), dark) << x;
  }
  for (int32_t y = 12; y < 210; ++y) {
    for (int32_t x = 0; x < 256; ++x) {
      ASSERT_EQ(pixel(canvas, x, y), pixel(plain, x, y)) << x << "," << y;
    }
  }
}

TEST(HudEditorOverlay, TheNearestColourIsTheLowestEntryOnTies) {
  std::array<render::Rgba8, 256> palette{};
  palette.fill({0, 0, 0, 255});
  palette[9] = {48, 48, 60, 255};
  palette[7] = {48, 48, 60, 255};
  palette[200] = {240, 240, 240, 255};
  EXPECT_EQ(nearest_palette_index(palette, 48, 48, 60), 7);
  EXPECT_EQ(nearest_palette_index(palette, 238, 238, 242), 200);
  EXPECT_EQ(nearest_palette_index(palette, 0, 0, 0), 0);
}

// Black but for a dark grey at 5 and a light grey at 9: the overlay's two colours.
std::array<render::Rgba8, 256> overlay_palette() {
  std::array<render::Rgba8, 256> palette{};
  palette.fill({0, 0, 0, 255});
  palette[5] = {50, 50, 60, 255};
  palette[9] = {240, 240, 240, 255};
  return palette;
}

TEST(HudEditorOverlay, TheButtonUnderThePointerIsOutlined) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  const render::ScaledTextRenderer text(demo.rom, demo.symbols);
  const std::array<render::Rgba8, 256> palette = overlay_palette();
  render::Framebuffer canvas(400, 224, 2);
  const int32_t c = 200;
  draw_hud_editor_overlay(
      canvas, text, palette,
      {.canvas_width = 400,
       .editor = {.active = true, .pointer_x = static_cast<float>(c), .pointer_y = 215.0f}});
  const auto pixel = [&](int32_t x, int32_t y) {
    return canvas.pixels[size_t(y) * 2 * canvas.width + size_t(x) * 2];
  };
  // CANCEL spans c - 38 to c + 37: its top row and both sides are light.
  for (int32_t x = c - 38; x <= c + 37; ++x) EXPECT_EQ(pixel(x, 210), 9) << x;
  for (int32_t y = 210; y <= 223; ++y) {
    EXPECT_EQ(pixel(c - 38, y), 9) << y;
    EXPECT_EQ(pixel(c + 37, y), 9) << y;
  }
  // RESET and APPLY are not outlined; the band is dark; nothing is marked between the bands.
  EXPECT_EQ(pixel(c - 120, 210), 5);
  EXPECT_EQ(pixel(c + 119, 223), 5);
  EXPECT_EQ(pixel(0, 5), 5);
  size_t marked = 0;
  for (int32_t y = 12; y < 210; ++y) {
    for (int32_t x = 0; x < 400; ++x) marked += pixel(x, y) != 0 ? 1 : 0;
  }
  EXPECT_EQ(marked, 0u);
}

// A layout that could not be saved keeps the editor open and says so above the buttons.
TEST(HudEditorOverlay, AFailedSaveIsShownAboveTheButtons) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  const render::ScaledTextRenderer text(demo.rom, demo.symbols);
  const std::array<render::Rgba8, 256> palette = overlay_palette();
  const auto drawn_rows = [&](std::string notice) {
    render::Framebuffer canvas(256, 224, 1);
    draw_hud_editor_overlay(canvas, text, palette,
                            {.editor = {.active = true, .notice = std::move(notice)}});
    size_t marked = 0;
    for (int32_t y = 190; y < 210; ++y) {
      for (int32_t x = 0; x < 256; ++x) marked += canvas.pixels[size_t(y) * 256 + x] != 0;
    }
    return marked;
  };
  EXPECT_EQ(drawn_rows(""), 0u);
  EXPECT_GT(drawn_rows(std::string(kHudLayoutSaveFailed)), 50u);
}

}  // namespace
}  // namespace zorvane::app
