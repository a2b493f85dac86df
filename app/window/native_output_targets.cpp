/*
 * Chooses the textures the effects chain writes and puts their GPU handles into the settings. The
 * frame texture is the default; bloom adds its own texture, and then either the model layer is
 * added or a stereo eye's own textures replace the frame and bloom outputs.
 * native_targets_complete relies on the bloom flag and the model-layer flag set during
 * preparation, so it has to run afterwards.
 */
#include "app/window/native_output_targets.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// An eye's frame or bloom texture, made on first use and given its blend mode.
bool native_eye_texture(SDL_Renderer* renderer, SDL_Texture*& texture, uint32_t width,
                        uint32_t height, SDL_BlendMode blend) {
  // Only a null pointer leads to a new texture; an existing one is kept whatever its size, so the
  // caller must drop old textures before asking for another size.
  if (texture == nullptr) {
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                static_cast<int>(width), static_cast<int>(height));
  }
  return texture != nullptr && SDL_SetTextureBlendMode(texture, blend);
}

SDL_GPUTexture* native_gpu_texture(const Window& window, SDL_Texture* texture) {
  return static_cast<SDL_GPUTexture*>(window.effect_texture(texture));
}

// The eye's own textures; false when the eye cannot be drawn.
bool prepare_eye_targets(Window& window, Window::Impl& w, NativeRoad& road,
                         const NativeTargetFrame& frame, render::GpuEffectSettings& settings) {
  if (frame.width == 0 || frame.height == 0) return false;
  // Both eyes share one recorded size. When it changes, the textures of both are released before
  // the new size is stored, and each eye makes its own again when it is next prepared.
  if (road.eye_texture_size != std::array<uint32_t, 2>{frame.width, frame.height}) {
    window.release_stereo_textures();
    road.eye_texture_size = {frame.width, frame.height};
  }
  // The caller admits only a non-zero path, so 1 gives index 0 and 2 gives index 1; path 0 would
  // wrap around.
  const size_t eye = frame.path - 1;
  if (!native_eye_texture(w.renderer, road.eye_frame_textures[eye], frame.width, frame.height,
                          SDL_BLENDMODE_NONE)) {
    return false;
  }
  settings.base_output = native_gpu_texture(window, road.eye_frame_textures[eye]);
  if (!w.bloom_layer_active) return true;
  // Additive blending lets the bloom texture brighten what is already drawn, while the frame
  // texture above, with no blending, replaces it.
  if (!native_eye_texture(w.renderer, road.eye_bloom_textures[eye], frame.width, frame.height,
                          SDL_BLENDMODE_ADD)) {
    return false;
  }
  settings.bloom_layer_output = native_gpu_texture(window, road.eye_bloom_textures[eye]);
  return true;
}

}  // namespace

NativeTargets prepare_native_targets(Window& window, Window::Impl& w, NativeRoad& road,
                                     const NativeTargetFrame& frame,
                                     render::GpuEffectSettings& settings) {
  NativeTargets targets;
  const PresentationSettings& options = w.settings;
  settings.base_output = native_gpu_texture(window, w.frame_texture);
  try {
    w.bloom_layer_active = options.bloom_3d != 0 || options.bloom_2d != 0;
    if (w.bloom_layer_active) {
      window.ensure_bloom_texture(frame.width, frame.height);
      settings.bloom_layer_output = native_gpu_texture(window, w.bloom_texture);
    }
    const bool surface_commands =
        std::any_of(frame.commands.commands.begin(), frame.commands.commands.end(),
                    [](const render::RasterCommand& c) { return c.has_surface != 0; });
    // The model layer is tested first, so an eye frame that meets this condition keeps the
    // window's textures and targets.eye stays -1.
    if (options.model_layer == 1 && frame.raster.surfaces != nullptr &&
        (road.submission.recording != nullptr || surface_commands)) {
      window.ensure_1440p_model_textures(frame.width, frame.height);
      settings.model_layer_output = native_gpu_texture(window, w.model_layer_upload);
      targets.model_layer_used = true;
    } else if (frame.eye_raster && frame.path != 0 &&
               !diagnostics::environment_switch("ZORVANE_TEST_STEREO_SNAPSHOT")) {
      if (!prepare_eye_targets(window, w, road, frame, settings)) {
        targets.outcome = NativeTargetsOutcome::kNotShown;
        return targets;
      }
      targets.eye = static_cast<int>(frame.path - 1);
    }
  } catch (const std::runtime_error& error) {
    // A texture that cannot be made: the chain has nowhere to write.
    if (diagnostics::kTraceGpu.on()) {
      diagnostics::write_line(std::string("native-pipeline: ") + error.what());
    }
    targets.outcome = NativeTargetsOutcome::kCpuRoad;
    return targets;
  }
  SDL_FlushRenderer(w.renderer);
  return targets;
}

// Handles are stored unchecked during preparation, so a null one is caught here. A layer counts
// only when it is in use: with bloom off, a null bloom output still passes.
bool native_targets_complete(const Window::Impl& w, const NativeTargets& targets,
                             const render::GpuEffectSettings& settings) {
  return settings.base_output != nullptr &&
         (!w.bloom_layer_active || settings.bloom_layer_output != nullptr) &&
         (!targets.model_layer_used || settings.model_layer_output != nullptr);
}

}  // namespace zorvane::app
