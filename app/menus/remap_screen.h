// The controller remap screen: a picture of the console's controller with the button being
// remapped lit, the binding it has now, and the hints. Also the screen's rows: which binding
// action each row edits and how a captured key, button or axis is bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/input/input_bindings.h"
#include "app/menus/menu_painter.h"
#include "app/menus/options_menu.h"
#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"

struct SDL_Gamepad;

namespace zorvane::app {

// Rows 0-11 list the buttons as the controller reads them (UP, DOWN, LEFT, RIGHT, A, B, X, Y, L,
// R, START, SELECT); rows from 12 on are their own action (the reset key, the keyboard player).
int remap_row_action(uint64_t row);

// The controller picture and its letters; `origin` is the x of the 256-pixel menu column.
void draw_tavi_remap_controller(render::Framebuffer& canvas, const render::ScaledTextRenderer& text,
                                int32_t origin, int selected_action);

void draw_remap_screen(const MenuPainter& painter, const RemapState& state,
                       const InputBindings& bindings, SDL_Gamepad* gamepad);

}  // namespace zorvane::app
