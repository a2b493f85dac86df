// The notice of hardware ray pipelines compiling in the background. While any of the window's
// hardware ray tracers still prepares its pipelines, the frame shows "PREPARING GPU EFFECTS..."
// where the FPS counter would be (centred, at y 200), and the start-up log says when that
// preparation began and when it finished; the game and the menus stay live meanwhile. This
// platform has no hardware ray tracer that prepares, so a player sees the FPS counter as usual and
// the log gets neither line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "render/software/framebuffer.h"

namespace zorvane::render {
class ScaledTextRenderer;
}

namespace zorvane::app {

struct PresentationEffects;

inline constexpr uint32_t kPreparingCanvasWidth = 224;
inline constexpr uint32_t kPreparingCanvasHeight = 12;
inline constexpr std::string_view kRayPreparationBegan =
    "Metal ray pipelines: preparing in background (game/menu remain live)";
inline constexpr std::string_view kRayPreparationFinished =
    "Metal ray pipelines: background preparation finished";

class RayPreparationNotice {
 public:
  // Takes this frame's answer of the tracers; returns the start-up log's line when it differs
  // from the last frame's (preparation began or finished), none otherwise.
  std::optional<std::string_view> observe(bool preparing);

  // While preparing, the notice (drawn with `text`; a ROM without the text symbols leaves the
  // canvas blank) replaces the request's FPS counter on a canvas `canvas_width` pixels wide.
  void apply(const render::ScaledTextRenderer* text, uint32_t canvas_width,
             PresentationEffects& effects);

  bool preparing() const { return preparing_; }

 private:
  bool preparing_ = false;
  render::Framebuffer canvas_{kPreparingCanvasWidth, kPreparingCanvasHeight, 1};
};

}  // namespace zorvane::app
