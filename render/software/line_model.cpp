// A model drawn as one line from the mean of its nearest points to the mean of its farthest
// (nearest and farthest by model z), as the cartridge draws its laser beams.
#include <algorithm>
#include <array>
#include <limits>

#include "render/software/model_draw.h"
#include "render/software/screen_clip.h"

namespace zorvane::render {

namespace {

// The mean of the rotated points whose model z is `z`.
Vec3 mean_at_depth(const ModelDraw& draw, int32_t z) {
  Vec3 sum;
  double count = 0;
  for (size_t i = 0; i < draw.points.size(); ++i) {
    if (draw.points[i].z != z) continue;
    sum = sum + draw.rotated[i];
    ++count;
  }
  return {sum.x / count, sum.y / count, sum.z / count};
}

std::array<double, 2> screen(const ScreenPoint& p) {
  return {p.x, p.y};
}

}  // namespace

void draw_line_model(ModelDraw& draw) {
  if (draw.points.empty() || draw.shape.faces.empty()) return;
  int32_t nearest = std::numeric_limits<int32_t>::max();
  int32_t farthest = std::numeric_limits<int32_t>::min();
  for (const assets::Vec3i& p : draw.points) {
    nearest = std::min(nearest, p.z);
    farthest = std::max(farthest, p.z);
  }
  Vec3 a = mean_at_depth(draw, nearest), b = mean_at_depth(draw, farthest);
  RenderDiagnostics* diagnostics = draw.diagnostics;
  if (diagnostics != nullptr) {
    diagnostics->line_start = a;
    diagnostics->line_end = b;
  }
  if (a.z < 0 && b.z < 0) return;
  if (a.z < 0 || b.z < 0) {
    // Always crossed from A to B, whichever end is behind.
    const Vec3 crossing = near_intersection(a, b, draw.exact);
    (a.z < 0 ? a : b) = crossing;
  }
  ScreenPoint from = draw.project(a), to = draw.project(b);
  if (diagnostics != nullptr) {
    diagnostics->line_screen_start = screen(from);
    diagnostics->line_screen_end = screen(to);
  }
  const FaceColour colour = draw.material(draw.shape.faces.front(), draw.next_warp()).colour;

  if (draw.capture != nullptr) {
    ShapePrimitive primitive;
    primitive.kind = ShapePrimitiveKind::kLine;
    primitive.colour = colour;
    primitive.vertices = {{a.x, a.y, a.z, 0, 0}, {b.x, b.y, b.z, 0, 0}};
    draw.capture->primitives.push_back(std::move(primitive));
    return;
  }
  const PhysicalPixels physical_pixels(draw.target, draw.hi_res);
  if (draw.hi_res) {
    for (ScreenPoint* p : {&from, &to}) {
      p->x *= draw.settings.scale;
      p->y *= draw.settings.scale;
    }
  }
  if (!clip_screen_line(from, to, draw.target, draw.exact)) return;
  if (diagnostics != nullptr) {
    diagnostics->line_clipped_start = screen(from);
    diagnostics->line_clipped_end = screen(to);
    diagnostics->line_drawn = true;
  }
  draw_line(draw.target, from, to, colour, draw.settings.colour_base, draw.settings.scale,
            draw.settings.line_width);
}

}  // namespace zorvane::render
