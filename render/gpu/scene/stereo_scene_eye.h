// One eye's draw list of a stereo frame, derived from the mono recording: the models move
// sideways by half the eye separation and their vanishing point moves back so that a point at the
// convergence distance stays where the mono view shows it; the projected overlays (grid, dust,
// particles, text) take the eye's offset and the convergence for their shaders. Screen-space
// records (raster batches, backgrounds, indexed layers) are the same for both eyes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/scene/draw_records.h"

namespace zorvane::render {

// Eye 0 is the left eye, 1 the right. Nothing for another eye, a separation or convergence that
// is not positive and finite, or a model whose focal length or moved position is not finite (the
// whole list fails then). Every model is moved to continuous sub-pixel projection.
std::optional<std::vector<GpuDrawRecord>> stereo_scene_eye(std::span<const GpuDrawRecord> draws,
                                                           uint32_t eye, double separation,
                                                           double convergence);

}  // namespace zorvane::render
