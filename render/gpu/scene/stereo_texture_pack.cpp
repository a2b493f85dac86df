#include "render/gpu/scene/stereo_texture_pack.h"

#include <SDL3/SDL_gpu.h>

#include <optional>

namespace zorvane::render {
namespace {

// Eye sizes whose doubled extent still fits a blit rectangle's 32-bit fields.
constexpr uint64_t kPackExtentLimit = uint64_t{1} << 31;

struct PackRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
};

// Where each eye goes; no second rectangle for mono.
struct PackLayout {
  PackRect left;
  std::optional<PackRect> right;
};

std::optional<PackLayout> pack_layout(StereoOutput format, uint32_t width, uint32_t height) {
  switch (format) {
    case StereoOutput::off:
      return PackLayout{{0, 0, width, height}, std::nullopt};
    case StereoOutput::half_side_by_side:
      if (width % 2 != 0 || width < 2) return std::nullopt;
      return PackLayout{{0, 0, width / 2, height}, PackRect{width / 2, 0, width / 2, height}};
    case StereoOutput::full_side_by_side:
    case StereoOutput::sr_platform:
      if (width >= kPackExtentLimit) return std::nullopt;
      return PackLayout{{0, 0, width, height}, PackRect{width, 0, width, height}};
    case StereoOutput::crossview:
      if (width >= kPackExtentLimit) return std::nullopt;
      return PackLayout{{width, 0, width, height}, PackRect{0, 0, width, height}};
    case StereoOutput::half_top_bottom:
      if (height % 2 != 0 || height < 2) return std::nullopt;
      return PackLayout{{0, 0, width, height / 2}, PackRect{0, height / 2, width, height / 2}};
    case StereoOutput::full_top_bottom:
      if (height >= kPackExtentLimit) return std::nullopt;
      return PackLayout{{0, 0, width, height}, PackRect{0, height, width, height}};
    default:  // the overlay formats and anything past the last
      return std::nullopt;
  }
}

bool pack_rect_fits(const PackRect& rect, uint32_t target_width, uint32_t target_height) {
  return uint64_t{rect.x} + rect.w <= target_width && uint64_t{rect.y} + rect.h <= target_height;
}

void pack_blit(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* eye, uint32_t width, uint32_t height,
               SDL_GPUTexture* target, const PackRect& rect, bool first, SDL_GPUFilter filter) {
  SDL_GPUBlitInfo blit{};
  blit.source.texture = eye;
  blit.source.w = width;
  blit.source.h = height;
  blit.destination.texture = target;
  blit.destination.x = rect.x;
  blit.destination.y = rect.y;
  blit.destination.w = rect.w;
  blit.destination.h = rect.h;
  blit.load_op = first ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
  blit.clear_color = SDL_FColor{0.0F, 0.0F, 0.0F, 1.0F};
  blit.flip_mode = SDL_FLIP_NONE;
  blit.filter = filter;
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
  const std::optional<PackLayout> layout = pack_layout(format, width, height);
  if (!layout) return false;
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
  pack_blit(commands, static_cast<SDL_GPUTexture*>(left), width, height,
            static_cast<SDL_GPUTexture*>(target), layout->left, true, filter);
  if (layout->right) {
    pack_blit(commands, static_cast<SDL_GPUTexture*>(right), width, height,
              static_cast<SDL_GPUTexture*>(target), *layout->right, false, filter);
  }
  return true;
}

}  // namespace zorvane::render
