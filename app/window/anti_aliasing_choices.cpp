/*
 * Turns the anti-aliasing and upscaling options and one frame's state into sizes, sample counts
 * and codes, keeping no state between calls. An active FSR1 switches off both TAA jitter and MSAA,
 * so its answer has to be known before those two are asked. FSR1 and TAA share one test of the
 * frame; FSR1 further needs temporal inputs and a layer scale of at most 4. The canvas that
 * fsr1_reduced_canvas returns gives fsr1_render_size the ratio for a layer.
 */
#include "app/window/anti_aliasing_choices.h"

#include <algorithm>
#include <array>

namespace zorvane::app {

std::optional<uint32_t> fsr1_quality_factor(uint8_t quality) {
  constexpr std::array<uint32_t, 4> kTenths = {13, 15, 17, 20};
  if (quality < 1 || quality > kTenths.size()) return std::nullopt;
  return kTenths[quality - 1];
}

bool fsr1_active(uint8_t fsr1_quality, bool native_gpu) {
  return fsr1_quality != 0 && native_gpu;
}

bool taa_requested(bool test_switch, uint8_t anti_aliasing_type, uint8_t anti_aliasing_quality) {
  return test_switch || (anti_aliasing_type == kAntiAliasingTaa && anti_aliasing_quality != 0);
}

namespace {

// Shared by the FSR1 and TAA roads: a mono, unpaused frame with a canvas and one projection.
bool aa_choices_temporal_frame(const SceneSubmissionFrame& frame) {
  return !frame.paused && !frame.stereo && frame.canvas_width != 0 && frame.canvas_height != 0 &&
         frame.reference_camera && frame.consistent;
}

}  // namespace

std::optional<render::Fsr1Extent> fsr1_reduced_canvas(const SceneSubmissionFrame& frame,
                                                      uint8_t fsr1_quality, bool native_gpu) {
  if (!aa_choices_temporal_frame(frame) || frame.layer_scale > 4 || !frame.temporal_inputs ||
      !fsr1_active(fsr1_quality, native_gpu)) {
    return std::nullopt;
  }
  const std::optional<uint32_t> factor = fsr1_quality_factor(fsr1_quality);
  if (!factor) return render::Fsr1Extent{frame.canvas_width, frame.canvas_height};
  const auto reduce = [&](uint32_t side) {
    // Adding factor - 1 rounds up, in 64 bits so a large side cannot overflow: 1920 at factor 13
    // gives 19212 / 13 = 1477.
    return static_cast<uint32_t>((uint64_t{side} * 10 + *factor - 1) / *factor);
  };
  return render::Fsr1Extent{reduce(frame.canvas_width), reduce(frame.canvas_height)};
}

render::Fsr1Extent fsr1_render_size(uint32_t width, uint32_t height, render::Fsr1Extent reduced,
                                    uint32_t canvas_width, uint32_t canvas_height) {
  const auto scale = [](uint32_t side, uint32_t part, uint32_t whole) {
    // An empty canvas gives no ratio to divide by, so the side stays as it is.
    if (whole == 0) return side;
    return static_cast<uint32_t>(std::max<uint64_t>(1, uint64_t{side} * part / whole));
  };
  return {scale(width, reduced.width, canvas_width), scale(height, reduced.height, canvas_height)};
}

bool taa_jitter_applies(const SceneSubmissionFrame& frame, bool taa_requested, bool native_gpu,
                        bool fsr1_active) {
  return taa_requested && native_gpu && !fsr1_active && aa_choices_temporal_frame(frame);
}

// Qualities 1, 2 and 3 give 2, 4 and 8 samples.
uint32_t scene_msaa_samples(uint8_t anti_aliasing_type, uint8_t anti_aliasing_quality,
                            bool fsr1_active) {
  if (anti_aliasing_type != kAntiAliasingMsaa || anti_aliasing_quality == 0 || fsr1_active) {
    return 0;
  }
  // AA QUALITY runs 0-3; a larger stored value must not shift past the word.
  return 1U << std::min<uint32_t>(anti_aliasing_quality, 3);
}

uint32_t effects_anti_aliasing_code(uint8_t anti_aliasing_type, uint8_t anti_aliasing_quality,
                                    bool sdl_gpu_renderer) {
  if (anti_aliasing_type == kAntiAliasingMsaa || anti_aliasing_quality == 0) return 0;
  if (anti_aliasing_type >= kAntiAliasingTaa && !sdl_gpu_renderer) return 0;
  // Four codes per type keep qualities 0-3 apart: type 1 at quality 2 gives 6, TAA at quality 3
  // gives 19.
  return anti_aliasing_quality + 4U * anti_aliasing_type;
}

}  // namespace zorvane::app
