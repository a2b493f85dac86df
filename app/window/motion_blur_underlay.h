// The motion-blur underlay of the native road: live motion blur blurs the frame into the world
// without HUD and overlays, run through an effects chain of its own. When the frame's inputs
// cannot be carried by that chain, or its chain fails, the frame goes on without live blur and
// "motion-blur-live: unavailable input combination" is printed once while that lasts.
// Not for use outside app/window.
#pragma once

#include <cstdint>
#include <string>

#include "app/window/motion_blur_underlay_state.h"
#include "app/window/temporal_world_road.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::app {

// Live motion blur: builds the underlay and writes the blur request into `settings`; otherwise
// (software renderer, blur off) releases the underlay's objects.
void apply_motion_blur_underlay(const Window& window, Window::Impl& w,
                                const NativeWorldInputs& native, const TemporalResult* temporal,
                                render::GpuEffectSettings& settings);

// The traced line of a frame whose chain was asked for the blur.
std::string motion_blur_applied_line(bool applied, const render::MotionBlurRequest& request,
                                     uint32_t stereo_eye, const std::string& status);

}  // namespace zorvane::app
