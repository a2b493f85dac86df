// What the window's shadow and reflection submissions read of the window for one call: its GPU
// device and road, live motion blur, and the scene submission they follow with that scene's ray
// geometry. The window fills one per call; the submissions never reach into the window itself.
#pragma once

#include <SDL3/SDL_gpu.h>
#include <SDL3/SDL_render.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/window/ray_trace_switch.h"
#include "render/gpu/lighting/ray_geometry_output.h"

namespace zorvane::app {

// The frame's scene submission as the ray passes see it: whether it was the stereo one, whether
// that stereo frame is valid, and the ray geometry each scene published after its batch (the eye
// scenes' only count while the stereo frame is valid). The scene submissions fill it.
struct SubmittedRayScenes {
  bool stereo = false;
  bool stereo_frame_valid = false;
  render::GpuRayGeometryOutput main;
  std::array<render::GpuRayGeometryOutput, 2> eyes;
};

struct RaySubmissionContext {
  SDL_Renderer* renderer = nullptr;  // flushed before a pass records; none in pass-level tests
  SDL_GPUDevice* device = nullptr;   // the renderer's GPU device (the effect device)
  bool gpu_renderer = false;         // the renderer is SDL's GPU renderer
  bool native_gpu = false;           // Window::native_gpu_enabled
  // The renderer mode is GPU and motion blur is live (a strength or the test switch): the
  // motion versions of the ground shadow and reflection are wanted.
  bool motion_blur_live = false;
  SubmittedRayScenes scenes;
};

// Ray geometry a pass can trace: the whole batch was written and holds vertices; reflections
// also read its buffer.
inline bool ray_geometry_usable(const render::GpuRayGeometryOutput& geometry, bool needs_buffer) {
  return geometry.complete && geometry.vertex_count != 0 &&
         (!needs_buffer || geometry.buffer != nullptr);
}

}  // namespace zorvane::app

namespace zorvane::app {

// The casters a scene submission left resident: the main scene's ray-geometry vertices, or after
// a stereo submission the fewer of the two eye scenes' (none unless that stereo frame is valid).
// A geometry whose batch was not written whole counts as none.
inline uint64_t resident_caster_count(const SubmittedRayScenes& scenes) {
  const auto count = [](const render::GpuRayGeometryOutput& geometry) -> uint64_t {
    return geometry.complete ? geometry.vertex_count : 0;
  };
  if (!scenes.stereo) return count(scenes.main);
  if (!scenes.stereo_frame_valid) return 0;
  return std::min(count(scenes.eyes[0]), count(scenes.eyes[1]));
}

}  // namespace zorvane::app
