// The lines a test run prints: after each presented frame (the clear and revival fixtures'
// frame lines) and at its end (MSU-1 and frame-rate summaries). Each line is formatted by a
// function of plain values, so its text can be checked on its own. A value read from a symbol
// the cartridge does not define prints as -1: a trace never ends the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/driver/process_state.h"

namespace zorvane::simulation {
class GameSimulation;
struct GameObject;
struct StageResultsState;
}  // namespace zorvane::simulation

namespace zorvane::app {

struct RunState;
class FrameCaptures;
class TestRunProfile;
class TickCuts;

struct ClearFrameValues {
  uint64_t frame = 0;
  uint32_t flow = 0;
  bool tally = false;
  bool visible = false;
  bool wipe_active = false;
  uint8_t wipe_kind = 0;
  bool circle_active = false;
};
std::string clear_frame_line(const ClearFrameValues& values);

struct RevivalFrameValues {
  uint64_t frame = 0;
  uint64_t ticks = 0;
  uint32_t strategy = 0;  // 0 without an active player
  int age = -1;           // a signed byte; -1 without an active player
  int64_t flags = -1;     // the byte at GAMEFLAGS, -1 when the cartridge has no such symbol
  int64_t stage = -1;     // the word at STAGECNT
  int64_t black = -1;     // the byte at STAYBLACK
  bool colour_active = false;
  uint8_t colour_red = 0;
  bool circle_active = false;
  uint16_t circle_radius = 0;
  int64_t anim = 0;  // the word at CIRCLEANIM, 0 when it cannot be read
};
std::string revival_frame_line(const RevivalFrameValues& values);
RevivalFrameValues revival_frame_values(const simulation::GameSimulation& game, uint64_t frame,
                                        uint64_t ticks);

// ZORVANE_TRACE_OBJECTS at the end of a test run: one line per active object, then its owner
// line ("fleet-object slot=" instead with the fleet-approach fixture).
std::string object_state_line(const char* topic, uint16_t slot, bool player,
                              const simulation::GameObject& object);
std::string object_owner_line(uint16_t slot, uint64_t generation,
                              const simulation::GameObject& object);

// ZORVANE_TEST_CORE_DEFEAT, after each frame: the console's picture unit on the core's stage.
struct CoreFrameValues {
  uint64_t frame = 0;
  uint32_t mode = 0;
  uint32_t bg2_char = 0;
  uint32_t bg2_map = 0;
  bool bg2_tile16 = false;
  uint32_t background = 0;
  int32_t scroll_x = 0;
  int32_t scroll_y = 0;
  int64_t work_y = -1;  // the word at BG2SCROLL, -1 when the cartridge has no such symbol
  int64_t base_y = -1;  // the word at BG2YSCROLL
  int32_t host_y = 0;   // the frame's interpolated vertical scroll
  bool vertical = false;
  bool vofs = false;
  bool horizontal = false;
  size_t objects = 0;
};
std::string core_frame_line(const CoreFrameValues& values);

// ZORVANE_TRACE_RENDER_STATE, read once: the end-of-run lines and the per-frame backdrop
// selection lines of a test run.
bool render_state_traced();

// ZORVANE_TRACE_RENDER_STATE at the end of a test run.
struct ReticleValues {
  uint32_t experience = 0;
  uint32_t colour = 0;
  uint32_t strategy = 0;
  uint64_t pixels = 0;  // frame pixels of palette index 207, the reticle's colour
  uint8_t r = 0, g = 0, b = 0;
};
std::string reticle_line(const ReticleValues& values);

struct RenderStateValues {
  uint32_t flow = 0;
  uint32_t mode = 0;
  uint32_t main_layers = 0;
  uint32_t bg2_map = 0;
  uint32_t bg2_char = 0;
  bool bg2_tile16 = false;
  uint32_t bg3_map = 0;
  uint32_t bg3_char = 0;
  uint32_t background = 0;
  uint32_t map = 0;
  uint32_t wait = 0;
  int64_t gameflags = -1;  // the byte at GAMEFLAGS, -1 when missing
  int32_t scroll_x = 0;
  int32_t scroll_y = 0;
  bool vofs = false;
  bool hofs = false;
  int32_t dots = 0;
  bool tunnel = false;
  int64_t inatunnel = -1;  // the byte at INATUNNEL, -1 when missing
};
std::string render_state_line(const RenderStateValues& values);

// ZORVANE_TEST_ENDING, after each frame: the end sequence's picture as the frame shows it.
struct EndingFrameValues {
  uint64_t frame = 0;
  uint32_t flow = 0;
  uint32_t background = 0;  // background through palette0 print in hexadecimal
  uint32_t mode = 0;
  uint32_t bg2_char = 0;
  uint32_t bg2_map = 0;
  uint16_t palette0 = 0;
  int32_t scroll_x = 0;  // the frame's interpolated layer-2 scroll
  int32_t scroll_y = 0;
  int32_t live_x = 0;  // the snapshot's layer-2 scroll registers
  int32_t live_y = 0;
  bool boss = false;  // the end sequence's scene
  bool wipe_active = false;
  uint8_t wipe_kind = 0;
  uint16_t wipe_left = 0;  // line 96 of the interpolated wipe
  uint16_t wipe_right = 0;
  bool circle_active = false;
  uint16_t circle_radius = 0;
  uint8_t circle_flags = 0;
};
std::string ending_frame_line(const EndingFrameValues& values);

// ZORVANE_TRACE_OBJECTS: an object running the aiming sight's strategy, with its flag byte and
// its visibility flag byte.
std::string sight_line(uint16_t slot, const simulation::GameObject& object);

// ZORVANE_CAPTURE_RESULTS: the run also ends once the stage-results screen has shown the same
// percentage for 60 frames in a row.
class StableResults {
 public:
  static constexpr uint32_t kStableFrames = 60;
  // True on the frame the screen has become stable.
  bool observe(const simulation::StageResultsState& results);
  uint32_t percentage() const { return percentage_; }

 private:
  uint32_t percentage_ = 0;
  uint32_t frames_ = 0;
};
std::string results_capture_line(uint64_t frame, uint32_t percentage);

std::string msu1_line(bool enabled, bool available, uint16_t track, bool playing);
std::string fps_matrix_line(uint32_t display_mode, uint32_t requested, uint32_t pace,
                            double measured, uint64_t frames);

// After each presented frame of a test run, before the frame counter rises.
void trace_test_frame(const TestRunSettings& test, const RunState& run);
// What a test run has gathered by its end.
struct TestRunEnd {
  FrameCaptures& captures;
  const TestRunProfile& profile;
  const TickCuts& tick_cuts;
  std::chrono::steady_clock::time_point started;  // when the run began
};
// The end of a test run: the summary lines and the final captures; `results` when the run
// ended on a stable results screen.
void finish_test_run(ProcessState& process, RunState& run, const TestRunEnd& end,
                     const StableResults* results = nullptr);

}  // namespace zorvane::app
