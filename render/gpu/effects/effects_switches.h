// The development switches and traces of the effects chain, read when its private state is made
// (so a test changes one and calls release_device).
#pragma once

#include <string>
#include <string_view>

namespace zorvane::render {

struct EffectsSwitches {
  bool stage_barrier = false;           // ZORVANE_GPU_STAGE_BARRIER
  bool stage_barrier_unfenced = false;  // its value is exactly "2"
  bool borrow_input = false;            // ZORVANE_TEST_BORROW_EFFECTS_INPUT
  bool copy_input = false;              // ZORVANE_TEST_COPY_EFFECTS_INPUT
  bool separate_capture = false;        // ZORVANE_TEST_SEPARATE_EFFECTS_CAPTURE
  bool copy_result_trace = false;       // ZORVANE_TEST_EFFECTS_COPY_RESULT
  bool fuse_reflection = false;         // ZORVANE_TEST_FUSE_ENVIRONMENT_REFLECTION
  bool separate_reflection = false;     // ZORVANE_TEST_SEPARATE_ENVIRONMENT_REFLECTION
  bool reflection_result = false;       // ZORVANE_TEST_ENVIRONMENT_REFLECTION_RESULT
  bool generic_dedither = false;        // ZORVANE_TEST_GENERIC_DEDITHER
  std::string overlay_debug;            // ZORVANE_TEST_OVERLAY_DEBUG: BMP file stem, empty off
  bool trace_gpu = false;               // ZORVANE_TRACE_GPU
  bool stereo_result = false;           // ZORVANE_TEST_STEREO_RESULT
  bool pass_cost = false;               // ZORVANE_TRACE_GPU_PASS_COST_ALL

  static EffectsSwitches from_environment();
};

// The overlay capture's file stem from the switch's value: its last path component, so the files
// land in the working directory whatever folders or ".." the value names; empty (the capture
// off) when nothing usable is left.
std::string effects_capture_file_stem(std::string_view value);

}  // namespace zorvane::render
