/*
 * Writes a line only when it differs from the remembered one; clearing forgets it.
 */
#include "app/window/change_report.h"

#include "diagnostics/trace.h"

namespace zorvane::app {

void ChangeReport::report(std::string_view line) {
  if (last_ == line) return;
  diagnostics::write_line(line);
  last_ = std::string(line);
}

void ChangeReport::clear() {
  last_.reset();
}

}  // namespace zorvane::app
