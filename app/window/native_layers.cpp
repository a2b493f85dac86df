/*
 * Renders a frame's extra layers into textures the compositor can take, stopping at the first
 * stage that fails. Each stage gathers its draws, decides whether they look the same to both eyes,
 * and passes a render callback to a shared helper that either reuses the left eye's output or runs
 * the callback. The pair's slots are the state that links the two eyes, so the left eye must be
 * rendered before the right for anything to be shared. The late layers and the background go
 * through the common list renderer, which handles sprite shift, temporal size and jitter; the
 * isolated sources bypass it.
 */
#include "app/window/native_layers.h"

#include <deque>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/window/stereo_sprite_shift.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/gpu/scene/stereo_screen_fixed_layer.h"
#include "render/scene/scene_recording.h"

namespace zorvane::app {
namespace {

// The layer stages' test switches: each makes its stage fail, so the frame takes the CPU road.
bool fail_late_layers() {
  return diagnostics::environment_switch("ZORVANE_TEST_FAIL_LATE_GPU");
}
bool fail_background_layers() {
  return diagnostics::environment_switch("ZORVANE_TEST_FAIL_BACKGROUND_GPU");
}
bool fail_isolated_sources() {
  return diagnostics::environment_switch("ZORVANE_TEST_FAIL_ISOLATED_GPU");
}
bool duplicate_fixed_layers() {
  return diagnostics::environment_switch("ZORVANE_TEST_STEREO_DUPLICATE_FIXED_LAYERS");
}
bool fixed_layer_result() {
  return diagnostics::environment_switch("ZORVANE_TEST_STEREO_FIXED_LAYER_RESULT");
}

// The slot's output when the right eye may take it: the same recording, device and size.
std::optional<render::GpuRasterOutput> shared_fixed_layer(const NativeLayerFrame& frame,
                                                          FixedLayerSlot slot, uint64_t key,
                                                          uint32_t width, uint32_t height) {
  // Only the right eye reads a slot; the left eye always renders afresh, so it cannot pick up a
  // picture from an earlier pair.
  if (frame.stereo_eye != 2 || frame.fixed_layers == nullptr) return std::nullopt;
  const Window::StereoFixedSlot& held = frame.fixed_layers->slots[static_cast<size_t>(slot)];
  const render::GpuRasterOutput& out = held.output;
  // The null test on the pixels rejects a slot that was never filled, whatever its key holds.
  if (held.key != key || out.device != frame.device || out.pixels == nullptr ||
      out.width != width || out.height != height) {
    return std::nullopt;
  }
  return out;
}

void store_fixed_layer(const NativeLayerFrame& frame, FixedLayerSlot slot, uint64_t key,
                       const render::GpuRasterOutput& output) {
  // Only the left eye writes, so what the right eye renders for itself never replaces the shared
  // picture.
  if (frame.stereo_eye != 1 || frame.fixed_layers == nullptr) return;
  frame.fixed_layers->slots[static_cast<size_t>(slot)] = {key, output};
}

// Printed eyes count from 0, so stereo_eye 1 appears as eye=0. The policy is looked at on the
// right eye only, once per layer, and is printed when it differs from the text the caller keeps.
void report_fixed_layer(const NativeLayerFrame& frame, FixedLayerSlot slot, bool shared) {
  if (frame.stereo_eye == 0 || frame.fixed_layers == nullptr) return;
  if (fixed_layer_result()) {
    diagnostics::write_line(std::string("stereo-fixed-layer: ") + (shared ? "shared" : "rendered") +
                            " slot=" + std::to_string(static_cast<int>(slot)) +
                            " eye=" + std::to_string(frame.stereo_eye - 1));
  }
  if (frame.stereo_eye == 2 && frame.policy_reported != nullptr &&
      diagnostics::environment_switch("ZORVANE_TEST_STEREO_RESULT")) {
    const std::string policy = duplicate_fixed_layers() ? "duplicated" : "pair-shared";
    if (policy != *frame.policy_reported) {
      diagnostics::write_line("stereo-fixed-layer-policy: " + policy);
      *frame.policy_reported = policy;
    }
  }
}

// The address stands for the recording's identity, not its content. It is a valid key only while
// the recording stays alive and unchanged between the two eyes.
uint64_t recording_key(const void* recording) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(recording));
}

// A screen-fixed layer: shared from the left eye's slot when it can be, else rendered by
// `render` (and stored for the right eye on the left one).
template <typename Render>
std::optional<render::GpuRasterOutput> fixed_or_rendered(const NativeLayerFrame& frame,
                                                         FixedLayerSlot slot, const void* source,
                                                         bool fixed, uint32_t width,
                                                         uint32_t height, Render&& render) {
  const uint64_t key = recording_key(source);
  // One flag governs both the lookup and the store, so a layer that differs between the eyes, or a
  // run with sharing switched off, never touches the slots.
  const bool pair_shared = fixed && frame.fixed_layers != nullptr && !duplicate_fixed_layers();
  if (pair_shared) {
    if (std::optional<render::GpuRasterOutput> shared =
            shared_fixed_layer(frame, slot, key, width, height)) {
      report_fixed_layer(frame, slot, true);
      return shared;
    }
  }
  std::optional<render::GpuRasterOutput> output = render();
  // A failed render is not stored; the right eye then finds no fresh match and tries its own
  // render.
  if (output && pair_shared) store_fixed_layer(frame, slot, key, *output);
  report_fixed_layer(frame, slot, false);
  return output;
}

