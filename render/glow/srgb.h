// The standard sRGB transfer functions, for the passes that work in linear light.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::render {

// Linear value of each 8-bit sRGB level (built once, thread-safe).
const std::array<float, 256>& srgb_decode_table();

// Linear 0-1 back to the sRGB curve, 0-1.
float srgb_encode(float linear);

}  // namespace zorvane::render
