// The frame a menu-preview or layout-editor run shows while its level is played on ahead of the
// first real frame: "RENDERING..." in white on black, centred on the canvas.
#pragma once

#include <array>
#include <cstdint>

#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::render {
class ScaledTextRenderer;
}

namespace zorvane::app {

inline constexpr int32_t kRenderingTextY = 108;

// A canvas `canvas_width` by 224 at scale 1 with the text in colour 1.
render::Framebuffer draw_rendering_screen(const render::ScaledTextRenderer& text,
                                          uint32_t canvas_width);
// Every entry opaque black except entry 1, opaque white.
std::array<render::Rgba8, 256> rendering_screen_palette();

}  // namespace zorvane::app
