/*
 * Does what is left once a frame is on screen: the start-up mark for frame 0, the hand-over of its
 * pixels to rewind, and then either the frame-debug position or the frame-rate count. Rewind is
 * fed first, so the position shown afterwards takes in the frame just recorded.
 */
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

void record_rewind_frame(ProcessState& process, uint64_t frame_number, uint32_t width,
                         uint32_t height, const PresentedPixels& pixels) {
  const TestRunSettings& test = process.test;
  // The disable switch counts only in a test run; elsewhere it is ignored and the frame is offered
  // to rewind.
  if (test.test_run && test.disable_history) return;
  // A test run's fault: one row more than the pixels hold.
  const uint32_t fault = test.test_run && test.fail_rewind_record == frame_number ? 1 : 0;
  if (!process.rewind.record(width, height + fault, pixels)) {
    process.window->show_temporary_status("REWIND DISABLED");
  }
}

void finish_presented_frame(ProcessState& process, RunState& run, const render::Framebuffer& canvas,
                            const PresentedPixels& pixels) {
  Window& window = *process.window;
  FrameLoopState& state = run.loop;
  if (state.frame_number == 0) mark_first_frame(process, "first game/menu frame presented");
  record_rewind_frame(process, state.frame_number, canvas.width, canvas.height, pixels);

  // Frames shown while browsing are left out of the rate, so it does not mix them with live play.
  // Without a history the position reads 0 of 0.
  if (state.frame_debug) {
    render::PresentationHistory* history = process.rewind.history();
    window.set_frame_debug_status(true, history != nullptr ? history->cursor() : 0,
                                  history != nullptr ? history->frame_count() : 0);
  } else {
    run.composer->frame_rate().record_frame(std::chrono::steady_clock::now());
  }
}

}  // namespace zorvane::app
