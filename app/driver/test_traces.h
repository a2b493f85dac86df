// The lines a test run prints: after each presented frame (the clear and revival fixtures'
// frame lines) and at its end (MSU-1 and frame-rate summaries). Each line is formatted by a
// function of plain values, so its text can be checked on its own. A value read from a symbol
// the cartridge does not define prints as -1: a trace never ends the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/driver/process_state.h"

namespace zorvane::simulation {
class GameSimulation;
struct GameObject;
}  // namespace zorvane::simulation

namespace zorvane::app {

struct RunState;
class FrameCaptures;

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

std::string msu1_line(bool enabled, bool available, uint16_t track, bool playing);
std::string fps_matrix_line(uint32_t display_mode, uint32_t requested, uint32_t pace,
                            double measured, uint64_t frames);

// After each presented frame of a test run, before the frame counter rises.
void trace_test_frame(const TestRunSettings& test, const RunState& run);
// The end of a test run: the summary lines and the final captures.
void finish_test_run(ProcessState& process, RunState& run, FrameCaptures& captures);

}  // namespace zorvane::app
