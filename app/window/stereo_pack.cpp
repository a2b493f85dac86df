/*
 * Combines the two retained eyes into one pack texture and leaves the renderer set up to show it.
 * pack_stereo_eyes gets the sizes from stereo_layout, builds composites if the format is an
 * overlay, then draws, captures and sets the logical presentation. The steps share the window
 * state and SDL's current render target: pack_texture_ready leaves the pack texture bound, and
 * pack_draw relies on that. Both eyes must have been retained for this frame beforehand, with the
 * model and bloom flags unchanged since.
 */
#include "app/window/stereo_pack.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/window/presentation_capture.h"
#include "app/window/stereo_layout.h"
#include "diagnostics/environment.h"
#include "render/gpu/scene/stereo_overlay.h"

namespace zorvane::app {
namespace {

SDL_FRect pack_rect(const render::StereoPackRect& r) {
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
          static_cast<float>(r.h)};
}

// Draws an eye's layers (frame, then model and bloom when they were presented) over `to`, or the
// whole target.
bool pack_eye_layers(const Window::Impl& w, size_t eye, const SDL_FRect* to) {
  // The frame goes first because its texture is created without blending and replaces what lies
  // beneath. The model layer then blends over it and the bloom adds to the result.
  if (!SDL_RenderTexture(w.renderer, w.native.eye_frame_textures[eye], nullptr, to)) return false;
  // These are the flags retain_stereo_eye tests before copying, so a layer that was not copied for
  // this frame is not drawn from an older one.
  if (w.model_layer_presented &&
      !SDL_RenderTexture(w.renderer, w.stereo.eye_model_textures[eye], nullptr, to)) {
    return false;
  }
  return !w.bloom_layer_active ||
         SDL_RenderTexture(w.renderer, w.native.eye_bloom_textures[eye], nullptr, to);
}

// Each eye's layers mixed into its composite, for the overlay drawer.
std::string_view pack_eye_composites(Window::Impl& w, uint32_t width, uint32_t height) {
  for (size_t eye = 0; eye < 2; ++eye) {
    SDL_Texture*& composite = w.stereo.eye_composites[eye];
    // An existing composite is reused without a size check, so it has to be released when the eye
    // size changes.
    if (composite == nullptr) {
      composite = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                    static_cast<int>(width), static_cast<int>(height));
    }
    if (composite == nullptr || !SDL_SetRenderTarget(w.renderer, composite)) {
      return "eye composite target";
    }
    // The result is held instead of returned at once, so that the render target is restored below
    // even when drawing fails.
    const bool drawn = SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255) &&
                       SDL_RenderClear(w.renderer) && pack_eye_layers(w, eye, nullptr);
    if (!SDL_SetRenderTarget(w.renderer, nullptr) || !drawn) return "eye composite";
  }
  return {};
}

// Reuses the pack texture while its size matches and otherwise replaces it. On success the texture
// is bound and cleared to opaque black, which is what remains outside the display rectangle of the
// interlaced formats.
bool pack_texture_ready(Window::Impl& w, uint32_t width, uint32_t height) {
  StereoRoad& stereo = w.stereo;
  if (stereo.pack_texture == nullptr || stereo.pack_width != width ||
      stereo.pack_height != height) {
    if (stereo.pack_texture != nullptr) SDL_DestroyTexture(stereo.pack_texture);
    stereo.pack_texture =
        SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                          static_cast<int>(width), static_cast<int>(height));
    // A failed creation records a size of 0 x 0, so the stored size does not describe a texture
    // that is gone.
    stereo.pack_width = stereo.pack_texture != nullptr ? width : 0;
    stereo.pack_height = stereo.pack_texture != nullptr ? height : 0;
    if (stereo.pack_texture == nullptr) return false;
  }
  return SDL_SetRenderTarget(w.renderer, stereo.pack_texture) &&
         SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255) && SDL_RenderClear(w.renderer);
}

// Draws into whatever target is bound. Overlay formats read the composites, so pack_eye_composites
// must have run; the others draw the retained layers straight into their rectangles.
bool pack_draw(Window::Impl& w, const StereoLayout& layout, uint32_t mode) {
  const StereoRoad& stereo = w.stereo;
  if (layout.overlay) {
    return render::render_stereo_overlay(w.renderer, stereo.eye_composites[0],
                                         stereo.eye_composites[1],
                                         static_cast<render::StereoOutput>(mode), stereo.pack_width,
                                         stereo.pack_height, layout.overlay_rect);
  }
  const SDL_ScaleMode scale = layout.linear ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST;
  for (size_t eye = 0; eye < 2; ++eye) {
    // The right rectangle is read without a test because stereo_layout fails when it is missing.
    const SDL_FRect to = pack_rect(eye == 0 ? layout.eyes->left : *layout.eyes->right);
    if (!SDL_SetTextureScaleMode(w.native.eye_frame_textures[eye], scale) ||
        !pack_eye_layers(w, eye, &to)) {
      return false;
    }
  }
  return true;
}

