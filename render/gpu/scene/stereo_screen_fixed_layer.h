// Whether a draw list is a screen-fixed 2D layer: one rendering of it serves both stereo eyes.
#pragma once

#include <span>

#include "render/scene/draw_records.h"

namespace zorvane::render {

// True for an empty list and for a list of raster and indexed-layer records with commands and
// backgrounds with a picture-unit state; anything placed in depth (a model, the grid, dust,
// particles, projected text) makes it false. `reject_tagged_layer2` also refuses a layer-2
// background drawn with tag 2; `reject_flagged_sprites` refuses a raster or indexed layer holding
// a sprite command whose scroll_y has the bit of value 4 set.
bool stereo_screen_fixed_layer(std::span<const GpuDrawRecord> draws, bool reject_tagged_layer2,
                               bool reject_flagged_sprites);

}  // namespace zorvane::render
