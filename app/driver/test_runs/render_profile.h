// The "render-profile-us" summary of a test run (ZORVANE_TRACE_PROFILE): the mean time of each
// render stage over the profiled frames, the console-layer caches' use, the frames by background
// mode, how many frames fell between two ticks, and the interpolation cuts the logic ticks made.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "timing/transform_interpolation.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct PresentationSymbols;

struct RenderProfileValues {
  // Microseconds per profiled frame.
  uint64_t background = 0, world = 0, composite = 0, present = 0;
  // Frames copied from the console picture on its two roads (modes 1 and 2 outside a level,
  // mode 2 in a level), then the pictures stored.
  std::array<uint64_t, 3> bg_cache{};
  // Reuses and rebuilds of cached layer uploads; the software road keeps no such cache.
  std::array<uint64_t, 2> layer_cache{};
  std::array<uint64_t, 8> modes{};  // frames drawn by background mode, 7 and above together
  bool hud = false;                 // the last frame showed the HUD
  uint64_t interpolated = 0;        // frames strictly between two ticks
  uint64_t frames = 0;              // profiled frames
  std::array<uint64_t, 3> cuts{};   // camera jumps / scene changes / GAMEFRAME jumps
};
std::string render_profile_line(const RenderProfileValues& values);

// Per-stage nanosecond sums of the profiled frames.
class RenderStageSums {
 public:
  void add(uint64_t background, uint64_t world, uint64_t composite, uint64_t present,
           double interpolation, bool hud);
  uint64_t frames() const { return frames_; }
  // Fills the stage means, the interpolation count and the HUD flag.
  void fill(RenderProfileValues& values) const;

 private:
  std::array<uint64_t, 4> sums_{};
  uint64_t frames_ = 0;
  uint64_t interpolated_ = 0;
  bool hud_ = false;
};

// What one logic tick leaves behind that a presented frame cannot blend across.
struct TickMarks {
  timing::TransformSnapshot camera;
  uint64_t scene = 0;           // the simulation's scene serial
  uint16_t gameframe = 0;       // the RAM word "GAMEFRAME"
  bool gameframe_read = false;  // the cartridge defines "GAMEFRAME"
};

TickMarks tick_marks(const simulation::GameSimulation& game, const PresentationSymbols& symbols);

// Counts, over the logic ticks of a run, the three kinds of cut: the camera jumping more than
// 4096 units, a scene change, and "GAMEFRAME" jumping by more than 8192 within one scene.
class TickCuts {
 public:
  static constexpr uint16_t kLongestGameframeStep = 8192;
  void observe(const TickMarks& marks);
  const std::array<uint64_t, 3>& counts() const { return counts_; }

 private:
  std::array<uint64_t, 3> counts_{};
  TickMarks last_;
  bool started_ = false;
};

}  // namespace zorvane::app
