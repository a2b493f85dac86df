// The "RENDERING..." screen a layout-editor run shows while it builds the game it edits over.
#pragma once

#include <array>
#include <cstdint>

#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::render {
class ScaledTextRenderer;
}

namespace zorvane::app {

class Window;
struct ProcessState;

// Black everywhere except entry 1, the text's white.
std::array<render::Rgba8, 256> loading_palette();

// The canvas-wide screen at scale 1 with "RENDERING..." in colour 1 centred at y 108; `text`
// null (a cartridge without the text tables) leaves it black.
render::Framebuffer loading_screen(uint32_t canvas_width, const render::ScaledTextRenderer* text);

// Presents the screen and, with ZORVANE_CAPTURE_LOADING_PATH, saves it there.
void show_loading_screen(ProcessState& process, const assets::RomImage& rom,
                         const assets::SymbolMap& symbols, uint32_t canvas_width);

}  // namespace zorvane::app
