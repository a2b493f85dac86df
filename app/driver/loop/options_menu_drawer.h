// The options menu as the run draws it: the text renderer on the run's ROM pair, the editors' and
// the remap screen's drawing states, and the per-frame facts of the window and the update
// service, turned into one OptionsMenuContext each time the menu canvas is drawn.
#pragma once

#include <cstdint>
#include <functional>

#include "app/driver/loop/frame_loop_state.h"
#include "app/menus/options_menu.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {

class Window;

// What the drawer reads of the run; every reference outlives the drawer.
struct OptionsMenuSources {
  const simulation::GameSimulation& game;
  const FrameLoopState& loop;
  const InputBindings& bindings;
  const HudLayouts& hud_layouts;
  render::Framebuffer& game_frame;
  // The window's facts for this frame; the default shows a plain software window.
  std::function<MenuWindowFacts()> window_facts{};
  std::function<MenuUpdateFacts()> update_facts{};
};

class OptionsMenuDrawer {
 public:
  OptionsMenuDrawer(const assets::RomImage& rom, const assets::SymbolMap& symbols,
                    OptionsMenuSources sources);

  // Draws the menu (or the open editor) into `menu_canvas`, shaped to the frame's canvas width.
  void draw(render::Framebuffer& menu_canvas);

  const RemapState& remap() const { return remap_; }
  // The panel's border columns of the last drawing, for the pointer's hit tests.
  int32_t panel_left() const { return panel_left_; }
  int32_t panel_right() const { return panel_right_; }

 private:
  render::ScaledTextRenderer text_;
  OptionsMenuSources sources_;
  RemapState remap_;
  int32_t panel_left_ = 12;
  int32_t panel_right_ = 243;
};

// The remap screen's drawing state as the frame loop holds it.
RemapState remap_state_of(const FrameLoopState& loop);

// The window's facts the menu shows.
MenuWindowFacts menu_window_facts(const Window& window);

}  // namespace zorvane::app
