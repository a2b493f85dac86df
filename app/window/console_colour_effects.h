// The console picture unit's colour effects reproduced on the expanded RGBA frame (the circular
// colour window, fixed-colour addition and subtraction, darkening, the window wipes) and the
// host's own small overlays (frame-rate digits, the confirmation panel, the menu text). Each is a
// function over the indexed frame (for its size, scale and palette indices) and its RGBA plane
// (width x height x 4 bytes); a plane of another size is left alone. Everything is clipped to the
// frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/software/framebuffer.h"
#include "simulation/game/game_host_records.h"
#include "simulation/game/renderer_readouts.h"

namespace zorvane::app {

// 5-bit channel arithmetic of the picture unit.
constexpr uint8_t to_5bit(uint8_t value) {
  return static_cast<uint8_t>((value * 31 + 127) / 255);
}
constexpr uint8_t from_5bit(uint8_t q) {
  return static_cast<uint8_t>((q << 3) | (q >> 2));
}

struct CircleClip {
  bool active = false;
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // logical; columns [x0, x1), rows [y0, y1)
};

struct FixedColour {
  bool active = false;
  bool subtract = false;
  bool half = false;
  uint8_t layer_mask = 0;                // bit 4: every pixel, not only background colours
  uint8_t red = 0, green = 0, blue = 0;  // 5-bit
};

struct Spotlight {
  bool active = false;
  uint8_t level = 0;
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // logical, inclusive
  bool masked = false;
  std::array<uint32_t, 32> mask{};  // bit k of row r: logical (x0 + k, y0 + r) stays lit
};

// The band wipe as the GPU effects chain receives it.
struct HorizontalWipeBand {
  uint32_t picture_first = 0, picture_end = 0;  // physical rows of picture lines 0-191
  uint32_t band_first = 0, band_end = 0;        // physical rows inside the band
  uint32_t left_border = 0;                     // pixels blackened at the left with stretching
  int32_t offset = 0;                           // (logical width - 256) >> 1
  uint8_t stretch_horizontal = 0;
};

// True when logical pixel (x, y) of an overlay (its top-left physical pixel) holds a non-zero
// index; false outside it.
bool overlay_pixel_set(const render::Framebuffer& overlay, int64_t x, int64_t y);

// Every logical pixel with a background colour (palette index below 128) darkened by
// min(level, 31), except under the non-zero pixels of `exclusion` placed at logical (x, y).
void apply_dim(const render::Framebuffer& frame, std::span<uint8_t> rgba, uint8_t level,
               const render::Framebuffer* exclusion, int32_t x, int32_t y);

// The circular colour window: its colour (scaled by the master brightness) added to or
// subtracted from the background colours inside the circle, in 5-bit arithmetic.
void apply_circle_effect(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                         const simulation::CircleEffectState& circle, uint8_t master_brightness,
                         const CircleClip& clip);

// Fixed-colour addition or subtraction in 8-bit arithmetic.
void apply_fixed_colour(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                        const FixedColour& colour);

// Darkens everything outside the rectangle (and, when masked, outside the mask's set bits).
void apply_spotlight(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                     const Spotlight& spotlight);

// Every pixel darkened by min(level, 31).
void apply_global_dim(std::span<uint8_t> rgba, uint8_t level);

// The per-line window wipe: pixels outside the line's edges (combined with the visible columns
// by the wipe kind) are blackened.
void apply_window_wipe(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                       const simulation::WindowWipeState& wipe, bool stretch_horizontal,
                       bool stretch_vertical);

// The band wipe: picture rows outside [band_top, band_bottom) black, and the borders of the
// rows inside.
void apply_band_wipe(const render::Framebuffer& frame, std::span<uint8_t> rgba, double band_top,
                     double band_bottom, bool stretch_horizontal, bool stretch_vertical);
HorizontalWipeBand gpu_horizontal_wipe(const render::Framebuffer& frame, double band_top,
                                       double band_bottom, bool stretch_horizontal,
                                       bool stretch_vertical);

// The frame-rate digits in white with a one-pixel black drop shadow, at logical (x, y).
void draw_fps_counter(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                      const render::Framebuffer& digits, int32_t x, int32_t y);

// The confirmation panel centred in a black box with a white border.
void draw_confirmation_panel(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                             const render::Framebuffer& panel);

// The menu text over a darkened band of columns [band_x0, band_x1] (relative to the centred
// 256-pixel picture) in logical rows 20-222, at fade 0-15. With both bloom planes of the frame's
// size the text is written into them too, so bloom leaves it alone.
void draw_menu_text(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                    const render::Framebuffer& text, int32_t band_x0, int32_t band_x1, uint8_t fade,
                    std::span<std::vector<uint8_t>> bloom_planes);

}  // namespace zorvane::app
