// The camera response of the native road: the world (the composed scene without HUD and
// overlays) runs through an effects chain of its own that turns it by the frame's camera pose,
// the HUD of the frame the main chain finished is laid back over it, and a last chain draws the
// host overlays and the menu text on top. The world comes from the temporal road when it resolved
// the frame, else it is composed again. A failure drops only the response: the frame the main
// chain finished stays in the frame texture.
// Not for use outside app/window.
#pragma once

#include <optional>

#include "app/window/presentation_effects.h"
#include "app/window/temporal_world_road.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::app {

// The menu text of a frame with the camera response waits for it: the response draws it over
// the turned world (or the main chain runs again with it when the response was not applied).
bool camera_response_defers_setup(const PresentationEffects& effects);

// The frame as the main chain left it, for the camera response.
struct CameraResponseFrame {
  const NativeWorldInputs& native;
  const TemporalResult* temporal = nullptr;   // the temporal road's result, with its kept world
  const render::GpuEffectSettings& settings;  // the frame's settings, as the main chain ran them
  std::optional<render::SetupOverlay> setup;  // the frame's menu text
};

// Runs the camera response when the frame asks for it and its temporal state allows it; true
// when the response was applied (the frame texture then holds the turned world with the HUD and
// the final chain holds the frame for read-back). Traced: "camera-response: resident world/HUD=".
bool present_camera_response(const Window& window, Window::Impl& w, const CameraResponseFrame& in);

}  // namespace zorvane::app
