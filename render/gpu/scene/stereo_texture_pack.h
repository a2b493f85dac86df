// Packs the two eye images of a stereo frame into one texture with GPU blits, for the formats
// that put both eyes in one frame (side by side, top and bottom, crossview, the SR platform's
// full side by side) and for mono, which copies the left eye alone.
#pragma once

#include <cstdint>

#include "render/gpu/scene/stereo_output.h"

namespace zorvane::render {

// Records the blits of `format` on `command_buffer` (an SDL_GPUCommandBuffer) from the eye
// textures (SDL_GPUTexture, `width` x `height` each, usable as samplers) into `target` (a colour
// target of `target_width` x `target_height`); submits nothing. The first blit clears the target
// to opaque black. False, with nothing recorded, for the overlay formats (5 to 7), a format past
// the last, a zero size, a missing or repeated texture, an eye size the format cannot split, or a
// target too small for the rectangles.
bool enqueue_stereo_texture_pack(void* command_buffer, void* left, void* right, void* target,
                                 StereoOutput format, uint32_t width, uint32_t height,
                                 uint32_t target_width, uint32_t target_height);

}  // namespace zorvane::render
