// One options menu over the demo cartridge: the booted simulation (in the pre-game menu), the
// text renderer over its font, and the driver-side records the drawer reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/menus/options_menu.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app::menus_test {

// Both built once per test program: the cartridge build and the boot are the slow parts.
inline const testing::DemoEdition& demo() {
  static const testing::DemoEdition edition = testing::demo_edition(false);
  return edition;
}

struct MenuFixture {
  simulation::GameSimulation game{demo().rom, demo().symbols, "BOOT", {}, true};
  render::ScaledTextRenderer text{demo().rom, demo().symbols};
  render::Framebuffer canvas{256, 224, 1};
  render::Framebuffer game_frame{256, 224, 1};
  HudEditorState hud_editor;
  RemapState remap;
  HudLayoutProfiles hud_layouts{};
  InputBindings bindings{false};
  MenuUpdateFacts updates{.status = {}, .installed_version = "1.2.3", .install_supported = false};
  MenuWindowFacts window{};
  int32_t canvas_width = 256;
  bool confirm_download = false;
  int32_t panel_left = 0;
  int32_t panel_right = 0;

  MenuFixture() { game.flow_state = simulation::GameFlowState::kPregameMenu; }

  void draw() {
    OptionsMenuContext context{.simulation = game,
                               .canvas = canvas,
                               .canvas_width = canvas_width,
                               .game_frame = game_frame,
                               .hud_editor = hud_editor,
                               .remap = remap,
                               .text = text,
                               .hud_layouts = hud_layouts,
                               .bindings = bindings,
                               .window = window,
                               .updates = updates,
                               .confirm_download = confirm_download};
    draw_options_menu(context);
    panel_left = context.panel_left;
    panel_right = context.panel_right;
  }

  uint8_t at(int32_t x, int32_t y) const {
    return canvas.pixels[static_cast<size_t>(y) * canvas.width + static_cast<size_t>(x)];
  }

  // The same text drawn alone at (x, y) in `colour`: every pixel it sets must match the canvas.
  bool shows_text(std::string_view s, int32_t x, int32_t y, uint8_t colour) const {
    render::Framebuffer alone(canvas.logical_width(), 224, 1);
    text.draw_ascii(s, x, y, alone, colour, 112);
    bool any = false;
    for (size_t i = 0; i < alone.pixels.size(); ++i) {
      if (alone.pixels[i] == 0) continue;
      any = true;
      if (canvas.pixels[i] != alone.pixels[i]) return false;
    }
    return any;
  }
  int32_t width_of(std::string_view s) const { return static_cast<int32_t>(text.measure_ascii(s)); }
  int32_t origin() const { return canvas_width / 2 - 128; }
  // A value right-aligned to the value edge (236 from the column).
  bool shows_value(std::string_view s, int32_t y, uint8_t colour, int32_t right_edge = 236) const {
    return shows_text(s, origin() + right_edge - width_of(s), y, colour);
  }
  bool shows_label(std::string_view s, int32_t y, uint8_t colour, int32_t left = 32) const {
    return shows_text(s, origin() + left, y, colour);
  }
  bool shows_centred(std::string_view s, int32_t y, uint8_t colour) const {
    return shows_text(s, origin() + 128 - width_of(s) / 2, y, colour);
  }
};

}  // namespace zorvane::app::menus_test