// A test run's capture of the packed picture: the frame ZORVANE_TEST_FRAMES names goes to the
// capture path, the sequence's frames beside it. False when a step fails.
bool pack_capture(Window::Impl& w) {
  const char* path = diagnostics::environment_value("ZORVANE_CAPTURE_PRESENTATION_PATH");
  const char* frames = diagnostics::environment_value(diagnostics::kTestRunVariable);
  if (path == nullptr || frames == nullptr) return true;
  // The count advances only when both variables are set, and before the test below, so skipped
  // frames count too.
  const uint64_t count = ++w.stereo.capture_count;
  // With "3", the frame that brings the count to 3 is the last. Text without a leading number
  // parses as 0, which matches no frame.
  const bool last = count == std::strtoull(frames, nullptr, 10);
  const bool sequence = capture_presentation_sequence_frame(count);
  if (!last && !sequence) return true;
  // The caller has already set the target back to the window, so the pack texture is bound again
  // for reading.
  if (!SDL_SetRenderTarget(w.renderer, w.stereo.pack_texture)) return false;
  SDL_Surface* const surface = SDL_RenderReadPixels(w.renderer, nullptr);
  // The target is restored before the surface is tested, so a failed read does not leave the pack
  // texture bound.
  if (!SDL_SetRenderTarget(w.renderer, nullptr) || surface == nullptr) {
    if (surface != nullptr) SDL_DestroySurface(surface);
    return false;
  }
  bool saved = true;
  try {
    // A frame can be both in the sequence and the last, and is then saved twice. With path "a.bmp"
    // and count 3 the files are "a.bmp.frame-3.bmp" and "a.bmp".
    if (sequence) {
      save_surface_bmp(surface, std::string(path) + ".frame-" + std::to_string(count) + ".bmp");
    }
    if (last) save_surface_bmp(surface, path);
  } catch (const std::runtime_error&) {
    // Catching the save error here lets the surface be destroyed below and turns the exception
    // into a false result.
    saved = false;
  }
  SDL_DestroySurface(surface);
  return saved;
}

}  // namespace

// Runs the steps in order and stops at the first that fails. Returning an empty outcome means not
// packed with no named reason; layout and composite failures carry their text.
StereoPackOutcome pack_stereo_eyes(Window::Impl& w, uint32_t mode) {
  const std::array<uint32_t, 2> size = w.native.eye_texture_size;
  StereoLayoutInput input{.mode = mode,
                          .width = size[0],
                          .height = size[1],
                          .output = std::nullopt,
                          .logical_width = w.logical_width,
                          .logical_height = w.logical_height};
  int output_width = 0;
  int output_height = 0;
  // An unknown or empty output is left unset and not treated as an error, because stereo_layout
  // needs it for the interlaced formats alone.
  if (SDL_GetRenderOutputSize(w.renderer, &output_width, &output_height) && output_width > 0 &&
      output_height > 0) {
    input.output = std::array<uint32_t, 2>{static_cast<uint32_t>(output_width),
                                           static_cast<uint32_t>(output_height)};
  }
  const StereoLayout layout = stereo_layout(input);
  if (!layout.failure.empty()) return {.packed = false, .failure = layout.failure};
  // The composites come before the pack texture because making them changes the render target and
  // ends with the window bound.
  if (layout.overlay) {
    const std::string_view failure = pack_eye_composites(w, size[0], size[1]);
    if (!failure.empty()) return {.packed = false, .failure = failure};
  }
  if (!pack_texture_ready(w, layout.pack_width, layout.pack_height)) return {};
  const bool drawn = pack_draw(w, layout, mode);
  // The target is reset first in this condition, so it happens even when drawing failed.
  if (!SDL_SetRenderTarget(w.renderer, nullptr) || !drawn) return {};
  if (!pack_capture(w)) return {};
  const StereoLogicalPresentation shown =
      stereo_logical_presentation(mode, w.logical_width, w.logical_height, w.integer_scaling);
  // Raised before the call, so the flag is set even if SDL rejects the new presentation.
  w.logical_presentation_dirty = true;
  if (!SDL_SetRenderLogicalPresentation(w.renderer, static_cast<int>(shown.width),
                                        static_cast<int>(shown.height), shown.fit)) {
    return {};
  }
  // overlay_rect is set for the interlaced formats alone. Nearest scaling keeps neighbouring rows,
  // which belong to different eyes, from being blended when the pack is shown.
  if (layout.overlay_rect &&
      !SDL_SetTextureScaleMode(w.stereo.pack_texture, SDL_SCALEMODE_NEAREST)) {
    return {};
  }
  return {.packed = true, .failure = {}};
}

}  // namespace zorvane::app
