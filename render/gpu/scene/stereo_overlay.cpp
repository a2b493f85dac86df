/*
 * Lays the two eye textures over the same rectangle of the render target as lists of triangles.
 * render_stereo_overlay checks the arguments, then runs overlay_eye for the left texture and, if
 * that succeeded, for the right. overlay_eye saves the texture's settings, applies its own, draws
 * what overlay_triangles builds and puts the settings back. Interlacing splits the eyes by target
 * row, while the anaglyph splits them by colour channel through the vertex colours.
 */
#include "render/gpu/scene/stereo_overlay.h"

#include <SDL3/SDL_render.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvane::render {
namespace {

// Target sides must stay below this, which bounds the vertex list: a height of 32,767 reserves
// 98,307 vertices, well within the int count that SDL_RenderGeometry takes.
constexpr uint32_t kOverlaySizeLimit = 32768;

struct OverlayRect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
};

// A texture's drawing state, saved before a pass and put back after it.
struct OverlayTextureState {
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  SDL_ScaleMode scale = SDL_SCALEMODE_NEAREST;
  float r = 1;
  float g = 1;
  float b = 1;
  float alpha = 1;

  bool read(SDL_Texture* texture) {
    return SDL_GetTextureBlendMode(texture, &blend) && SDL_GetTextureScaleMode(texture, &scale) &&
           SDL_GetTextureColorModFloat(texture, &r, &g, &b) &&
           SDL_GetTextureAlphaModFloat(texture, &alpha);
  }

  // Every setting is written, even after one fails.
  bool write(SDL_Texture* texture) const {
    const bool blend_set = SDL_SetTextureBlendMode(texture, blend);
    const bool scale_set = SDL_SetTextureScaleMode(texture, scale);
    const bool colour_set = SDL_SetTextureColorModFloat(texture, r, g, b);
    const bool alpha_set = SDL_SetTextureAlphaModFloat(texture, alpha);
    return blend_set && scale_set && colour_set && alpha_set;
  }
};

// One strip of the rectangle from target row `top` to `bottom`, as two triangles.
void overlay_strip(std::vector<SDL_Vertex>& vertices, const OverlayRect& rect, float top,
                   float bottom, SDL_FColor colour) {
  const float x0 = rect.x;
  const float x1 = rect.x + rect.w;
  // Texture coordinates run from 0 to 1 over the whole rectangle, not over the strip, so each
  // strip shows the part of the image that belongs at its place. With y 10 and h 100, row 35
  // samples v = 25 / 100 = 0.25. The caller has checked that h is above 0.
  const float v_top = (top - rect.y) / rect.h;
  const float v_bottom = (bottom - rect.y) / rect.h;
  const auto vertex = [&](float x, float y, float u, float v) {
    vertices.push_back(SDL_Vertex{SDL_FPoint{x, y}, colour, SDL_FPoint{u, v}});
  };
  vertex(x0, top, 0, v_top);
  vertex(x1, top, 1, v_top);
  vertex(x1, bottom, 1, v_bottom);
  vertex(x0, top, 0, v_top);
  vertex(x1, bottom, 1, v_bottom);
  vertex(x0, bottom, 0, v_bottom);
}

std::vector<SDL_Vertex> overlay_triangles(StereoOutput format, const OverlayRect& rect,
                                          uint32_t height, uint32_t eye) {
  std::vector<SDL_Vertex> vertices;
  // An interlaced eye spends six vertices on every second row, so three per target row; the extra
  // 6 cover an odd row count.
  vertices.reserve(size_t{3} * height + 6);
  if (format == StereoOutput::anaglyph_red_cyan) {
    const SDL_FColor colour = eye == 0 ? SDL_FColor{1, 0, 0, 1} : SDL_FColor{0, 1, 1, 1};
    overlay_strip(vertices, rect, rect.y, rect.y + rect.h, colour);
    return vertices;
  }
  const int64_t swap = format == StereoOutput::interlaced_right_left ? 1 : 0;
  const float bottom = rect.y + rect.h;
  // Rounding outwards keeps partly covered rows, and the clamping in the loop trims them: y 10.5
  // and h 2 give the strips 10.5 to 11, 11 to 12 and 12 to 12.5.
  const auto last = static_cast<int64_t>(std::ceil(bottom));
  for (auto row = static_cast<int64_t>(std::floor(rect.y)); row < last; ++row) {
    // Eye 0 is the left. For interlaced_right_left, row 0 gives 0 ^ 1 = 1, so the right eye takes
    // the even rows. The remainder is 0 or 1 because y, and so row, is not negative.
    if (((row % 2) ^ swap) != static_cast<int64_t>(eye)) continue;
    const auto top_edge = static_cast<float>(row);
    overlay_strip(vertices, rect, std::max(rect.y, top_edge), std::min(bottom, top_edge + 1),
                  SDL_FColor{1, 1, 1, 1});
  }
  return vertices;
}

// Draws one eye; false when a setting, the drawing or the restore fails.
bool overlay_eye(SDL_Renderer* renderer, SDL_Texture* texture, StereoOutput format,
                 const OverlayRect& rect, uint32_t height, uint32_t eye) {
  OverlayTextureState saved;
  if (!saved.read(texture)) return false;
  // Interlaced rows replace what is there; the anaglyph's red and cyan add up.
  const OverlayTextureState drawing{
      .blend = format == StereoOutput::anaglyph_red_cyan ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_NONE,
      .scale = SDL_SCALEMODE_LINEAR};
  const bool set = drawing.write(texture);
  const std::vector<SDL_Vertex> vertices = overlay_triangles(format, rect, height, eye);
  bool drawn = false;
  if (set) {
    // A rectangle inside a single target row leaves one eye without strips, which counts as drawn.
    drawn = vertices.empty() || SDL_RenderGeometry(renderer, texture, vertices.data(),
                                                   static_cast<int>(vertices.size()), nullptr, 0);
  }
  const bool restored = saved.write(texture);
  return drawn && restored;
}

}  // namespace

bool render_stereo_overlay(void* renderer, void* left, void* right, StereoOutput format,
                           uint32_t width, uint32_t height,
                           std::optional<std::array<float, 4>> rect) {
  if (renderer == nullptr || left == nullptr || right == nullptr || left == right || width == 0 ||
      height == 0 || width >= kOverlaySizeLimit || height >= kOverlaySizeLimit ||
      !stereo_overlay_output(format)) {
    return false;
  }
  const OverlayRect area =
      rect ? OverlayRect{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]}
           : OverlayRect{0, 0, static_cast<float>(width), static_cast<float>(height)};
  // A NaN x or y would pass the range comparisons, so finiteness is tested as well.
  if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.w) ||
      !std::isfinite(area.h) || area.x < 0 || area.y < 0 || !(area.w > 0) || !(area.h > 0) ||
      area.x + area.w > static_cast<float>(width) || area.y + area.h > static_cast<float>(height)) {
    return false;
  }
  auto* target = static_cast<SDL_Renderer*>(renderer);
  return overlay_eye(target, static_cast<SDL_Texture*>(left), format, area, height, 0) &&
         overlay_eye(target, static_cast<SDL_Texture*>(right), format, area, height, 1);
}

}  // namespace zorvane::render
