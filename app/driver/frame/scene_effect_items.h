// The frame's scene effects for the window: the tracker's world items, checked, seen from the
// camera and projected to output pixels. A world frame that fails its check is dropped for that
// frame with a warning (once until a good frame comes again); the game goes on.
#pragma once

#include <array>
#include <cstdint>

#include "app/driver/frame/gpu_scene_road.h"
#include "render/post/scene_fx_frame.h"
#include "render/presentation/scene_fx_tracker.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::app {

inline constexpr double kSceneFxNearest = 32.0;
inline constexpr double kSceneFxFarthest = 10000.0;

struct SceneFxView {
  std::array<double, 3> camera_position{};
  simulation::MatrixQ15 camera{};
  double render_scale = 1.0;
  std::array<double, 2> vanish{};  // output pixels
  double player_depth = 0.0;
};

// Projects at most 48 items into `out` (its item count in camera[3]); returns the count.
uint32_t project_scene_fx(const render::SceneFxWorldFrame& world, const SceneFxView& view,
                          render::SceneFxFrame& out);

// The projected items' motion for live motion blur: the window pairs the frame's points with the
// last frame's into the frame's motion samples. With `traced`, "scene-motion: points=" when the
// window took them.
void match_scene_motion_points(GpuSceneRoad& road, render::SceneFxFrame& frame, uint32_t width,
                               uint32_t height, bool paused, bool traced);

class SceneFxPayloadCheck {
 public:
  // True when `world` may be projected; false drops this frame's scene effects.
  bool accept(const render::SceneFxWorldFrame& world);

 private:
  bool warned_ = false;
};

}  // namespace zorvane::app
