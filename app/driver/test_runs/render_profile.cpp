/*
 * Gathers per-frame stage times and per-tick discontinuities and formats them as one summary line.
 * RenderStageSums accumulates nanoseconds and converts them to means only in fill, while TickCuts
 * compares each tick's marks with those of the tick before. Both end up as plain numbers in
 * RenderProfileValues, which the formatter prints.
 */
#include "app/driver/test_runs/render_profile.h"

#include <sstream>

#include "app/driver/frame/environment_clock.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/loop/tick_continuity.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

// Joins the values with slashes, so {3, 0, 1} prints as "3/0/1".
template <size_t N>
void slashed(std::ostringstream& out, const std::array<uint64_t, N>& values) {
  for (size_t i = 0; i < N; ++i) out << (i == 0 ? "" : "/") << values[i];
}

}  // namespace

std::string render_profile_line(const RenderProfileValues& v) {
  std::ostringstream out;
  out << "render-profile-us background=" << v.background << " world=" << v.world
      << " composite=" << v.composite << " present=" << v.present << " bg-cache=";
  slashed(out, v.bg_cache);
  out << " layer-cache=";
  slashed(out, v.layer_cache);
  out << " modes=";
  slashed(out, v.modes);
  out << " hud=" << (v.hud ? 1 : 0) << " interpolation=" << v.interpolated << "/" << v.frames
      << " cuts=";
  slashed(out, v.cuts);
  return out.str();
}

void RenderStageSums::add(uint64_t background, uint64_t world, uint64_t composite, uint64_t present,
                          double interpolation, bool hud) {
  sums_[0] += background;
  sums_[1] += world;
  sums_[2] += composite;
  sums_[3] += present;
  ++frames_;
  // Exactly 0.0 or 1.0 shows a tick as it is, so neither counts as interpolated.
  if (interpolation > 0.0 && interpolation < 1.0) ++interpolated_;
  hud_ = hud;
}

void RenderStageSums::fill(RenderProfileValues& v) const {
  // Without frames the mean is 0, which avoids dividing by zero. Both divisions drop the
  // remainder: 5000000 ns over 2 frames gives 2500.
  const auto mean_us = [&](uint64_t sum) { return frames_ == 0 ? 0 : sum / frames_ / 1000; };
  v.background = mean_us(sums_[0]);
  v.world = mean_us(sums_[1]);
  v.composite = mean_us(sums_[2]);
  v.present = mean_us(sums_[3]);
  v.interpolated = interpolated_;
  v.frames = frames_;
  v.hud = hud_;
}

TickMarks tick_marks(const simulation::GameSimulation& game, const PresentationSymbols& symbols) {
  return {.camera = view_transform(game, symbols),
          .scene = game.scene_serial,
          .gameframe = gameframe_word(game, symbols),
          .gameframe_read = symbols.gameframe != 0};
}

// Must see the ticks in order. The first call only stores its marks, having nothing to compare
// with.
void TickCuts::observe(const TickMarks& marks) {
  if (started_) {
    if (timing::camera_transform_is_discontinuous(last_.camera, marks.camera)) ++counts_[0];
    const bool scene_changed = marks.scene != last_.scene;
    if (scene_changed) ++counts_[1];
    // Subtraction modulo 65536 lets the counter wrap: from 65530 to 4 is a step of 10. A step
    // backwards by 1 becomes 65535 and counts as a jump.
    const auto step = static_cast<uint16_t>(marks.gameframe - last_.gameframe);
    if (marks.gameframe_read && !scene_changed && step > kLongestGameframeStep) ++counts_[2];
  }
  last_ = marks;
  started_ = true;
}

}  // namespace zorvane::app
