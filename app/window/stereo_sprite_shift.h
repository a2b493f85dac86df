// A stereo eye's screen-fixed sprites (the crosshair's sprite tiles, flagged in their scroll_y)
// moved sideways by the eye's crosshair parallax before a layer list is rendered.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "render/scene/draw_records.h"
#include "render/software/raster_commands.h"

namespace zorvane::app {

// `draws` with every raster batch that holds a flagged sprite tile replaced by a copy (kept in
// `shifted`) whose flagged tiles start llround(scale x shift) pixels further right, `shift` being
// in logical pixels. Nothing when the shift is not finite or beyond 65536, a flagged tile's scale
// is outside 1..10, or a moved coordinate leaves 32 bits.
std::optional<std::vector<render::GpuDrawRecord>> shift_fixed_sprites(
    std::span<const render::GpuDrawRecord> draws, double shift,
    std::deque<render::RasterCommands>& shifted);

}  // namespace zorvane::app
