/*
 * Gathers the run's live state into one context for each drawing of the options menu and keeps
 * what the drawing hands back. Each draw reads the game, the loop and the optional fact sources
 * afresh; the remap state and the panel's borders stay readable between drawings. The two free
 * functions translate loop and window state into the menu's own structs.
 */
#include "app/driver/loop/options_menu_drawer.h"

#include <utility>

#include "app/window/window.h"

namespace zorvane::app {

OptionsMenuDrawer::OptionsMenuDrawer(const assets::RomImage& rom, const assets::SymbolMap& symbols,
                                     OptionsMenuSources sources)
    : text_(rom, symbols), sources_(std::move(sources)) {}

void OptionsMenuDrawer::draw(render::Framebuffer& menu_canvas) {
  const simulation::GameSimulation& game = sources_.game;
  // The menu follows the language chosen in the host state; unknown languages read as the
  // cartridge's own.
  text_.language = game.language > 4 ? 0 : game.language;
  // Copied on each draw, so remap() answers for the last drawing and not for later changes in the
  // loop.
  remap_ = remap_state_of(sources_.loop);
  // An empty source is allowed and gives default facts; calling an empty std::function would
  // throw.
  const MenuUpdateFacts updates =
      sources_.update_facts ? sources_.update_facts() : MenuUpdateFacts{};
  OptionsMenuContext context{
      .hidden = sources_.loop.menu_peek || sources_.loop.hud_editor.active(),
      .simulation = game,
      .canvas = menu_canvas,
      .canvas_width = static_cast<int32_t>(menu_canvas.logical_width()),
      .game_frame = sources_.game_frame,
      .hud_editor = sources_.loop.hud_editor.view,
      .remap = remap_,
      .text = text_,
      .hud_layouts = sources_.hud_layouts,
      .bindings = sources_.bindings,
      .window = sources_.window_facts ? sources_.window_facts() : MenuWindowFacts{},
      .updates = updates,
      .confirm_download = sources_.loop.download_armed};
  draw_options_menu(context);
  // Read back after the drawing, so hit tests match the panel as last drawn.
  panel_left_ = context.panel_left;
  panel_right_ = context.panel_right;
}

RemapState remap_state_of(const FrameLoopState& loop) {
  return {.active = loop.remap_active,
          .waiting = loop.remap_waiting,
          .gamepad = loop.remap_gamepad,
          .row = loop.remap_step};
}

MenuWindowFacts menu_window_facts(const Window& window) {
  return {.fullscreen = window.fullscreen(),
          .native_gpu = window.native_gpu_enabled(),
          .upscaler_active = false,  // the upscaler runtime does not exist on this platform
          .hardware_ray_tracing = window.metal_hardware_ray_tracing_available(),
          .backend = window.renderer_backend(),
          .stereo_display_unavailable = true};
}

}  // namespace zorvane::app
