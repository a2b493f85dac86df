// The model diagnostics of a test run's last frame, for every model drawn into the scene layer:
// ZORVANE_CAPTURE_MODEL_LAYERS draws it alone into a cleared frame of the scene layer's size and
// scale and writes it as "<prefix>-<slot>.bmp" through the palette of the picture unit's colour
// memory; ZORVANE_TRACE_FINAL_MODEL_POSES prints its pose.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/driver/frame/model_observer.h"
#include "render/software/framebuffer.h"
#include "render/software/render_pose.h"
#include "render/software/rgba8.h"

namespace zorvane::assets {
struct Shape;
}
namespace zorvane::simulation {
struct TaviPpuState;
}

namespace zorvane::app {

class FrameCaptures;

// "final-model-pose: header=..." with every number at 17 significant digits; `slot` -1 for a
// model without identity.
std::string final_model_pose_line(const assets::Shape& shape, int32_t slot,
                                  const render::RenderPose& pose);

class FinalModelDiagnostics final : public ModelObserver {
 public:
  // `layer_prefix` none: no layer captures; `trace_poses`: the pose lines.
  FinalModelDiagnostics(std::optional<std::string> layer_prefix, bool trace_poses,
                        FrameCaptures& captures, const simulation::TaviPpuState& ppu);

  // One scene model: `draw` draws it alone into the frame it is given.
  void model(uint16_t slot, const assets::Shape& shape, const render::RenderPose& pose,
             const render::Framebuffer& like,
             const std::function<void(render::Framebuffer&)>& draw) override;

  static std::string layer_file_name(const std::string& prefix, uint16_t slot);

 private:
  std::optional<std::string> layer_prefix_;
  bool trace_poses_;
  FrameCaptures& captures_;
  std::array<render::Rgba8, 256> palette_;
};

}  // namespace zorvane::app
