// The window's objects and counters of the stereo road: the stereo scene both eyes are rendered
// on, each eye's fog, the textures a retained eye keeps its model layer in, the eye composites of
// the overlay formats and the packed picture. The eyes' frame and bloom textures belong to the
// native road, which draws into them directly. Not for use outside app/window.
#pragma once

#include <array>
#include <cstdint>

#include <SDL3/SDL.h>

#include "render/gpu/lighting/gpu_volumetric_fog.h"
#include "render/gpu/scene/gpu_stereo_scene.h"

namespace zorvane::app {

// How the eyes get their fog: the left eye's uploaded scene shared with the right (flag 0), or a
// shifted scene per eye (flag 1).
enum class StereoFogPolicy : int32_t { kPairShared = 0, kDuplicated = 1 };

struct StereoRoad {
  render::GpuStereoScene scene;
  std::array<render::GpuVolumetricFog, 2> fogs;
  std::array<SDL_Texture*, 2> eye_model_textures{};
  std::array<SDL_Texture*, 2> eye_composites{};
  SDL_Texture* pack_texture = nullptr;
  uint32_t pack_width = 0;
  uint32_t pack_height = 0;
  uint64_t presentation_count = 0;  // stereo frames presented
  uint64_t capture_count = 0;       // stereo frames counted for the presentation capture
  int32_t fog_policy_printed = -1;  // the policy the result line last named

  // Destroys the textures this record owns (the eyes' model textures, the composites and the
  // pack).
  void destroy_textures() {
    for (SDL_Texture*& texture : eye_model_textures) destroy_stereo_texture(texture);
    for (SDL_Texture*& texture : eye_composites) destroy_stereo_texture(texture);
    destroy_stereo_texture(pack_texture);
    pack_width = 0;
    pack_height = 0;
  }
  // The GPU objects, in the window's release order: the scene, then the fogs.
  void release_device() {
    scene.release_device();
    for (render::GpuVolumetricFog& fog : fogs) fog.release_device();
  }

 private:
  static void destroy_stereo_texture(SDL_Texture*& texture) {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    texture = nullptr;
  }
};

// At the window's end of a test run with ZORVANE_TEST_STEREO_RESULT: how many stereo frames it
// presented ("stereo-presentation-count: " + the count).
void report_stereo_presentation_count(const StereoRoad& road);

}  // namespace zorvane::app
