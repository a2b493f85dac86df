// References of the screen stages that have no CPU twin, written from their rules: border rows
// (18), the circle's colour math (19), the background fade at a scale above 1 (20), the scanline
// window (22), the setup overlay (25) and the controller diagram (26). Each works on a frame's
// RGBA bytes in place.
#pragma once

#include <cstdint>
#include <vector>

#include "render/scene/gpu_effect_settings.h"
#include "render/software/framebuffer.h"

namespace zorvane::render::test {

void border_rows_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                           const BorderMask& mask);
void circle_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                      const GpuCircle& circle);
void background_fade_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba, uint32_t fade);
void scanline_window_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                               const WindowMask& window);
void setup_overlay_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                             const SetupOverlay& overlay);
void controller_diagram_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba);

// The host overlay carrying the set logical pixels of `glyphs` at logical (x, y).
HostOverlay host_overlay_of(const Framebuffer& glyphs, int32_t x, int32_t y);

}  // namespace zorvane::render::test
