// The background layer scrolled by a fraction of a pixel, the first step of the environment pass.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Shifts the pixels tagged as background layer 2 by `shift` logical pixels (times `scale`
// physical ones), each from the bilinear taps around its shifted position: neighbours of other
// layers stand in with the pixel itself, so no foreground colour bleeds into the layer. The
// taps' positions and weights depend on the column and the row only, so each is worked out once
// per frame. The frame's tags and `rgba` (four bytes a pixel) must match.
void shift_background_layer(const std::array<float, 2>& shift, const Framebuffer& frame,
                            uint32_t scale, std::vector<uint8_t>& rgba, RowWorkers* workers);

// Palette indices whose background pixels are drawn over after the shift, whatever their place:
// the shift leaves them as they are (its taps still read their colours).
using ShiftCovered = std::array<bool, 256>;

// shift_background_layer for the background pixels whose palette index is not `covered`.
void shift_background_layer_except(const std::array<float, 2>& shift, const Framebuffer& frame,
                                   uint32_t scale, const ShiftCovered& covered,
                                   std::vector<uint8_t>& rgba, RowWorkers* workers);

// The same shift a pixel at a time: the form shift_background_layer is held to, byte for byte.
void shift_background_layer_reference(const std::array<float, 2>& shift, const Framebuffer& frame,
                                      uint32_t scale, std::vector<uint8_t>& rgba,
                                      RowWorkers* workers);

}  // namespace zorvane::render
