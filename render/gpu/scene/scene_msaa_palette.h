// The GPU scene's resident MSAA palette and the palette-only re-resolve. A batch that keeps its
// MSAA samples as palette indices is drawn before the frame's real palette is known; once it is,
// the retained samples are resolved again with it, without drawing any geometry again.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <span>

#include "render/gpu/device/gpu_status.h"
#include "render/gpu/geometry/gpu_msaa.h"
#include "render/gpu/scene/scene_submissions.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/rgba8.h"

namespace zorvane::render {

class SceneMsaaPalette {
 public:
  // 256 entries of four bytes (R, G, B, A).
  static constexpr uint32_t kBytes = 1024;

  SceneMsaaPalette() = default;
  ~SceneMsaaPalette() = default;  // release() first: the buffers belong to a device
  SceneMsaaPalette(const SceneMsaaPalette&) = delete;
  SceneMsaaPalette& operator=(const SceneMsaaPalette&) = delete;

  // Records the upload of `palette` (1 to 256 entries; the rest of the 256 are zero) on
  // `commands` and returns the palette buffer. The buffers are made once per device. Throws
  // std::runtime_error "Invalid MSAA palette" for 0 or more than 256 entries, and SDL's error
  // text when a creation, mapping or copy pass fails.
  SDL_GPUBuffer* upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                        std::span<const Rgba8> palette);
  SDL_GPUBuffer* buffer() const { return buffer_; }
  // Releases both buffers (the device's work on them must have finished).
  void release(SDL_GPUDevice* device);

 private:
  SDL_GPUBuffer* buffer_ = nullptr;
  SDL_GPUTransferBuffer* transfer_ = nullptr;
};

// What the re-resolve reads and updates of the scene.
struct SceneMsaaResolve {
  SDL_GPUDevice* device = nullptr;
  SceneSubmissions* submissions = nullptr;
  SceneSubmissions::RetiredFence retired{};
  SceneMsaaPalette* palette = nullptr;
  GpuMsaa* msaa = nullptr;  // the pass that holds the retained samples
  GpuRasterOutput* resident = nullptr;
  SDL_GPUTexture** msaa_output = nullptr;
};

// Resolves the retained palette-index samples again with `palette` on a command buffer of its
// own, submitted with a fence that becomes the scene's last one. The new texture becomes the
// MSAA output and the resident output's MSAA colour; status "Retained MSAA palette resolved
// without geometry replay". Without a resident pixel buffer or MSAA output: "No resident MSAA
// scene to resolve". On any failure the command buffer is cancelled, both MSAA colours are
// cleared, the message becomes the status and the answer is false.
bool resolve_msaa_palette(const SceneMsaaResolve& scene, std::span<const Rgba8> palette,
                          GpuStatus& status);

}  // namespace zorvane::render