// The layer tag of the layer-2 draw that shows the distant backdrop (the stereo eye's parallax
// moves it; every other background draw is screen-fixed).
constexpr uint8_t kBackdropLayerTag = 2;

// The background's draws with a stereo eye's parallax given to its backdrop layer.
std::vector<render::GpuDrawRecord> background_with_parallax(
    std::span<const render::GpuDrawRecord> draws, float parallax) {
  // Works on a copy because the recording's draws are read-only here and the other eye needs them
  // with its own parallax.
  std::vector<render::GpuDrawRecord> out(draws.begin(), draws.end());
  for (render::GpuDrawRecord& record : out) {
    auto* background = std::get_if<render::GpuBackgroundDraw>(&record);
    if (background != nullptr && background->settings.mode == 2 &&
        background->settings.tag == kBackdropLayerTag) {
      background->settings.stereo_sky_source_x = parallax;
    }
  }
  return out;
}

// The scene's output is read only after a successful render, so a failure cannot pass off an
// earlier picture as this frame's.
std::optional<render::GpuRasterOutput> resident(const render::GpuScene& scene, bool rendered) {
  if (!rendered) return std::nullopt;
  return scene.resident_output();
}

}  // namespace

bool render_layer_list(render::GpuScene& scene, std::span<const render::GpuDrawRecord> draws,
                       bool temporal, const NativeLayerFrame& frame,
                       const SceneSubmissionState& submission) {
  // Both holders live at function scope because `draws` is pointed at the shifted list below and
  // is still read by the render calls. A deque also keeps its elements in place as it grows at the
  // end, which a vector does not.
  std::deque<render::RasterCommands> shifted_batches;
  std::optional<std::vector<render::GpuDrawRecord>> shifted;
  if (frame.parallax_shift != 0) {
    shifted = shift_fixed_sprites(draws, frame.parallax_shift, shifted_batches);
    if (!shifted) return false;
    draws = *shifted;
  }
  // A frame laid out for a temporal size but not resolved temporally is drawn at that size, with
  // the submission's own jitter. If the draws cannot be resized, control falls through to the
  // physical size instead of failing.
  if (submission.temporal_size[0] != 0 && !frame.eye_raster && !temporal) {
    if (const std::optional<std::vector<render::GpuDrawRecord>> resized =
            render::resize_scene_raster(draws, frame.width, frame.height)) {
      return scene.render_resident(frame.device, submission.temporal_size[0],
                                   submission.temporal_size[1], *resized, submission.jitter,
                                   frame.msaa, nullptr);
    }
  }
  // A temporally resolved frame draws these layers without jitter; otherwise they take the frame's
  // physical jitter.
  const std::array<float, 2> jitter = temporal ? std::array<float, 2>{} : frame.physical_jitter;
  return scene.render_resident(frame.device, frame.width, frame.height, draws, jitter, frame.msaa,
                               nullptr);
}

std::optional<render::GpuRasterOutput> render_late_layers(NativeRoad& road,
                                                          const PresentationEffects& effects,
                                                          const NativeLayerFrame& frame,
                                                          bool temporal) {
  if (fail_late_layers()) return std::nullopt;
  std::vector<render::GpuDrawRecord> draws;
  if (effects.late_layers != nullptr) draws = effects.late_layers->draws;
  // Margin stars take an eye position and a convergence, so their presence rules out sharing. They
  // are also missing from the slot key, which names the late recording alone. The test runs before
  // the star draw is appended and therefore judges only the recorded layers.
  const bool fixed = frame.stereo_eye != 0 && effects.margin_stars == nullptr &&
                     render::stereo_screen_fixed_layer(draws, false, frame.parallax_shift != 0);
  if (effects.margin_stars != nullptr) {
    // Appended last, so the stars follow the late layers in draw order. The list may hold nothing
    // else when the frame has stars but no late recording.
    draws.emplace_back(render::GpuDustDraw{.frame = *effects.margin_stars,
                                           .scale = frame.scale,
                                           .eye_x = effects.margin_star_parameter,
                                           .convergence = static_cast<float>(frame.convergence),
                                           .reduced_width = 0,
                                           .reduced_height = 0});
  }
  render::GpuScene& scene = road.layer_scene(NativeLayerScene::kLate);
  return fixed_or_rendered(
      frame, FixedLayerSlot::kLate, effects.late_layers, fixed, frame.width, frame.height, [&] {
        return resident(scene, render_layer_list(scene, draws, temporal, frame, road.submission));
      });
}

