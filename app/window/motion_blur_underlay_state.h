// The window's objects of the motion-blur underlay (see motion_blur_underlay.h).
// Not for use outside app/window.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/window/change_report.h"
#include "render/gpu/effects/gpu_fsr1.h"
#include "render/gpu/effects/sdl_gpu_effects.h"
#include "render/gpu/lighting/gpu_volumetric_fog.h"
#include "render/gpu/scene/gpu_composite.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/motion/motion_blur_timeline.h"
#include "render/motion/scene_motion_history.h"

namespace zorvane::app {

struct MotionBlurUnderlay {
  // The world at the frame's size, and (after FSR1) at the reduced size it is upscaled from.
  std::array<render::GpuComposite, 2> composites;
  render::GpuFsr1 fsr1;
  render::GpuVolumetricFog fog;
  // A TAA frame's background drawn again without the jitter.
  render::GpuScene scene;
  render::SdlGpuEffects chain;
  SDL_Texture* texture = nullptr;
  std::array<uint32_t, 2> texture_size{};
  std::vector<uint8_t> rgba;  // the chain's CPU bytes; the result stays on the GPU
  // When the last presented temporal frame was, for the interval the blur spans.
  render::MotionBlurTimeline timeline;
  ChangeReport unavailable;
  // The scene-effect points of the last presented frame, and this frame's until it is presented.
  render::SceneMotionHistory scene_motion;
  std::vector<render::SceneMotionPoint> pending_points;
  render::MotionFrame pending_stamp{};
  bool pending = false;

  void release();
};

}  // namespace zorvane::app
