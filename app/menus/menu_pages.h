// The page drawers behind draw_options_menu; each draws one page (or editor) of one frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/menus/menu_painter.h"
#include "app/menus/options_menu.h"

namespace zorvane::app {

// One call's inputs as every page reads them.
struct MenuFrame {
  const OptionsMenuContext& context;
  const simulation::GameSimulation& game;
  MenuPainter painter;
  std::string renderer_name;

  bool software() const { return game.renderer_mode == simulation::RendererMode::kSoftware; }
  bool gpu_modern() const { return !software() && game.gpu_renderer == 2; }
  uint8_t cursor() const { return game.pregame_row; }
};

struct RowText {
  std::string label;
  std::string value;
};

std::string_view on_off(bool on);
std::string_view level_name(uint32_t level);  // OFF, LOW, MEDIUM, HIGH; "" above 3
std::string percent(uint32_t value);
// DLSS and DLSS 4.5 rows: why the mode cannot run here, or OFF.
std::string dlss_value(const MenuFrame& frame, uint8_t mode);

// The label and value of a row of the list pages (ids 0-81); an empty label for no row.
RowText list_row_text(const MenuFrame& frame, uint8_t id);

void draw_list_page(const MenuFrame& frame);
void draw_options_page(const MenuFrame& frame);
void draw_cheats_page(const MenuFrame& frame);
void draw_stereo_page(const MenuFrame& frame);
void draw_updates_page(const MenuFrame& frame);

}  // namespace zorvane::app
