/*
 * Records one or two blits that place the eye textures in their rectangles of a single target. The
 * layout decides the rectangles and whether the right eye is used at all. Every check comes before
 * the first blit, so a false answer means that nothing was recorded. Submitting the command buffer
 * is left to the caller.
 */
#include "render/gpu/scene/stereo_texture_pack.h"

#include <SDL3/SDL_gpu.h>

#include <optional>

#include "render/gpu/scene/stereo_pack_layout.h"

namespace zorvane::render {
namespace {

bool pack_rect_fits(const StereoPackRect& rect, uint32_t target_width, uint32_t target_height) {
  // Summed in 64 bits: an x of 4294967295 with a width of 2 would wrap to 1 in 32 bits and seem to
  // fit.
  return uint64_t{rect.x} + rect.w <= target_width && uint64_t{rect.y} + rect.h <= target_height;
}

void pack_blit(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* eye, uint32_t width, uint32_t height,
               SDL_GPUTexture* target, const StereoPackRect& rect, bool first,
               SDL_GPUFilter filter) {
  SDL_GPUBlitInfo blit{};
  blit.source.texture = eye;
  blit.source.w = width;
  blit.source.h = height;
  blit.destination.texture = target;
  blit.destination.x = rect.x;
  blit.destination.y = rect.y;
  blit.destination.w = rect.w;
  blit.destination.h = rect.h;
  // The first blit clears the target, so whatever the rectangles leave uncovered is opaque black.
  // The second must load, or it would erase the left picture.
  blit.load_op = first ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
  blit.clear_color = SDL_FColor{0.0F, 0.0F, 0.0F, 1.0F};
  blit.flip_mode = SDL_FLIP_NONE;
  blit.filter = filter;
  // Cycling could put other storage behind the target between the two blits and lose the first
  // picture.
  blit.cycle = false;
  SDL_BlitGPUTexture(commands, &blit);
}

}  // namespace

bool enqueue_stereo_texture_pack(void* command_buffer, void* left, void* right, void* target,
                                 StereoOutput format, uint32_t width, uint32_t height,
                                 uint32_t target_width, uint32_t target_height) {
  if (stereo_overlay_output(format) || width == 0 || height == 0 || command_buffer == nullptr ||
      left == nullptr || target == nullptr || target == left) {
    return false;
  }
  const std::optional<StereoPackLayout> layout = stereo_pack_layout(format, width, height);
  if (!layout) return false;
  // The right texture matters only when the layout has a place for it; otherwise it may be null.
  if (layout->right && (right == nullptr || right == left || right == target)) return false;
  // The target's size is checked too: the rectangles reach up to twice the eye size.
  if (!pack_rect_fits(layout->left, target_width, target_height) ||
      (layout->right && !pack_rect_fits(*layout->right, target_width, target_height))) {
    return false;
  }
  auto* commands = static_cast<SDL_GPUCommandBuffer*>(command_buffer);
  const SDL_GPUFilter filter =
      format == StereoOutput::half_side_by_side || format == StereoOutput::half_top_bottom
          ? SDL_GPU_FILTER_LINEAR
          : SDL_GPU_FILTER_NEAREST;
  // The left eye must go first, as its blit is the one that clears.
  pack_blit(commands, static_cast<SDL_GPUTexture*>(left), width, height,
            static_cast<SDL_GPUTexture*>(target), layout->left, true, filter);
  if (layout->right) {
    pack_blit(commands, static_cast<SDL_GPUTexture*>(right), width, height,
              static_cast<SDL_GPUTexture*>(target), *layout->right, false, filter);
  }
  return true;
}

}  // namespace zorvane::render
