#include "app/driver/loop/frame_road.h"

#include <chrono>
#include <string>

#include "app/driver/loop/run_state.h"
#include "app/window/preparation_pump.h"
#include "app/window/window.h"
#include "diagnostics/trace.h"
#include "render/software/framebuffer.h"

namespace zorvane::app {

void mark_first_frame(const ProcessState& process, const char* text) {
  process.mark(text);
  if (diagnostics::kTraceGpu.on() && process.preparation_pump != nullptr) {
    diagnostics::write_line(
        "gpu-preparation: jobs=" + std::to_string(process.preparation_pump->jobs()) +
        " event-pumps=" + std::to_string(process.preparation_pump->pumps()));
  }
}

void finish_presented_frame(ProcessState& process, RunState& run,
                            const render::Framebuffer& canvas) {
  Window& window = *process.window;
  FrameLoopState& state = run.loop;
  if (state.frame_number == 0) mark_first_frame(process, "first game/menu frame presented");

  const TestRunSettings& test = process.test;
  // A test run's fault: one row more than the pixels hold.
  const uint32_t fault = test.test_run && test.fail_rewind_record == state.frame_number ? 1 : 0;
  if (!(test.test_run && test.disable_history) &&
      !process.rewind.record(canvas.width, canvas.height + fault,
                             [&window] { return window.rgba(); })) {
    window.show_temporary_status("REWIND DISABLED");
  }

  if (state.frame_debug) {
    render::PresentationHistory* history = process.rewind.history();
    window.set_frame_debug_status(true, history != nullptr ? history->cursor() : 0,
                                  history != nullptr ? history->frame_count() : 0);
  } else {
    run.composer->frame_rate().record_frame(std::chrono::steady_clock::now());
  }
}

}  // namespace zorvane::app
