// The window's GPU road as the composition sees it: whether the native road is on, and the hand-off
// of a recorded scene. A frame whose scene the road does not take is replayed on the CPU, so a
// road that refuses every scene presents what the software road would. The frame loop adapts
// the window to it; tests fake it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "render/post/scene_fx_frame.h"
#include "render/software/rgba8.h"

namespace zorvane::render {
class Framebuffer;
class GpuSceneRecording;
class RasterCommands;
struct LayerCompositeSettings;
}  // namespace zorvane::render

namespace zorvane::simulation {
struct CircleEffectState;
}  // namespace zorvane::simulation

namespace zorvane::app {

// The sizes a recorded scene is handed over with, in physical pixels unless named otherwise.
struct SceneSubmission {
  uint32_t width = 0;  // the scene layer the recording was made for
  uint32_t height = 0;
  uint8_t stereo_output = 0;  // STEREO_OUTPUT
  uint32_t canvas_width = 0;  // the frame the scene is composed into
  uint32_t canvas_height = 0;
  uint32_t canvas_scale = 1;
  uint32_t layer_scale = 1;  // the scene layer's
  bool operator==(const SceneSubmission&) const = default;
};

// What presenting the frame's GPU scene cost, for a test run's slow-frame records: nanoseconds of
// retiring the previous scene, encoding and submitting this one, and the draws it submitted.
struct SceneSubmissionCost {
  uint64_t retire_ns = 0;
  uint64_t encode_ns = 0;
  uint64_t submit_ns = 0;
  uint64_t draws = 0;
  uint64_t terrain_batches = 0;
  bool operator==(const SceneSubmissionCost&) const = default;
};

struct PresentationEffects;

// A frame whose scene stayed on the GPU, as the window's native presentation takes it: the
// composed canvas around the scene, the final palette, the circle effect, the effect request, the
// scene layer's raster commands and scale, and where the scene layer lands on the canvas.
struct NativeFrame {
  const render::Framebuffer* canvas = nullptr;
  std::span<const render::Rgba8> palette;
  const simulation::CircleEffectState* circle = nullptr;
  const PresentationEffects* effects = nullptr;
  const render::RasterCommands* commands = nullptr;
  uint32_t layer_scale = 1;
  const render::LayerCompositeSettings* host_ink = nullptr;
  bool mono_resubmit_failed = false;  // after a stereo fallback the mono scene was refused
};

// A frame shown as a stereo pair: the mono frame's inputs, the recording whose stereo scene was
// submitted, STEREO_OUTPUT, and the stereo test switches of the run.
struct StereoFrame {
  NativeFrame frame;
  const render::GpuSceneRecording* recording = nullptr;
  uint32_t mode = 0;
  bool duplicate_fog = false;                // each eye builds its own fog scene
  bool fail_after_left = false;              // the pair fails once the left eye is drawn
  bool result = false;                       // the stereo road's result lines
  std::optional<std::string> reticle_depth;  // the crosshair depth replacing the setting
};

class GpuSceneRoad {
 public:
  virtual ~GpuSceneRoad() = default;

  virtual bool native_gpu_enabled() const = 0;
  // True when the scene was drawn on the GPU and stays there for the presentation.
  virtual bool submit_scene(const render::GpuSceneRecording& recording,
                            const SceneSubmission& sizes) = 0;
  // True when the window's GPU renderer drew the raster commands of a frame that was not recorded
  // and keeps them for the presentation (with surface samples when `surfaces`). A window without
  // a GPU renderer keeps nothing.
  virtual bool render_resident(const render::RasterCommands& /*commands*/, bool /*surfaces*/) {
    return false;
  }
  // Presents a frame whose scene stayed on the GPU; the window falls back to the CPU by itself
  // when a GPU stage fails. True when the frame was presented on the GPU.
  virtual bool present_native(const NativeFrame& /*frame*/) { return false; }
  // The cost of this frame's scene submission (mono or stereo); nothing for a frame whose scene
  // was drawn on the CPU.
  virtual SceneSubmissionCost submission_cost() const { return {}; }

  // --- The stereo road. The defaults take nothing: no stereo scene, no SR display, no pair
  // presented, so a road without them shows every frame mono. ---

  // Whether this frame's submission left both eyes resident.
  virtual bool stereo_scene_submitted() const { return false; }
  // Renders both eyes of the recording (the window's stereo separation and convergence).
  virtual bool submit_stereo_scene(const render::GpuSceneRecording& /*recording*/,
                                   uint32_t /*width*/, uint32_t /*height*/) {
    return false;
  }
  // The MSAA sample count the window asks of a scene, and the one the stereo eyes carry.
  virtual uint32_t scene_msaa_samples() const { return 0; }
  virtual uint32_t stereo_msaa_samples() const { return 0; }
  // Resolves the eyes' retained MSAA samples with the final palette.
  virtual bool resolve_stereo_msaa_palette(std::span<const render::Rgba8> /*palette*/) {
    return false;
  }
  // Whether the SR display can show STEREO_OUTPUT 9 (its reason is printed by the window).
  virtual bool sr_platform_ready() { return false; }
  // Clears the marks of eyes drawn straight into their textures, before a stereo frame.
  virtual void clear_eye_presented() {}
  // Presents the frame as a stereo pair in STEREO_OUTPUT `frame.mode`; true when shown.
  virtual bool present_stereo(const StereoFrame& /*frame*/) { return false; }
  // The stereo failure report of the window (printed with the GPU trace or the result switch).
  virtual void report_stereo_failure(std::string_view /*text*/, bool /*result*/) {}
  // Drops the window's frame-to-frame motion state after a stereo failure.
  virtual void roll_back_stereo_history() {}

  // Live motion blur's scene-effect points: when the window blurs live on its temporal road, it
  // pairs this frame's points with its previous frame's (`samples`, one per point), keeps these
  // as pending for the frame after and answers the number matched; otherwise nothing.
  virtual std::optional<size_t> match_scene_motion(
      std::span<const render::SceneMotionPoint> /*points*/, uint32_t /*width*/, uint32_t /*height*/,
      bool /*paused*/, std::span<render::SceneMotionSample> /*samples*/) {
    return std::nullopt;
  }
};

}  // namespace zorvane::app
