// The window's objects of the native road's camera response (see camera_response_road.h).
// Not for use outside app/window.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render/gpu/effects/gpu_temporal_inputs.h"
#include "render/gpu/effects/sdl_gpu_effects.h"
#include "render/gpu/scene/gpu_composite.h"

namespace zorvane::app {

struct CameraResponseRoad {
  // The world composed again when the temporal road did not resolve it.
  render::GpuComposite composite;
  // Lays the HUD of the finished frame over the turned world.
  render::GpuTemporalInputs hud_restore;
  // The world turned by the camera pose, then the host overlays and the menu text on top.
  render::SdlGpuEffects world_chain;
  render::SdlGpuEffects final_chain;
  // The turned world, at the frame's size.
  SDL_Texture* texture = nullptr;
  std::array<uint32_t, 2> texture_size{};
  std::vector<uint8_t> rgba;  // the chains' CPU bytes; their results stay on the GPU
  // The response was applied to the frame last presented on the native road.
  bool applied = false;

  void release();
};

}  // namespace zorvane::app
