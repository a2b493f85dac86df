// The overlay test capture (ZORVANE_TEST_OVERLAY_DEBUG): with the ScaleFX filter and both
// subtractive overlays, the filtered overlay and the frame after it, for each overlay, kept in four
// textures, downloaded with the frame and saved once as BMP files "<stem>-<index>.bmp" in the
// working directory.
#include <SDL3/SDL_gpu.h>
#include <SDL3/SDL_surface.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/effects/effects_state.h"
#include "render/gpu/effects/image_pass.h"

namespace zorvane::render {

namespace {

constexpr size_t kOverlayCaptureImages = 4;

// Size in bytes of one RGBA image. The four images lie back to back in the download buffer, so at
// 640 x 480 each takes 1228800 bytes and image 2 starts at 2457600.
uint32_t overlay_capture_plane(const SdlGpuEffects::Impl& impl) {
  return impl.width * impl.height * 4;
}

// Writes one captured image; a file that cannot be written is reported, and the frame goes on.
void save_overlay_image(const std::string& name, const uint8_t* pixels, uint32_t width,
                        uint32_t height) {
  // The surface borrows the pixels instead of copying them, so the mapping must outlive it. The
  // cast only satisfies SDL's signature; saving does not write to them.
  SDL_Surface* surface = SDL_CreateSurfaceFrom(static_cast<int>(width), static_cast<int>(height),
                                               SDL_PIXELFORMAT_RGBA32, const_cast<uint8_t*>(pixels),
                                               static_cast<int>(width * 4));
  const bool saved = surface != nullptr && SDL_SaveBMP(surface, name.c_str());
  if (!saved)
    std::fprintf(stderr, "overlay-debug: cannot write %s: %s\n", name.c_str(), SDL_GetError());
  SDL_DestroySurface(surface);
}

}  // namespace

// Returning false leaves the capture's textures and buffer untouched. Besides both overlays and
// filter 5, the first overlay must have brightness 30.
bool effects_prepare_overlay_capture(SdlGpuEffects::Impl& impl, const GpuEffectSettings& s) {
  if (impl.switches.overlay_debug.empty() || impl.overlay_debug_done || s.filter != 5 ||
      !s.subtractive_overlays[0] || !s.subtractive_overlays[1] ||
      s.subtractive_overlays[0]->brightness != 30)
    return false;
  const uint64_t bytes = uint64_t{overlay_capture_plane(impl)} * kOverlayCaptureImages;
  if (bytes > UINT32_MAX) return false;  // beyond one transfer buffer: no capture
  // Textures that already exist are reused; only empty slots are filled.
  for (SDL_GPUTexture*& texture : impl.overlay_debug) {
    if (texture == nullptr)
      texture = make_image_texture(impl.device, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, impl.width,
                                   impl.height);
  }
  transfer(impl.device, impl.overlay_debug_download, impl.overlay_debug_capacity,
           static_cast<uint32_t>(bytes), SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD);
  return true;
}

// Overlay 0 fills slots 0 and 1, overlay 1 slots 2 and 3: first the filtered overlay, then the
// current frame. That order sets the index in the file names.
void effects_capture_overlay(SdlGpuEffects::Impl& impl, size_t overlay) {
  effects_copy(impl, impl.filtered_image, impl.overlay_debug[overlay * 2]);
  effects_copy(impl, impl.frame_view[impl.cur], impl.overlay_debug[overlay * 2 + 1]);
}

// Only records the copies, so no other pass may be open on the command buffer; the bytes arrive
// once the submission has finished.
void effects_download_overlay_capture(SdlGpuEffects::Impl& impl) {
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(impl.command_buffer);
  require(copy != nullptr);
  for (size_t i = 0; i < kOverlayCaptureImages; ++i) {
    SDL_GPUTextureRegion region{};
    region.texture = impl.overlay_debug[i];
    region.w = impl.width;
    region.h = impl.height;
    region.d = 1;
    SDL_GPUTextureTransferInfo target{};
    target.transfer_buffer = impl.overlay_debug_download;
    target.offset = static_cast<uint32_t>(i) * overlay_capture_plane(impl);
    SDL_DownloadFromGPUTexture(copy, &region, &target);
  }
  SDL_EndGPUCopyPass(copy);
}

void effects_save_overlay_capture(SdlGpuEffects::Impl& impl) {
  // Must follow the frame's submission, as the wait covers only work already submitted.
  effects_wait_submissions(impl);
  const auto* mapped = static_cast<const uint8_t*>(
      SDL_MapGPUTransferBuffer(impl.device, impl.overlay_debug_download, false));
  require(mapped != nullptr);
  for (size_t i = 0; i < kOverlayCaptureImages; ++i) {
    save_overlay_image(impl.switches.overlay_debug + "-" + std::to_string(i) + ".bmp",
                       mapped + i * overlay_capture_plane(impl), impl.width, impl.height);
  }
  SDL_UnmapGPUTransferBuffer(impl.device, impl.overlay_debug_download);
  // Set last, so a failed mapping, which throws, lets a later frame try again. A file that could
  // not be written still counts as done.
  impl.overlay_debug_done = true;
}

}  // namespace zorvane::render
