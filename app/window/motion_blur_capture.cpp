/*
 * Checks the GPU motion blur of one chosen frame against a CPU reconstruction made from the same
 * inputs. The composition, motion guides and underlay are read back first, the CPU reference is
 * built from them, and the GPU blur is then run in a command buffer of its own and downloaded.
 * Per-pixel comparisons of source, reference and GPU result end up in two trace lines. A failed
 * readback or reference stops the capture early, while a failed GPU blur still leaves the
 * reference figures and the first two images.
 */
#include "app/window/motion_blur_capture.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/window/native_readback.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/gpu/effects/gpu_motion_blur.h"
#include "render/motion/motion_blur.h"
#include "render/motion/motion_blur_guide.h"

namespace zorvane::app {
namespace {

// Blurs the composition on the GPU alone and downloads the result; empty on failure, with the
// reason in `status`.
std::vector<uint8_t> capture_gpu_blur(const MotionBlurCaptureFrame& frame,
                                      const render::GpuCompositeOutput& source,
                                      std::string& status) {
  SDL_GPUDevice* const device = source.device;
  // Four bytes per pixel with no padding between rows: 1920 by 1080 needs 8294400 bytes. The
  // buffer size, the copy and the result all rely on this figure.
  const uint32_t bytes = source.width * source.height * 4;
  SDL_GPUTransferBufferCreateInfo info{};
  info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
  info.size = bytes;
  SDL_GPUTransferBuffer* const transfer = SDL_CreateGPUTransferBuffer(device, &info);
  SDL_GPUCommandBuffer* const commands =
      transfer != nullptr ? SDL_AcquireGPUCommandBuffer(device) : nullptr;
  // Covers both failures, since no command buffer is acquired without a transfer buffer; only what
  // exists is released.
  if (commands == nullptr) {
    if (transfer != nullptr) SDL_ReleaseGPUTransferBuffer(device, transfer);
    status = SDL_GetError();
    return {};
  }
  // A local that lives until the function returns, so it is still there while the fence below is
  // waited for.
  render::GpuMotionBlur blur;
  void* output = nullptr;
  const render::MotionBlurRequest& request = frame.request;
  if (!blur.enqueue(commands, source, request.underlay, request.settings,
                    request.settings.interval > 0, output, request.jitter, nullptr, 1.0F,
                    nullptr)) {
    // An acquired command buffer has to be submitted or cancelled, so the failed path cancels it
    // before leaving.
    SDL_CancelGPUCommandBuffer(commands);
    SDL_ReleaseGPUTransferBuffer(device, transfer);
    status = blur.status();
    return {};
  }
  SDL_GPUCopyPass* const copy = SDL_BeginGPUCopyPass(commands);
  // Zeroed fields select mip level 0, layer 0 and the top left corner; the depth must still be 1
  // for a flat texture.
  SDL_GPUTextureRegion region{};
  region.texture = static_cast<SDL_GPUTexture*>(output);
  region.w = source.width;
  region.h = source.height;
  region.d = 1;
  // The row length stays zero, which SDL takes as tightly packed rows, matching the size computed
  // above.
  SDL_GPUTextureTransferInfo target{};
  target.transfer_buffer = transfer;
  SDL_DownloadFromGPUTexture(copy, &region, &target);
  SDL_EndGPUCopyPass(copy);
  // The download is complete only once the GPU has finished, so the buffer must not be mapped
  // before this fence signals.
  SDL_GPUFence* const fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  std::vector<uint8_t> rgba;
  if (fence != nullptr && SDL_WaitForGPUFences(device, true, &fence, 1)) {
    if (const void* mapped = SDL_MapGPUTransferBuffer(device, transfer, false)) {
      rgba.resize(bytes);
      std::memcpy(rgba.data(), mapped, bytes);
      SDL_UnmapGPUTransferBuffer(device, transfer);
    }
  }
  // An empty vector is the one sign of failure, whether submitting, waiting or mapping went wrong.
  // The error is read before the releases below can replace it.
  if (rgba.empty()) status = SDL_GetError();
  if (fence != nullptr) SDL_ReleaseGPUFence(device, fence);
  SDL_ReleaseGPUTransferBuffer(device, transfer);
  return rgba;
}

bool capture_colour_changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                            size_t pixel) {
  // Compares three of the four bytes and leaves alpha out: pixel 5 is bytes 20 to 22.
  return !std::equal(a.begin() + static_cast<ptrdiff_t>(pixel * 4),
                     a.begin() + static_cast<ptrdiff_t>(pixel * 4 + 3),
                     b.begin() + static_cast<ptrdiff_t>(pixel * 4));
}

}  // namespace

