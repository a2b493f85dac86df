// Draws the two eye images of a stereo frame over each other with SDL's 2D renderer, for the
// formats that mix the eyes in one picture: interlaced rows (left eye on even or on odd target
// rows) and the red/cyan anaglyph.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "render/gpu/scene/stereo_output.h"

namespace zorvane::render {

// Draws the eye textures (SDL_Texture of `renderer`, an SDL_Renderer) into the rectangle {x, y,
// w, h} of the `width` x `height` render target (the whole target when none is given). Row parity
// counts target rows, so a rectangle at an odd y starts with the other eye. Each texture's blend
// mode, scale mode and colour and alpha modulation are restored afterwards. False for any other
// format, a missing or repeated texture, a target size of 0 or from 32,768 on, a rectangle outside
// the target, or an SDL failure (after a failure in the right eye's pass the left eye is drawn).
bool render_stereo_overlay(void* renderer, void* left, void* right, StereoOutput format,
                           uint32_t width, uint32_t height,
                           std::optional<std::array<float, 4>> rect = std::nullopt);

}  // namespace zorvane::render
