// Frames for the stereo scene's tests on the software Vulkan device: recordings made by the scene
// suite's painter (screen-space records only, or with the projected overlays that differ per
// eye), the process's stereo and mono scenes (their passes compile once), the eye lists a
// recording gives, and read-backs of an eye to compare.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/gpu/scene/gpu_scene.h"
#include "render/gpu/scene/gpu_stereo_scene.h"
#include "render/scene/scene_recording.h"
#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"
#include "tests/render/scene/scene_kit.h"

namespace zorvane::render::testing {

inline constexpr double kStereoKitSeparation = 8.0;
inline constexpr double kStereoKitConvergence = 512.0;

// A recorded frame at scale 2.
struct StereoKitFrame {
  GpuSceneRecording recording{};
  uint32_t scale = 2;
};

// Backgrounds, a raster batch and an indexed layer: the same picture for both eyes.
StereoKitFrame stereo_screen_frame();
// Every record kind but models: grid, dust, particles and text move per eye.
StereoKitFrame stereo_overlay_frame();
// Models over a background and a raster batch: a solid and a textured square, a sprite, and
// the solid square again in the same pose family (its sources shared with the first).
StereoKitFrame stereo_model_frame();

// The eye's list of the recording (0 left, 1 right) at the kit's separation and convergence.
std::vector<GpuDrawRecord> stereo_kit_eye(const StereoKitFrame& frame, uint32_t eye);

// The process's scenes.
GpuStereoScene& stereo_kit_scene();
GpuScene& stereo_kit_mono_scene();

// The scene's resident frame read back (every plane and the surface samples).
struct StereoKitPicture {
  Framebuffer pixels{};
  SurfaceBuffer surfaces{};
};
// Fails the test (check with ASSERT_NO_FATAL_FAILURE) when the read-back fails.
void read_stereo_kit_eye(GpuScene& scene, uint32_t scale, StereoKitPicture& picture);
// The software replay of `draws` as a recording of the frame's size.
StereoKitPicture replay_stereo_kit_list(const StereoKitFrame& frame,
                                        const std::vector<GpuDrawRecord>& draws);
// "" when both pictures agree in every plane, else the first difference and the count.
std::string stereo_kit_difference(const StereoKitPicture& expected, const StereoKitPicture& actual);

}  // namespace zorvane::render::testing