std::optional<std::string> motion_blur_capture_path(uint64_t temporal_frame) {
  const char* path = diagnostics::environment_value("ZORVANE_TEST_MOTION_BLUR_CAPTURE");
  const char* frames = diagnostics::environment_value(diagnostics::kTestRunVariable);
  if (path == nullptr || *path == '\0' || frames == nullptr) return std::nullopt;
  // The comparison is between texts, so frame 30 matches "30" but not "030".
  if (std::to_string(temporal_frame) != frames) return std::nullopt;
  return std::string(path);
}

void capture_motion_blur(const MotionBlurCaptureFrame& frame) {
  const render::GpuCompositeOutput source = frame.composite.output();
  const uint32_t width = source.width;
  const uint32_t height = source.height;
  render::Framebuffer words(width, height, 1);
  std::vector<uint8_t> source_rgba;
  std::vector<render::MotionBlurGuide> guides;
  std::vector<uint8_t> underlay_rgba;
  if (!frame.composite.readback(words, source_rgba, nullptr) ||
      !frame.composite.readback_motion_guides(true, guides)) {
    diagnostics::write_line("motion-blur-gpu: capture failed: " + frame.composite.status());
    return;
  }
  if (!frame.underlay_chain.readback(underlay_rgba)) {
    diagnostics::write_line("motion-blur-gpu: capture failed: " + frame.underlay_chain.status());
    return;
  }
  const render::MotionBlurSettings& settings = frame.request.settings;
  std::vector<uint8_t> reference;
  if (!render::reconstruct_motion_blur(width, height, source_rgba, underlay_rgba, guides, settings,
                                       reference)) {
    diagnostics::write_line("motion-blur-gpu: capture failed: invalid reference inputs");
    return;
  }
  std::string status;
  const std::vector<uint8_t> gpu = capture_gpu_blur(frame, source, status);
  // The first failed write skips the later ones. An empty GPU result does not count as a failure
  // here, so saved can be 1 with only two images written.
  const bool saved =
      write_capture_bmp(source_rgba, width, height, frame.path + ".source.bmp") &&
      write_capture_bmp(underlay_rgba, width, height, frame.path + ".underlay.bmp") &&
      (gpu.empty() || write_capture_bmp(gpu, width, height, frame.path + ".gpu.bmp"));
  size_t moving = 0;
  size_t changed = 0;
  // Counts pixels whose guide says they are not blurrable but whose colour the reference still
  // altered. The same index addresses the guides and the pixels, so both must be in the same
  // order.
  size_t protected_changed = 0;
  for (size_t i = 0; i < guides.size(); ++i) {
    if (guides[i].has_motion) ++moving;
    if (!capture_colour_changed(source_rgba, reference, i)) continue;
    ++changed;
    if (!guides[i].blurrable) ++protected_changed;
  }
  // Written before the GPU result is examined, so the CPU figures appear even when the GPU blur
  // failed.
  diagnostics::write_line("motion-blur-reference: moving=" + std::to_string(moving) +
                          " interval=" + std::to_string(settings.interval) +
                          " history=" + (settings.interval > 0 ? "1" : "0") +
                          " saved=" + (saved ? "1" : "0") + " changed=" + std::to_string(changed) +
                          " protected-changed=" + std::to_string(protected_changed));
  if (gpu.empty()) {
    diagnostics::write_line("motion-blur-gpu: capture failed: " + status);
    return;
  }
  // The largest difference in a single colour channel over the whole frame: 120 against 117 raises
  // it to 3, and alpha is not compared.
  int max_error = 0;
  size_t gpu_protected_changed = 0;
  for (size_t i = 0; i < guides.size(); ++i) {
    for (size_t c = 0; c < 3; ++c) {
      max_error = std::max(max_error, std::abs(int{gpu[i * 4 + c]} - int{reference[i * 4 + c]}));
    }
    if (!guides[i].blurrable && capture_colour_changed(source_rgba, gpu, i)) {
      ++gpu_protected_changed;
    }
  }
  diagnostics::write_line("motion-blur-gpu: max-error=" + std::to_string(max_error) +
                          " protected-changed=" + std::to_string(gpu_protected_changed) +
                          " saved=" + (saved ? "1" : "0"));
}

}  // namespace zorvane::app
