// The particles a motion blur exposes together with the blur: checked and laid out in the
// shader's particle block, from the CPU's scene-effect frame or for a resident particle buffer.
#pragma once

#include "render/gpu/effects/motion_blur_blocks.h"
#include "render/post/motion_blur_settings.h"
#include "render/post/scene_fx_frame.h"

namespace zorvane::render {

// The block for a frame's particles: its item count must be a whole number 0 to 48 and `scale`
// positive, finite and at most 10 ("Invalid joint exposure particle frame"); every item a
// particle of kind 2 to 7 ("Joint exposure requires particles only") with finite rows
// ("Nonfinite joint particle payload"), radius at least 0, opacity 0 to 1 and depth above 0
// ("Invalid joint particle radius/opacity/depth"). A previous position counts only when the
// frame knows it and it is finite with a positive depth. Throws std::runtime_error.
MotionBlurParticleBlock frame_particle_block(const SceneFxFrame& frame, float scale,
                                             const MotionBlurSettings& settings);

// The block for particles the shader reads from a resident buffer: count 48, `scale` positive,
// finite and at most 16384 ("Invalid resident joint particle binding/scale", also when a frame
// is given as well).
MotionBlurParticleBlock resident_particle_block(bool frame_given, float scale,
                                                const MotionBlurSettings& settings);

}  // namespace zorvane::render
