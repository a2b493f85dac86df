// The window's objects and per-frame state of the native GPU road: the scenes a frame's recordings
// are drawn on, the compositor, the effects chain and the fog that finish it, and what the scene
// submission decided for the frame (jitter, reduced size, MSAA) for the presentation to read.
// Not for use outside app/window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "render/gpu/effects/sdl_gpu_effects.h"
#include "render/gpu/lighting/gpu_volumetric_fog.h"
#include "render/gpu/scene/gpu_composite.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/motion/model_motion_history.h"
#include "render/scene/draw_records.h"
#include "render/scene/gpu_environment_settings.h"
#include "render/scene/scene_recording.h"

namespace zorvane::app {

// The layer scenes a frame's recordings are rendered on besides the main scene.
enum class NativeLayerScene : uint8_t { kLate = 0, kBackground = 1, kOverlay = 2, kText = 3 };

// What submit_scene decided for the frame it rendered; cleared at every submission.
struct SceneSubmissionState {
  const render::GpuSceneRecording* recording = nullptr;  // null: nothing submitted
  bool stereo = false;
  std::array<uint32_t, 2> upscale_region{};  // full size of a scene rendered smaller for FSR1
  std::array<uint32_t, 2> temporal_size{};   // the reduced (FSR1) or full (TAA) canvas
  std::array<float, 2> jitter{};             // TAA sub-pixel jitter in canvas pixels
  bool temporal = false;                     // the mono scene carries temporal inputs
};

// The temporal inputs the frame road hands the window each GPU frame.
struct TemporalFrameInputs {
  bool enabled = false;
  uint64_t frame_number = 0;
  uint64_t history_key = 0;
};

struct NativeRoad {
  render::GpuScene main_scene;
  std::array<render::GpuScene, 4> layer_scenes;  // NativeLayerScene order
  // Mono, left eye, right eye.
  std::array<render::GpuComposite, 3> composites;
  std::array<render::SdlGpuEffects, 3> effects_chains;
  // The chain of the last frame left on the GPU, which rgba() reads back.
  render::SdlGpuEffects* presented_chain = nullptr;
  render::GpuVolumetricFog fog;
  render::EnhancedBackdropUpload backdrop_upload;  // the environment's picture for the chains
  render::ModelMotionHistory motion_history;
  render::MotionFrame motion_frame{};
  std::vector<render::GpuDrawRecord> scene_draws;  // the draws with their previous poses

  SceneSubmissionState submission;
  TemporalFrameInputs temporal_inputs;

  bool readback_failure_reported = false;  // until the renderer is released

  // One-shot lines.
  bool model_batch_reported = false;
  bool submission_failure_reported = false;
  bool msaa_fallback_reported = false;
  bool wipe_fallback_reported = false;
  bool scene_readback_reported = false;
  bool raster_readback_reported = false;
  bool pipeline_reported = false;
  uint32_t feature_lines_reported = 0;  // bit per once-only feature line
  std::string queue_policy_reported;
  std::string fixed_policy_reported;
  std::string cpu_stage_reported;

  // The stereo eyes' frame and bloom textures, of one size.
  std::array<SDL_Texture*, 2> eye_frame_textures{};
  std::array<SDL_Texture*, 2> eye_bloom_textures{};
  std::array<uint32_t, 2> eye_texture_size{};
  std::array<bool, 2> eye_presented{};

  render::GpuScene& layer_scene(NativeLayerScene scene) {
    return layer_scenes[static_cast<size_t>(scene)];
  }

  // Releases every GPU object in the window's release order: the effects chain, the compositor,
  // the layer scenes, the main scene, then the fog; the submitted recording is forgotten.
  void release() {
    readback_failure_reported = false;
    presented_chain = nullptr;
    for (render::SdlGpuEffects& chain : effects_chains) chain.release_device();
    for (render::GpuComposite& composite : composites) composite.release_device();
    for (render::GpuScene& scene : layer_scenes) scene.release_device();
    main_scene.release_device();
    submission = {};
    fog.release_device();
    backdrop_upload.release();
  }
};

}  // namespace zorvane::app
