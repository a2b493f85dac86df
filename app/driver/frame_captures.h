// The captures of a test run: numbered BMPs of presented frames into ZORVANE_CAPTURE_DIR, and
// at the end the presented frame (ZORVANE_CAPTURE_PATH) and the indexed canvas through its
// palette (ZORVANE_CAPTURE_INDEXED_PATH). A capture that cannot be written is reported once and
// the run goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>

#include "app/driver/test_run_settings.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::app {

class ConsoleFrame;
class Window;

// "000100.bmp" for frame 100: six digits, leading zeros.
std::string numbered_capture_name(uint64_t frame);

class FrameCaptures {
 public:
  explicit FrameCaptures(const TestRunSettings& test) : test_(test) {}

  void after_frame(uint64_t frame, Window& window, const ConsoleFrame& canvas);
  void at_end(Window& window, const ConsoleFrame& canvas);
  // `canvas` is the frame's indexed canvas, shown through `palette`.
  void at_end(Window& window, const render::Framebuffer& canvas,
              std::span<const render::Rgba8> palette);

  // Runs one capture; a failure prints "warning: capture failed: " and the reason, once for
  // each kind of capture, and is otherwise ignored.
  void attempt(const char* kind, const std::function<void()>& capture);

 private:
  const TestRunSettings& test_;
  std::set<std::string> reported_;
};

}  // namespace zorvane::app
