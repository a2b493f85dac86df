// Draws the frame styles of the effect catalogue onto the expanded RGBA frame of a software
// picture. One call carries a style for model pixels and one for world pixels, each with its
// own strength; HUD pixels never change.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/effect_catalogue.h"
#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Strengths are percentages (above 100 acts as 100); `time` is the effect time in seconds, read
// by the special effects only. Does nothing unless the frame's tags are on and `rgba` holds
// exactly width x height x 4 bytes. Every pixel is styled from the frame as it was before the
// call: styles that read neighbours read a copy of the frame kept in `scratch` (a scratch that
// is `rgba` itself is replaced by a private copy), so no pixel reads a neighbour already styled.
// `scratch` is working memory: it also holds tables and planes worked out from the frame, it
// only ever grows, and its contents afterwards are unspecified. Alpha never changes. With `workers`
// the rows are split over the pool; the bytes are the same either way.
void apply_effect(Effect model_effect, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                  std::vector<uint8_t>& scratch, uint8_t model_strength, Effect world_effect,
                  uint8_t world_strength, float time, RowWorkers* workers = nullptr);

// The same pass in its plain form, each style pixel by pixel on the caller: the reference the
// fast rows of apply_effect are held to.
void apply_effect_reference(Effect model_effect, const Framebuffer& frame,
                            std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                            uint8_t model_strength, Effect world_effect, uint8_t world_strength,
                            float time);

}  // namespace zorvane::render
