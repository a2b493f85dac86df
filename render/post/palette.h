// Console palettes as the presentation sees them: the 256 BGR555 colour-memory words decoded to
// RGBA, dimmed by the console's display brightness, and the fixed palette used where there is no
// console palette (test captures of framebuffers drawn without a game).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/software/rgba8.h"

namespace zorvane::render {

inline constexpr std::array<Rgba8, 16> kPreviewPalette = {{
    {0, 0, 0, 255},
    {48, 48, 60, 255},
    {112, 28, 32, 255},
    {38, 70, 150, 255},
    {188, 72, 24, 255},
    {24, 130, 132, 255},
    {82, 20, 26, 255},
    {35, 52, 120, 255},
    {118, 46, 132, 255},
    {38, 110, 52, 255},
    {82, 82, 92, 255},
    {118, 118, 128, 255},
    {156, 156, 166, 255},
    {202, 202, 210, 255},
    {238, 238, 242, 255},
    {255, 255, 255, 255},
}};

std::span<const Rgba8, 16> preview_palette();

// Bit 15 of a word is ignored; alpha is 255.
std::array<Rgba8, 16> decode_bgr555_palette(std::span<const uint16_t, 16> words);
std::array<Rgba8, 256> decode_bgr555_palette(std::span<const uint16_t, 256> words);

// Brightness 0-15 as the console's display register counts it (15 full, 0 black; larger values
// count as 15): each colour channel becomes floor(c x b / 15); alpha is kept.
std::array<Rgba8, 16> apply_tavi_brightness(std::span<const Rgba8, 16> palette, uint8_t brightness);
std::array<Rgba8, 256> apply_tavi_brightness(std::span<const Rgba8, 256> palette,
                                             uint8_t brightness);

}  // namespace zorvane::render
