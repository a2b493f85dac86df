/*
 * Draws one model into a frame of its own and hands the bitmap write to the shared FrameCaptures.
 * The palette is decoded once, at construction, so later changes to cgram do not reach the files.
 */
#include "app/driver/model_layer_capture.h"

#include <span>
#include <utility>

#include "app/driver/frame_captures.h"
#include "render/post/bmp_writer.h"
#include "render/post/palette.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::app {

ModelLayerCapture::ModelLayerCapture(std::string prefix, FrameCaptures& captures,
                                     const simulation::TaviPpuState& ppu)
    : prefix_(std::move(prefix)),
      captures_(captures),
      palette_(render::decode_bgr555_palette(std::span<const uint16_t, 256>(ppu.cgram))) {}

// Prefix "out" and slot 3 give "out-3.bmp"; capturing a slot twice yields the same name.
std::string ModelLayerCapture::file_name(const std::string& prefix, uint16_t slot) {
  return prefix + "-" + std::to_string(slot) + ".bmp";
}

void ModelLayerCapture::capture(uint16_t slot, const render::Framebuffer& like,
                                const std::function<void(render::Framebuffer&)>& draw) {
  render::Framebuffer alone(like.logical_width(), like.logical_height(), like.scale);
  draw(alone);
  captures_.attempt("model layers",
                    [&] { render::write_bmp(alone, file_name(prefix_, slot), palette_); });
}

}  // namespace zorvane::app
