/*
 * Turns environment variables into one plain record of switches, so the rest of the chain tests
 * fields instead of the environment. Most switches look only at whether a variable exists; the
 * stage barrier and overlay capture also read its value. The capture value passes through a path
 * filter before it is stored.
 */
#include "render/gpu/effects/effects_switches.h"

#include <cstdlib>

namespace zorvane::render {

namespace {
// Presence alone counts, so a value of "0" also turns the switch on.
bool effects_switch_set(const char* name) {
  return std::getenv(name) != nullptr;
}
}  // namespace

EffectsSwitches EffectsSwitches::from_environment() {
  EffectsSwitches s;
  const char* barrier = std::getenv("ZORVANE_GPU_STAGE_BARRIER");
  s.stage_barrier = barrier != nullptr;
  // The value "2" sets both barrier flags; any other value sets only the first.
  s.stage_barrier_unfenced = barrier != nullptr && std::string(barrier) == "2";
  s.borrow_input = effects_switch_set("ZORVANE_TEST_BORROW_EFFECTS_INPUT");
  s.copy_input = effects_switch_set("ZORVANE_TEST_COPY_EFFECTS_INPUT");
  s.separate_capture = effects_switch_set("ZORVANE_TEST_SEPARATE_EFFECTS_CAPTURE");
  s.copy_result_trace = effects_switch_set("ZORVANE_TEST_EFFECTS_COPY_RESULT");
  s.fuse_reflection = effects_switch_set("ZORVANE_TEST_FUSE_ENVIRONMENT_REFLECTION");
  s.separate_reflection = effects_switch_set("ZORVANE_TEST_SEPARATE_ENVIRONMENT_REFLECTION");
  s.reflection_result = effects_switch_set("ZORVANE_TEST_ENVIRONMENT_REFLECTION_RESULT");
  s.generic_dedither = effects_switch_set("ZORVANE_TEST_GENERIC_DEDITHER");
  if (const char* debug = std::getenv("ZORVANE_TEST_OVERLAY_DEBUG"))
    s.overlay_debug = effects_capture_file_stem(debug);
  s.trace_gpu = effects_switch_set("ZORVANE_TRACE_GPU");
  s.stereo_result = effects_switch_set("ZORVANE_TEST_STEREO_RESULT");
  s.pass_cost = effects_switch_set("ZORVANE_TRACE_GPU_PASS_COST_ALL");
  return s;
}

std::string effects_capture_file_stem(std::string_view value) {
  const size_t separator = value.find_last_of("/\\");
  // "../out/shot" becomes "shot", while "out/" leaves an empty stem.
  if (separator != std::string_view::npos) value.remove_prefix(separator + 1);
  if (value == "." || value == "..") return {};
  return std::string(value);
}

}  // namespace zorvane::render
