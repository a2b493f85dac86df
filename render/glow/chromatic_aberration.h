// Chromatic aberration: on the polygon pixels (models and textured spans), red is sampled
// outward and blue inward from the frame's centre, more the farther from it; green stays.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// The offset at the frame's edge, in logical pixels, for levels 1-3.
inline constexpr std::array<float, 3> kAberrationAmplitude = {0.6f, 1.2f, 2.4f};

// Level 0 or above 3, tags off, an empty frame or an RGBA frame that is not width x height x 4
// bytes do nothing. Reads come from a copy in `scratch` (a private one when it is `rgba`).
// `workers` may be null; the bytes are the same either way.
// `scratch` also holds the per-call tap tables after the copy.
void apply_chromatic_aberration(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                std::vector<uint8_t>& scratch, uint8_t level,
                                RowWorkers* workers = nullptr);

// The same pass in its plain form (each sample fetched and mixed one at a time): the reference
// apply_chromatic_aberration is held to.
void apply_chromatic_aberration_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                          std::vector<uint8_t>& scratch, uint8_t level,
                                          RowWorkers* workers = nullptr);

}  // namespace zorvane::render
