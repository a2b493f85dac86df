// The window icon: our own picture, carried inside the program as PNG data.
#pragma once

#include <cstdint>
#include <span>

struct SDL_Surface;
struct SDL_Window;

namespace zorvane::app {

// The embedded icon's PNG bytes.
std::span<const uint8_t> window_icon_png();

// Decodes PNG bytes into a new ABGR8888 surface (R, G, B, A in memory), or null when they are
// not a PNG picture. The caller destroys the surface.
SDL_Surface* decode_png_surface(std::span<const uint8_t> png);

// Sets the embedded icon; any failure leaves the default icon.
void set_window_icon(SDL_Window* window);

}  // namespace zorvane::app
