// The on-screen touch controls drawn with SDL's 2D renderer over the presented frame: translucent
// boxes with short labels, and while the layout editor runs, the selected group's highlight, the
// RESET, CANCEL and APPLY buttons and the hint bar.
#pragma once

#include <optional>
#include <string_view>

#include "app/shell/touch_layout.h"

struct SDL_Renderer;

namespace zorvane::app {

// Keeps the renderer's blend mode, draw colour and scale as it found them. `notice`, when not
// empty, replaces the editor's hint.
void draw_touch_overlay(SDL_Renderer* renderer, const TouchOverlayLayout& layout, bool editing,
                        std::optional<TouchGroup> selected, std::string_view notice = {});

}  // namespace zorvane::app
