// How the native road anti-aliases and upscales a frame: whether FSR1 or TAA runs, the reduced
// canvas FSR1 renders the scene at, the MSAA sample count of the scene, and the anti-aliasing code
// the effects chain receives. Decided per frame from the options and the frame's state, before any
// GPU work.
#pragma once

#include <cstdint>
#include <optional>

#include "render/gpu/effects/fsr1_extent.h"

namespace zorvane::app {

// AA TYPE values the native road treats on its own.
inline constexpr uint8_t kAntiAliasingTaa = 4;
inline constexpr uint8_t kAntiAliasingMsaa = 6;

// FSR1's upscale in tenths for qualities 1-4 (1.3, 1.5, 1.7 and 2.0 times); nothing otherwise.
std::optional<uint32_t> fsr1_quality_factor(uint8_t quality);

// FSR1 is active: a non-zero quality on the native GPU road.
bool fsr1_active(uint8_t fsr1_quality, bool native_gpu);

// TAA is asked for: the test switch, or AA TYPE TAA at a non-zero quality.
bool taa_requested(bool test_switch, uint8_t anti_aliasing_type, uint8_t anti_aliasing_quality);

// What a mono scene submission knows of its frame.
struct SceneSubmissionFrame {
  bool paused = false;
  bool stereo = false;
  uint32_t layer_scale = 1;
  uint32_t canvas_width = 0;
  uint32_t canvas_height = 0;
  bool temporal_inputs = false;   // the frame road asked for motion and history
  bool reference_camera = false;  // a model draw carries the temporal camera
  bool consistent = true;         // every such draw shares the reference's projection
};

// The canvas FSR1 lays the scene out for: each side divided by the quality's factor, rounded up
// (the canvas itself for a non-zero quality without a factor). Nothing when the FSR1 road is
// closed: paused, stereo, a layer scale above 4, an empty canvas, no temporal inputs, no
// reference camera or an inconsistent one, or FSR1 not active.
std::optional<render::Fsr1Extent> fsr1_reduced_canvas(const SceneSubmissionFrame& frame,
                                                      uint8_t fsr1_quality, bool native_gpu);

// The scene layer's render size for a reduced canvas: each side scaled by reduced / canvas, at
// least 1.
render::Fsr1Extent fsr1_render_size(uint32_t width, uint32_t height, render::Fsr1Extent reduced,
                                    uint32_t canvas_width, uint32_t canvas_height);

// The scene is jittered for TAA this frame: requested, on the native road without FSR1, mono,
// unpaused, with a canvas and a consistent reference camera.
bool taa_jitter_applies(const SceneSubmissionFrame& frame, bool taa_requested, bool native_gpu,
                        bool fsr1_active);

// The scene's MSAA sample count (0 for none): 1 << quality for AA TYPE MSAA at a non-zero quality
// without FSR1.
uint32_t scene_msaa_samples(uint8_t anti_aliasing_type, uint8_t anti_aliasing_quality,
                            bool fsr1_active);

// The anti-aliasing code of the effects chain: 0 for MSAA (the scene resolves it) and for quality
// 0, else quality + 4 x type; the temporal and multisample types (4-6) only on SDL's GPU renderer.
uint32_t effects_anti_aliasing_code(uint8_t anti_aliasing_type, uint8_t anti_aliasing_quality,
                                    bool sdl_gpu_renderer);

}  // namespace zorvane::app