std::optional<render::GpuCompositeBackground> render_background_layers(
    NativeRoad& road, const PresentationEffects& effects, const NativeLayerFrame& frame) {
  const NativeBackground* background = effects.deferred_background;
  if (fail_background_layers() || background == nullptr || background->recording == nullptr) {
    return std::nullopt;
  }
  std::span<const render::GpuDrawRecord> draws = background->recording->draws;
  // Declared outside the branch because `draws` may point into it until the render is done. With
  // no parallax the recording's own draws are used without a copy.
  std::vector<render::GpuDrawRecord> eye_draws;
  if (effects.background_value != 0) {
    eye_draws = background_with_parallax(draws, effects.background_value);
    draws = eye_draws;
  }
  const bool fixed =
      frame.stereo_eye != 0 && render::stereo_screen_fixed_layer(
                                   draws, effects.background_value != 0, frame.parallax_shift != 0);
  render::GpuScene& scene = road.layer_scene(NativeLayerScene::kBackground);
  const std::optional<render::GpuRasterOutput> raster = fixed_or_rendered(
      frame, FixedLayerSlot::kBackground, background->recording, fixed, frame.width, frame.height,
      [&] {
        // Passes false for temporal whatever the frame does, so a background in a frame laid out
        // for a temporal size can be rendered at that size.
        return resident(scene, render_layer_list(scene, draws, false, frame, road.submission));
      });
  if (!raster) return std::nullopt;
  // A margin of 0 means there is none and gives a width of 0; a margin of 40 gives origin 40 and
  // width 256.
  return render::GpuCompositeBackground{.raster = *raster,
                                        .cpu_over_background = effects.background_restore,
                                        .margin_origin = background->margin,
                                        .margin_width = background->margin != 0 ? 256U : 0U,
                                        .match_right_margin = background->one_colour,
                                        .repair_margins = background->edge_fill};
}

std::optional<render::GpuRasterOutput> render_isolated_source(NativeRoad& road,
                                                              const PresentationEffects& effects,
                                                              const NativeLayerFrame& frame,
                                                              size_t source) {
  // `source` indexes both arrays unchecked and must be 0 or 1. The recording supplies the draws,
  // while the framebuffer is used only for its size.
  const render::GpuSceneRecording* recording = effects.isolated_recordings[source];
  const render::Framebuffer* target = effects.overlay_layers[source].frame;
  if (fail_isolated_sources() || recording == nullptr || target == nullptr) return std::nullopt;
  // The floor of 1 prevents a division by zero. A target of 1024 by 896 at scale 4 is rendered at
  // 256 by 224.
  const uint32_t scale = std::max<uint32_t>(target->scale, 1);
  const uint32_t width = target->width / scale;
  const uint32_t height = target->height / scale;
  // Asks the strictest form of the question, as if both the backdrop parallax and the sprite shift
  // applied, whatever this frame's values are.
  const bool fixed =
      frame.stereo_eye != 0 && render::stereo_screen_fixed_layer(recording->draws, true, true);
  render::GpuScene& scene =
      road.layer_scene(source == 0 ? NativeLayerScene::kOverlay : NativeLayerScene::kText);
  const FixedLayerSlot slot = source == 0 ? FixedLayerSlot::kOverlay : FixedLayerSlot::kText;
  return fixed_or_rendered(frame, slot, recording, fixed, width, height, [&] {
    // Goes straight to the scene, so these sources get no sprite shift, jitter or MSAA settings.
    return resident(scene, scene.render_resident(frame.device, width, height, recording->draws, {},
                                                 nullptr, nullptr));
  });
}

NativeLayerOutputs render_native_layers(NativeRoad& road, const PresentationEffects& effects,
                                        const NativeLayerFrame& frame, bool on_gpu, bool temporal) {
  NativeLayerOutputs out;
  if (effects.late_layers != nullptr || effects.margin_stars != nullptr) {
    if (on_gpu) out.late = render_late_layers(road, effects, frame, temporal);
    // An empty result means failure whether the render failed or `on_gpu` kept it from starting.
    // Outputs of earlier stages stay filled in after a later failure, so the caller must test
    // `done` before using them.
    out.done = out.late.has_value();
  }
  if (out.done && effects.deferred_background != nullptr) {
    if (on_gpu) out.background = render_background_layers(road, effects, frame);
    out.done = out.background.has_value();
  }
  // The loop condition stops the text source from rendering once the overlay, or a stage before
  // it, has failed. A source without a recording is skipped and leaves `done` as it was.
  for (size_t k = 0; k < out.isolated.size() && out.done; ++k) {
    if (effects.isolated_recordings[k] == nullptr) continue;
    if (on_gpu) out.isolated[k] = render_isolated_source(road, effects, frame, k);
    out.done = out.isolated[k].has_value();
  }
  return out;
}

}  // namespace zorvane::app
