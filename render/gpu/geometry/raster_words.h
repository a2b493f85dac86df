// Raster pixel words (render/scene/gpu_raster_output.h) decoded back into a framebuffer's planes
// and a surface buffer, as the CPU replay would have left them.
#pragma once

#include <cstdint>
#include <span>

#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

// `words` (one per pixel of `target`, row-major) and, with `surfaces`, `samples` (four floats a
// pixel) into `target` and `surfaces`, both of the words' size: palette indices; tags (0 for a
// pixel with a dither pair) where tags are on; dither pairs (the plane made at scale 2 and above
// and zeroed first); surface samples where a word has one (the dirty samples reset first).
// Coverage is left alone.
void unpack_raster_words(std::span<const uint32_t> words, std::span<const float> samples,
                         Framebuffer& target, SurfaceBuffer* surfaces);

}  // namespace zorvane::render
