// Blending the window wipes of two ticks for the frames presented between them. A circular wipe
// that has closed to a band of scanlines blends the band itself, so the circle opens smoothly
// instead of jumping between the edge tables of two ticks.
#include <algorithm>
#include <cmath>
#include <optional>

#include "simulation/game/renderer_readouts.h"

namespace zorvane::simulation {
namespace {

struct Band {
  double top;
  double bottom;
};

// The circular wipe draws each scanline either closed, (15, 16), or open, (16, 239).
constexpr int16_t kClosedLeft = 15;
constexpr int16_t kClosedRight = 16;
constexpr int16_t kOpenLeft = 16;
constexpr int16_t kOpenRight = 239;
constexpr double kCentreLine = 96.0;
constexpr double kScreenBottom = static_cast<double>(kWipeScanlines);

// The closed band of a circular wipe: one run of closed scanlines among open ones. None for
// another kind, a scanline of any other shape, or a second run of closed scanlines.
std::optional<Band> closed_band(const WindowWipeState& wipe) {
  if (wipe.kind != kCircularWipe) return std::nullopt;
  std::optional<size_t> first;
  size_t last = 0;
  bool run_ended = false;
  for (size_t line = 0; line < kWipeScanlines; ++line) {
    const bool closed = wipe.left[line] == kClosedLeft && wipe.right[line] == kClosedRight;
    const bool open = wipe.left[line] == kOpenLeft && wipe.right[line] == kOpenRight;
    if (!closed && !open) return std::nullopt;
    if (open) {
      run_ended = first.has_value();
      continue;
    }
    if (run_ended) return std::nullopt;
    if (!first) first = line;
    last = line;
  }
  if (!first) return Band{kCentreLine, kCentreLine};
  return Band{static_cast<double>(*first), static_cast<double>(last + 1)};
}

// Edges blend as unsigned 16-bit values, rounded half away from zero.
int16_t blend_edge(int16_t previous, int16_t current, double u) {
  const double from = static_cast<uint16_t>(previous);
  const double to = static_cast<uint16_t>(current);
  return static_cast<int16_t>(static_cast<uint16_t>(std::round(from + (to - from) * u)));
}

}  // namespace

WindowWipeState interpolate_window_wipe(const WindowWipeState& previous,
                                        const WindowWipeState& current, double t) {
  if (!previous.active) return current;
  const double u = std::clamp(t, 0.0, 1.0);
  const std::optional<Band> from = closed_band(previous);

  // The wipe has just ended: the closed band opens out to the whole screen.
  if (from && !current.active && u < 1.0 && from->bottom > from->top) {
    WindowWipeState result = previous;
    result.band_valid = true;
    result.band_top = std::lerp(from->top, 0.0, u);
    result.band_bottom = std::lerp(from->bottom, kScreenBottom, u);
    return result;
  }
  if (!current.active || previous.kind != current.kind) return current;

  WindowWipeState result = current;
  if (const std::optional<Band> to = closed_band(current); from && to) {
    result.band_valid = true;
    result.band_top = std::lerp(from->top, to->top, u);
    result.band_bottom = std::lerp(from->bottom, to->bottom, u);
    return result;
  }
  for (size_t line = 0; line < kWipeScanlines; ++line) {
    result.left[line] = blend_edge(previous.left[line], current.left[line], u);
    result.right[line] = blend_edge(previous.right[line], current.right[line], u);
  }
  return result;
}

}  // namespace zorvane::simulation
