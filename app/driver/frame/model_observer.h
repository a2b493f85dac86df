// What sees every model the model pass draws into the scene layer, with a way to draw it again
// on its own (a test run's final-frame diagnostics do).
#pragma once

#include <cstdint>
#include <functional>

namespace zorvane::assets {
struct Shape;
}
namespace zorvane::render {
class Framebuffer;
struct RenderPose;
}  // namespace zorvane::render

namespace zorvane::app {

class ModelObserver {
 public:
  virtual ~ModelObserver() = default;

  // One scene model: `draw` draws it alone into the frame it is given; `like` is the scene
  // layer it was drawn into.
  virtual void model(uint16_t slot, const assets::Shape& shape, const render::RenderPose& pose,
                     const render::Framebuffer& like,
                     const std::function<void(render::Framebuffer&)>& draw) = 0;
};

}  // namespace zorvane::app
