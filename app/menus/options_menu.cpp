/*
 * Draws one frame of the menu into the palette-indexed canvas and supplies the display names of
 * the renderer and 2D filter settings. draw_options_menu decides whether anything shows, sizes and
 * clears the canvas, then bundles the context, the simulation and a positioned painter into a
 * MenuFrame. The HUD editor and the remap screen each take the place of the page; otherwise the
 * pregame page picks the function that receives the MenuFrame. The simulation is only read, while
 * the canvas, the context's panel columns and, in the pre-game menu, the game frame are written.
 */
#include "app/menus/options_menu.h"

#include <algorithm>

#include "app/menus/hud_layout_editor.h"
#include "app/menus/menu_pages.h"
#include "app/menus/remap_screen.h"
#include "app/window/display_guide.h"
#include "render/filters/two_d_filter.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;
using simulation::PregamePage;

// Pixels to 0, tags to Overlay, dither pairs and coverage to 0.
void clear_canvas(render::Framebuffer& frame) {
  std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t{0});
  std::fill(frame.layer_tags.begin(), frame.layer_tags.end(),
            static_cast<uint8_t>(render::PixelLayer::Overlay));
  std::fill(frame.dither_pairs.begin(), frame.dither_pairs.end(), uint16_t{0});
  std::fill(frame.coverage.begin(), frame.coverage.end(), uint8_t{0});
}

// Languages other than the cartridge's, and the long MODERN renderer name, need a wider panel
// where the canvas has room for it.
int32_t panel_widening(const OptionsMenuContext& context) {
  const auto& g = context.simulation;
  // Both full-screen editors and the options page use the plain panel whatever the language.
  if (context.hud_editor.active || context.remap.active ||
      g.pregame_page == PregamePage::kOptions) {
    return 0;
  }
  const bool modern_main = g.renderer_mode == simulation::RendererMode::kGpu &&
                           g.gpu_renderer == 2 && g.pregame_page == PregamePage::kMain;
  if (g.language == 0 && !modern_main) return 0;
  // Half of the room beyond 256 pixels goes to each side, up to 64. A 320-pixel canvas gives 32, a
  // 400-pixel one gives 72 cut to 64, and a 256-pixel one gives 0.
  return std::min((context.canvas_width - 256) / 2, 64);
}

}  // namespace

std::string two_d_filter_name(simulation::TwoDFilterMode mode) {
  auto filter = static_cast<render::TwoDFilter>(mode);
  // Out-of-range settings are replaced before either render call below sees them.
  if (static_cast<uint8_t>(filter) >= 6) filter = render::TwoDFilter::kOff;
  if (!render::two_d_filter_compiled_in(filter)) return "EDGE";
  return std::string(render::two_d_filter_name(filter));
}

std::string renderer_display_name(const simulation::GameSimulation& game,
                                  const render::ScaledTextRenderer& text, int32_t available) {
  // gpu_renderer counts only outside software mode, so its value has no effect here.
  if (game.renderer_mode == simulation::RendererMode::kSoftware) return "SOFTWARE";
  switch (game.gpu_renderer) {
    case 1:
      return "GPU FAST";
    case 2: {
      // The long name must fit on one row with its label and an 8-pixel gap. draw_options_menu
      // passes right_edge - left_margin, which is 204 + 2w: 204 for the plain panel, 332 at the
      // full widening of 64.
      const auto needed = static_cast<int32_t>(text.measure_ascii("RENDERER") +
                                               text.measure_ascii("MODERN - VERY FAST") + 8);
      return needed <= available ? "MODERN - VERY FAST" : "MODERN";
    }
    default:
      return "GPU";
  }
}

void draw_options_menu(OptionsMenuContext& context) {
  if (context.hidden) return;
  const simulation::GameSimulation& g = context.simulation;
  const bool menu_shown = g.flow_state == GameFlowState::kPregameMenu || g.runtime_options_running;
  // The HUD layout editor is drawn here and only here, also in a run opened for it, where the
  // game plays behind it and the menu itself is not shown.
  if (!menu_shown && !context.hud_editor.active) return;

  // The pause menu leaves the game frame alone, because the running game is its background.
  if (menu_shown && !g.runtime_options_running) clear_canvas(context.game_frame);
  // Resizing comes first so that the clear covers the canvas at its new size.
  context.canvas.resize(static_cast<uint32_t>(context.canvas_width), kMenuCanvasHeight);
  clear_canvas(context.canvas);

  const int32_t w = panel_widening(context);
  MenuFrame frame{.context = context,
                  .game = g,
                  .painter = {.canvas = context.canvas,
                              .text = context.text,
                              .origin = context.origin(),
                              .left_margin = 32 - w,
                              .right_edge = 236 + w,
                              .cursor_column = 20 - w},
                  .renderer_name = {}};
  frame.renderer_name =
      renderer_display_name(g, context.text, frame.painter.right_edge - frame.painter.left_margin);
  // Relative to the 256-pixel menu column: the outline adds the origin to these same figures, and
  // a hit test in canvas pixels has to do likewise.
  context.panel_left = 12 - w;
  context.panel_right = 243 + w;

  const MenuPainter& p = frame.painter;
  p.outline(p.origin + 12 - w, 20, p.origin + 243 + w, 222, menu_colour::kBorder);

  // An open HUD editor wins over the remap screen. It starts from an empty canvas, so the outline
  // just drawn is wiped again.
  if (context.hud_editor.active) {
    clear_canvas(context.canvas);
    draw_hud_layout_editor(context.canvas, context.text, g, context.hud_layouts,
                           context.hud_editor);
    return;
  }
  if (context.remap.active) {
    draw_remap_screen(p, context.remap, context.bindings, context.remap_gamepad);
    return;
  }

  if (g.pregame_page == PregamePage::kMain) {
    if (simulation::on_row(g.pregame_row, simulation::MenuRow::kDisplay) ||
        simulation::on_row(g.pregame_row, simulation::MenuRow::kIntegerScaling)) {
      draw_display_guide(context.canvas, menu_colour::kHighlight);
      p.draw_centred_text("OUTLINE = GAME AREA", 5, menu_colour::kTitle);
    } else {
      p.draw_centred_text("ZORVANE ENHANCED", 5, menu_colour::kSelected);
    }
  }
  switch (g.pregame_page) {
    case PregamePage::kOptions:
      return draw_options_page(frame);
    case PregamePage::kCheats:
      return draw_cheats_page(frame);
    case PregamePage::kStereoscopic:
      return draw_stereo_page(frame);
    case PregamePage::kGameUpdates:
      return draw_updates_page(frame);
    default:
      return draw_list_page(frame);
  }
}

}  // namespace zorvane::app
