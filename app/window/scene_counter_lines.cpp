/*
 * Lets the scene counters print into a string and passes that text to the diagnostics one line at
 * a time; with the counters disabled both entry points return at once.
 */
#include "app/window/scene_counter_lines.h"

#include <sstream>
#include <string>

#include "diagnostics/trace.h"
#include "render/gpu/device/scene_counters.h"

namespace zorvane::app {

namespace {

void write_lines(const std::string& text) {
  // A final newline yields no extra empty line, and empty text writes nothing.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) diagnostics::write_line(line);
}

}  // namespace

void end_scene_counter_frame(uint64_t frame, bool record) {
  if (!render::scene_counters::enabled()) return;
  std::ostringstream out;
  render::scene_counters::end_frame(out, frame, record);
  write_lines(out.str());
}

void print_scene_counter_summary() {
  if (!render::scene_counters::enabled()) return;
  std::ostringstream out;
  render::scene_counters::print_summary(out);
  write_lines(out.str());
}

}  // namespace zorvane::app
