// Window::retain_stereo_eye: the layers present_native drew for one eye into the window's own
// frame, bloom and model textures, copied by GPU blits into that eye's textures before the other
// eye is drawn over them.
#include <SDL3/SDL.h>

#include <string>

#include "app/window/window.h"
#include "app/window/window_state.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// The copy rule: a missing source copies nothing; a missing destination is made (ABGR8888, a
// render target of the stereo size, `blend`); the whole source is blitted over the whole
// destination with a linear filter. False with SDL's error set when a step fails.
bool retention_copy(Window& window, SDL_Renderer* renderer, SDL_GPUCommandBuffer* commands,
                    SDL_Texture* source, SDL_Texture*& destination,
                    std::array<uint32_t, 2> stereo_size, SDL_BlendMode blend) {
  if (source == nullptr) return true;
  if (destination == nullptr) {
    destination =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                          static_cast<int>(stereo_size[0]), static_cast<int>(stereo_size[1]));
    if (destination == nullptr || !SDL_SetTextureBlendMode(destination, blend)) return false;
  }
  float width = 0;
  float height = 0;
  if (!SDL_GetTextureSize(source, &width, &height)) return false;
  auto* const from = static_cast<SDL_GPUTexture*>(window.effect_texture(source));
  auto* const to = static_cast<SDL_GPUTexture*>(window.effect_texture(destination));
  if (from == nullptr || to == nullptr) return SDL_SetError("an eye texture has no GPU texture");
  SDL_GPUBlitInfo blit{};
  blit.source = {.texture = from,
                 .mip_level = 0,
                 .layer_or_depth_plane = 0,
                 .x = 0,
                 .y = 0,
                 .w = static_cast<Uint32>(width),
                 .h = static_cast<Uint32>(height)};
  blit.destination = {.texture = to,
                      .mip_level = 0,
                      .layer_or_depth_plane = 0,
                      .x = 0,
                      .y = 0,
                      .w = stereo_size[0],
                      .h = stereo_size[1]};
  blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
  blit.flip_mode = SDL_FLIP_NONE;
  blit.filter = SDL_GPU_FILTER_LINEAR;
  blit.cycle = false;
  SDL_BlitGPUTexture(commands, &blit);
  return true;
}

}  // namespace

bool Window::retain_stereo_eye(uint32_t eye) {
  Impl& w = *impl_;
  NativeRoad& road = w.native;
  if (eye > 1) return SDL_SetError("no stereo eye %u", eye);
  std::array<uint32_t, 2> size{w.logical_width, w.logical_height};
  if (w.model_layer_presented) {
    try {
      ensure_1440p_model_textures(w.logical_width, w.logical_height);
    } catch (const std::runtime_error& error) {
      return SDL_SetError("%s", error.what());
    }
    float width = 0;
    float height = 0;
    if (!SDL_GetTextureSize(w.model_layer_target, &width, &height)) return false;
    size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  }
  if (size != road.eye_texture_size) {
    release_stereo_textures();
    road.eye_texture_size = size;
  }
  // The layers were drawn through the renderer's queue: hand it over before the blits.
  SDL_FlushRenderer(w.renderer);
  auto* const device = static_cast<SDL_GPUDevice*>(effect_device());
  SDL_GPUCommandBuffer* const commands =
      device != nullptr ? SDL_AcquireGPUCommandBuffer(device) : nullptr;
  if (commands == nullptr) return false;
  const bool copied =
      retention_copy(*this, w.renderer, commands, w.frame_texture, road.eye_frame_textures[eye],
                     size, SDL_BLENDMODE_NONE) &&
      (!w.model_layer_presented ||
       retention_copy(*this, w.renderer, commands, w.model_layer_upload,
                      w.stereo.eye_model_textures[eye], size, SDL_BLENDMODE_BLEND)) &&
      (!w.bloom_layer_active ||
       retention_copy(*this, w.renderer, commands, w.bloom_texture, road.eye_bloom_textures[eye],
                      size, SDL_BLENDMODE_ADD));
  if (!copied) {
    const std::string error = SDL_GetError();
    SDL_CancelGPUCommandBuffer(commands);
    return SDL_SetError("%s", error.c_str());
  }
  if (!SDL_SubmitGPUCommandBuffer(commands)) return false;
  if (diagnostics::kTraceGpu.on()) {
    diagnostics::write_line("stereo-eye: snapshot eye=" + std::to_string(eye));
  }
  return true;
}

}  // namespace zorvane::app
