// The layers the native road renders resident before composing a frame: the late cartridge
// layers (with the margin stars), the console background drawn late, and the isolated overlay and
// text sources. A stereo pair renders its screen-fixed layers once, for the left eye, and the
// right eye takes them from the pair's slots.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/window/native_road.h"
#include "app/window/presentation_effects.h"
#include "app/window/window.h"
#include "render/gpu/scene/gpu_composite_background.h"
#include "render/scene/draw_records.h"
#include "render/scene/gpu_raster_output.h"

namespace zorvane::app {

// Slots of Window::StereoFixedLayers.
enum class FixedLayerSlot : uint8_t { kBackground = 0, kLate = 1, kOverlay = 2, kText = 3 };

// What the layer renders of one native frame share.
struct NativeLayerFrame {
  void* device = nullptr;  // the renderer's GPU device
  uint32_t width = 0;      // the frame, physical pixels
  uint32_t height = 0;
  uint32_t scale = 1;
  bool eye_raster = false;  // a stereo eye's scene was handed in
  uint32_t stereo_eye = 0;  // 1 or 2 on the eye path, else 0
  Window::StereoFixedLayers* fixed_layers = nullptr;
  double parallax_shift = 0;
  std::array<float, 2> physical_jitter{};
  const render::GpuScene::MsaaSettings* msaa = nullptr;  // the scene's palette resolve applied
  double convergence = 0;                                // the stereo convergence distance
  std::string* policy_reported = nullptr;                // the fixed-layer policy line printed last
};

// Renders a draw list on one of the window's layer scenes at the frame's size (or, for a frame
// laid out for a temporal size, rescaled to it) and answers whether it is resident. A stereo
// eye's parallax shift moves the screen-fixed sprites first (refused when it cannot).
bool render_layer_list(render::GpuScene& scene, std::span<const render::GpuDrawRecord> draws,
                       bool temporal, const NativeLayerFrame& frame,
                       const SceneSubmissionState& submission);

// The late layers (late cartridge layers plus margin stars) rendered resident: their output, or
// nothing when they failed. `temporal`: the frame is resolved by FSR1 or TAA.
std::optional<render::GpuRasterOutput> render_late_layers(NativeRoad& road,
                                                          const PresentationEffects& effects,
                                                          const NativeLayerFrame& frame,
                                                          bool temporal);

// The deferred background rendered resident, as the compositor's background; nothing when it
// failed.
std::optional<render::GpuCompositeBackground> render_background_layers(
    NativeRoad& road, const PresentationEffects& effects, const NativeLayerFrame& frame);

// One isolated source (0 overlay, 1 text) rendered resident at its framebuffer's logical size;
// nothing when it failed.
std::optional<render::GpuRasterOutput> render_isolated_source(NativeRoad& road,
                                                              const PresentationEffects& effects,
                                                              const NativeLayerFrame& frame,
                                                              size_t source);

// What the layer stages of one frame produced; `done` is false when a stage that had work failed
// or could not run on the GPU (the frame then goes to the CPU road).
struct NativeLayerOutputs {
  bool done = true;
  std::optional<render::GpuRasterOutput> late;
  std::optional<render::GpuCompositeBackground> background;
  std::array<std::optional<render::GpuRasterOutput>, 2> isolated{};  // overlay, text
};

// The late layers, the background and the isolated sources in that order, each skipped (as done)
// when the frame has none; `on_gpu` false fails every stage that has work. `temporal`: the frame
// is resolved by FSR1 or TAA.
NativeLayerOutputs render_native_layers(NativeRoad& road, const PresentationEffects& effects,
                                        const NativeLayerFrame& frame, bool on_gpu, bool temporal);

}  // namespace zorvane::app
