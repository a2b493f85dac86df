/*
 * Cuts projected lines and polygons to the target's logical rectangle and steps a square pen along
 * lines. Exact cuts, for lines and polygons alike, go edge by edge through the list from
 * screen_edges, with the same 16-bit inside test and crossing. Other polygons take the same walk
 * in floating point, while other lines are solved in one go as a parameter range. draw_line does
 * no clipping of its own beyond a per-pixel bounds test, and either writes pixels or hands each
 * step to the target's recorder.
 */
#include "render/software/screen_clip.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <type_traits>

#include "render/software/bresenham.h"
#include "render/software/dither_pairs.h"
#include "render/software/raster_commands.h"
#include "render/software/rounding.h"

namespace zorvane::render {

namespace {

using simulation::add16;
using simulation::subtract16;
using simulation::wrap16;

enum class Axis { kX, kY };

// One screen edge: x >= 0, x < W, y >= 0 or y < H.
struct Edge {
  Axis axis;
  double bound;
  bool minimum;

  // `along` is the coordinate the edge limits and `across` the other one, so one crossing routine
  // serves vertical and horizontal edges.
  double along(const ScreenPoint& p) const { return axis == Axis::kX ? p.x : p.y; }
  double& along(ScreenPoint& p) const { return axis == Axis::kX ? p.x : p.y; }
  double across(const ScreenPoint& p) const { return axis == Axis::kX ? p.y : p.x; }
  double& across(ScreenPoint& p) const { return axis == Axis::kX ? p.y : p.x; }

