/*
 * Remembers whether preparation was under way at the last observation and, while it is, draws a
 * line of text on its own canvas and hands that over in the counter's place.
 */
#include "app/driver/loop/ray_preparation_notice.h"

#include <algorithm>

#include "app/window/presentation_effects.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {

namespace {

constexpr std::string_view kPreparingText = "PREPARING GPU EFFECTS...";
constexpr int32_t kPreparingNoticeY = 200;

}  // namespace

std::optional<std::string_view> RayPreparationNotice::observe(bool preparing) {
  if (preparing == preparing_) return std::nullopt;
  preparing_ = preparing;
  return preparing ? kRayPreparationBegan : kRayPreparationFinished;
}

void RayPreparationNotice::apply(const render::ScaledTextRenderer* text, uint32_t canvas_width,
                                 PresentationEffects& effects) {
  if (!preparing_) return;
  std::fill(canvas_.pixels.begin(), canvas_.pixels.end(), uint8_t{0});
  // Palette colour 1 (its low nibble, palette 0), as the FPS counter is drawn.
  if (text != nullptr) text->draw_ascii(kPreparingText, 0, 0, canvas_, 1, 0);
  // The effects receive a pointer to canvas_, so this object must outlive their use of it. Signed
  // arithmetic centres the canvas: width 256 gives x = 16, and width 200 gives -12 instead of
  // wrapping.
  effects.fps_counter = {
      .frame = &canvas_,
      .x = (static_cast<int32_t>(canvas_width) - static_cast<int32_t>(kPreparingCanvasWidth)) / 2,
      .y = kPreparingNoticeY};
}

}  // namespace zorvane::app
