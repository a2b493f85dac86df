/*
 * Fills the constant model table; the lookup compares hashes in order and returns the first
 * match's index.
 */
#include "render/asteroids/asteroid_data.h"

namespace zorvane::render::asteroid_data {

// Order matters: model i owns shapes 3 * i to 3 * i + 2, so the third entry's start at 6.
constinit const std::array<Model, 4> models = {{
    {.texture_hash = 0x69637EFD,
     .ramp = {9, 10, 11, 12, 13, 14},
     .ramp_length = 6,
     .levels = rock_levels},
    {.texture_hash = 0xA3B45AC9,
     .ramp = {9, 1, 2, 3, 4, 14},
     .ramp_length = 6,
     .levels = rock_levels},
    {.texture_hash = 0x496C9F82,
     .ramp = {9, 10, 11, 12, 13, 14},
     .ramp_length = 6,
     .flat_colours = {1, 2, 3, 4},
     .flat_count = 4,
     .levels = face_levels},
    {.texture_hash = 0x21683FCC,
     .ramp = {9, 10, 11, 12, 13, 14},
     .ramp_length = 6,
     .levels = crater_levels},
}};

}  // namespace zorvane::render::asteroid_data