  // Tests the rounded coordinate, not the real one: at W = 256, x = 255.4 is inside but 255.5
  // rounds to 256 and is outside, while x = -0.4 rounds to 0 and is inside.
  bool inside_exact(const ScreenPoint& p) const {
    const int16_t c = round_wrap16(along(p));
    const int16_t b = round_wrap16(bound);
    return minimum ? c >= b : c < b;
  }
  bool inside_continuous(const ScreenPoint& p) const {
    return minimum ? along(p) >= bound : along(p) < bound;
  }
};

// The order matters twice: each exact cut rounds and feeds the next edge, and clip_screen_polygon
// reads entries 1 and 3 as the right and bottom bounds.
std::array<Edge, 4> screen_edges(const Framebuffer& target) {
  const double w = target.logical_width(), h = target.logical_height();
  return {{{Axis::kX, 0, true}, {Axis::kX, w, false}, {Axis::kY, 0, true}, {Axis::kY, h, false}}};
}

// The coprocessor's crossing of one coordinate: from the inside value towards the outside one
// by (bound - inside axis) x (outside c - inside c) / (outside axis - inside axis), in 16-bit
// operands with a 32-bit product and a division that truncates.
int16_t cut16(int16_t inside_axis, int16_t outside_axis, int16_t inside_c, int16_t outside_c,
              int16_t bound) {
  const int16_t axis_difference = subtract16(outside_axis, inside_axis);
  if (axis_difference == 0) return inside_c;
  // Two 16-bit factors cannot overflow the 32-bit product. With axis 10 to -10, c 20 to 31 and
  // bound 0: -10 x 11 = -110, divided by -20 gives 5, so the result is 25.
  const int32_t product =
      int32_t{subtract16(bound, inside_axis)} * int32_t{subtract16(outside_c, inside_c)};
  return add16(inside_c, wrap16(product / axis_difference));
}

// The depth between two points at the crossing's axis position; the coprocessor has no
// depth here, so it is interpolated plainly.
double depth_at(double along, const ScreenPoint& i, const ScreenPoint& o, const Edge& edge) {
  const double span = edge.along(o) - edge.along(i);
  const double t = span == 0 ? 0 : (along - edge.along(i)) / span;
  return i.depth + t * (o.depth - i.depth);
}

// The inside point must come first, because the truncated division leans towards it: the cut that
// gives 25 from c = 20 towards 31 gives 26 when started from the other end.
template <typename Point>
Point exact_crossing(const Point& inside, const Point& outside, const Edge& edge) {
  const int16_t bound = round_wrap16(edge.bound);
  const int16_t ia = round_wrap16(edge.along(inside)), oa = round_wrap16(edge.along(outside));
  const auto cut = [&](double i, double o) {
    return static_cast<double>(cut16(ia, oa, round_wrap16(i), round_wrap16(o), bound));
  };
  Point p = inside;
  // A cut on the right or bottom edge lands on W or H itself, which inside_exact rejects, so a
  // crossing must not be tested against its own edge again.
  edge.along(p) = bound;
  edge.across(p) = cut(edge.across(inside), edge.across(outside));
  p.depth = depth_at(bound, inside, outside, edge);
  p.in_front = true;
  // Only polygon corners have u and v; a cut corner gets whole texels, while untouched corners
  // keep their fractions.
  if constexpr (std::is_same_v<Point, RasterVertex>) {
    p.u = cut(inside.u, outside.u);
    p.v = cut(inside.v, outside.v);
  }
  return p;
}

// Takes the ends in walking order, whichever is inside. From x = -10 to 30 with bound 0, t is 10 /
// 40 = 0.25, so u running from 0 to 8 becomes 2.
RasterVertex continuous_crossing(const RasterVertex& from, const RasterVertex& to,
                                 const Edge& edge) {
  const double difference = edge.along(to) - edge.along(from);
  const double t = difference == 0 ? 0 : (edge.bound - edge.along(from)) / difference;
  RasterVertex p;
  p.x = from.x + t * (to.x - from.x);
  p.y = from.y + t * (to.y - from.y);
  p.depth = from.depth + t * (to.depth - from.depth);
  p.u = from.u + t * (to.u - from.u);
  p.v = from.v + t * (to.v - from.v);
  p.in_front = true;
  return p;
}

bool clip_line_exact(ScreenPoint& a, ScreenPoint& b, const Framebuffer& target) {
  for (const Edge& edge : screen_edges(target)) {
    const bool a_in = edge.inside_exact(a), b_in = edge.inside_exact(b);
    // Past this return at most one end is outside, so only one of the two cuts below runs. An
    // earlier edge may already have moved an end when false is returned.
    if (!a_in && !b_in) return false;
    if (!a_in) a = exact_crossing(b, a, edge);
    if (!b_in) b = exact_crossing(a, b, edge);
  }
  return true;
}

// Liang-Barsky against the closed ranges 0 <= x <= W and 0 <= y <= H.
bool clip_line_continuous(ScreenPoint& a, ScreenPoint& b, const Framebuffer& target) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Each row {p, q} demands t x p <= q. With W = 256 and x from -64 to 192, the left row gives -64
  // / -256 = 0.25 as the entry, and the right row gives 320 / 256 = 1.25, which leaves t1 at 1.
  const std::array<std::array<double, 2>, 4> limits = {{
      {-dx, a.x},
      {dx, target.logical_width() - a.x},
      {-dy, a.y},
      {dy, target.logical_height() - a.y},
  }};
  for (const auto& [p, q] : limits) {
    if (p == 0) {
      // A line parallel to this edge is either wholly within its limit or wholly beyond it; the
      // negated test also rejects a NaN.
      if (!(q >= 0)) return false;
      continue;
    }
    const double r = q / p;
    if (p < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
  }
  // Equal values pass, so a line that only touches a corner is kept as a single point.
  if (t0 > t1) return false;
  const ScreenPoint from = a;
  const auto at = [&](double t) {
    return ScreenPoint{from.x + t * dx, from.y + t * dy, from.depth + t * (b.depth - from.depth),
                       true};
  };
  // Both ends are worked out before b is overwritten, since `at` still reads b's original depth.
  const ScreenPoint end = at(t1);
  a = at(t0);
  b = end;
  return true;
}

}  // namespace

bool clip_screen_line(ScreenPoint& a, ScreenPoint& b, const Framebuffer& target, bool exact) {
  return exact ? clip_line_exact(a, b, target) : clip_line_continuous(a, b, target);
}

std::vector<RasterVertex> clip_screen_polygon(const std::vector<RasterVertex>& polygon,
                                              const Framebuffer& target, bool exact) {
  std::vector<RasterVertex> out, spare;
  // The call returns a reference to `polygon` or to the local `out`; returning by value copies the
  // corners before the locals are destroyed.
  return clip_screen_polygon(polygon, target, exact, out, spare);
}

const std::vector<RasterVertex>& clip_screen_polygon(const std::vector<RasterVertex>& polygon,
                                                     const Framebuffer& target, bool exact,
                                                     std::vector<RasterVertex>& out,
                                                     std::vector<RasterVertex>& spare) {
  const std::array<Edge, 4> edges = screen_edges(target);
  // Most faces lie wholly on screen: then every pass keeps every corner in order.
  const double right = edges[1].bound, bottom = edges[3].bound;
  // Must use the same inside rule as the passes below, or the shortcut would change results. An
  // empty polygon also counts as on screen and is returned as it is.
  const bool on_screen =
      exact ? std::all_of(polygon.begin(), polygon.end(),
                          [&](const RasterVertex& p) {
                            return std::all_of(edges.begin(), edges.end(), [&](const Edge& edge) {
                              return edge.inside_exact(p);
                            });
                          })
            : std::all_of(polygon.begin(), polygon.end(), [&](const RasterVertex& p) {
                return p.x >= 0 && p.x < right && p.y >= 0 && p.y < bottom;
              });
  if (on_screen) return polygon;
  out.assign(polygon.begin(), polygon.end());
  for (const Edge& edge : edges) {
    // An earlier edge may have removed every corner, and back() needs at least one.
    if (out.empty()) break;
    spare.clear();
    const auto inside = [&](const RasterVertex& p) {
      return exact ? edge.inside_exact(p) : edge.inside_continuous(p);
    };
    // Starting from the last corner includes the closing side. The pointer stays valid during the
    // pass because only `spare` is written.
    const RasterVertex* previous = &out.back();
    for (const RasterVertex& vertex : out) {
      const bool previous_in = inside(*previous), vertex_in = inside(vertex);
      // The crossing goes in before the corner, which keeps the outline in order. A triangle with
      // one corner past an edge yields two crossings and two kept corners, four in all.
      if (previous_in != vertex_in) {
        if (exact) {
          spare.push_back(previous_in ? exact_crossing(*previous, vertex, edge)
                                      : exact_crossing(vertex, *previous, edge));
        } else {
          spare.push_back(continuous_crossing(*previous, vertex, edge));
        }
      }
      if (vertex_in) spare.push_back(vertex);
      previous = &vertex;
    }
    out.swap(spare);
  }
  return out;
}

void draw_line(Framebuffer& target, const ScreenPoint& a, const ScreenPoint& b,
               const FaceColour& colour, uint8_t colour_base, uint32_t render_scale,
               uint8_t line_width) {
  const int64_t x = round_to_integer(a.x), y = round_to_integer(a.y);
  const int64_t x1 = round_to_integer(b.x), y1 = round_to_integer(b.y);
  const int64_t cell = std::clamp<uint32_t>(render_scale, 1, 10);
  const int64_t pen = cell * std::clamp<uint8_t>(line_width, 1, 4);
  // An even pen reaches one pixel further right and down: a pen of 4 has offset 1 and covers x - 1
  // to x + 2.
  const int64_t offset = (pen - 1) / 2;
  // The sum wraps at 8 bits: 200 + 112 gives index 56.
  const auto first = static_cast<uint8_t>(colour.first + colour_base);
  const auto second = static_cast<uint8_t>(colour.second + colour_base);

  const auto plot = [&](int64_t px0, int64_t py0) {
    const int64_t left = px0 - offset, top = py0 - offset;
    if (target.recorder != nullptr) {
      // Clamped only so far outside any target that the command is dropped all the same.
      const auto field = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
      };
      RasterCommand command;
      command.left = field(left);
      command.top = field(top);
      command.right = field(left + pen);
      command.bottom = field(top + pen);
      command.even = first;
      command.odd = second;
      command.dither = colour.dithered ? 1 : 0;
      command.tag = target.stored_tag(static_cast<uint8_t>(PixelLayer::Overlay));
      // For this command scroll_x carries the checkerboard cell size, the same value the direct
      // path below divides by.
      command.scroll_x = static_cast<uint32_t>(cell);
      target.recorder->add(command);
      return;
    }
    for (int64_t py = top; py < top + pen; ++py) {
      for (int64_t px = left; px < left + pen; ++px) {
        if (!target.contains_logical(px, py)) continue;  // set would ignore it too
        // The colour depends on the pixel's position, not on the step, so overlapping pen squares
        // repaint the same index. With cell 2, pixel (3, 0) is in an odd cell and (3, 2) in an
        // even one.
        const bool odd_cell = colour.dithered && (px / cell + py / cell) % 2 != 0;
        const uint8_t index = odd_cell ? second : first;
        target.set(static_cast<int32_t>(px), static_cast<int32_t>(py), index);
        if (colour.dithered) mark_dither_pair(target, px, py, index, first, second);
      }
    }
  };

  walk_line(x, y, x1, y1, plot);
}

}  // namespace zorvane::render
