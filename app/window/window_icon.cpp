/*
 * Decodes the embedded PNG into an SDL surface and hands it to the window as its icon. The surface
 * exists only for the length of that call, and a failed decode skips it.
 */
#include "app/window/window_icon.h"

#include <SDL3/SDL.h>
#include <lodepng.h>

#include <cstring>
#include <vector>

namespace zorvane::app {

SDL_Surface* decode_png_surface(std::span<const uint8_t> png) {
  std::vector<unsigned char> pixels;
  unsigned width = 0;
  unsigned height = 0;
  if (lodepng::decode(pixels, width, height, png.data(), png.size(), LCT_RGBA, 8) != 0) {
    return nullptr;
  }
  // Bounds each side to 1-4096 before the sizes become int.
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return nullptr;
  SDL_Surface* surface = SDL_CreateSurface(static_cast<int>(width), static_cast<int>(height),
                                           SDL_PIXELFORMAT_ABGR8888);
  if (surface == nullptr) return nullptr;
  const size_t row_bytes = size_t{width} * 4;
  // Copied row by row because the surface's pitch may exceed the four bytes a pixel of the tightly
  // packed decoded rows.
  for (unsigned y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t{y} * surface->pitch,
                pixels.data() + y * row_bytes, row_bytes);
  }
  return surface;
}

void set_window_icon(SDL_Window* window) {
  SDL_Surface* icon = decode_png_surface(window_icon_png());
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_DestroySurface(icon);
}

}  // namespace zorvane::app
