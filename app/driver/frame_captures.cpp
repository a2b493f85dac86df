/*
 * Saves a test run's pictures, sending each one through attempt so that a capture that throws
 * costs only its own picture.
 */
#include "app/driver/frame_captures.h"

#include <cstdio>
#include <exception>

#include "app/driver/console_frame.h"
#include "app/window/window.h"
#include "diagnostics/trace.h"
#include "render/post/bmp_writer.h"

namespace zorvane::app {

// The longest 64-bit number takes 20 digits, so name, extension and terminator need at most 25 of
// the 32 bytes; frames past 999999 just get longer names.
std::string numbered_capture_name(uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.bmp", static_cast<unsigned long long>(frame));
  return name;
}

void FrameCaptures::attempt(const char* kind, const std::function<void()>& capture) {
  try {
    capture();
  } catch (const std::exception& error) {
    if (reported_.insert(kind).second) {
      diagnostics::warning(std::string("capture failed: ") + error.what());
    }
  }
}

void FrameCaptures::after_frame(uint64_t frame, Window& window, const ConsoleFrame& /*canvas*/) {
  // Dereferencing capture_dir below relies on this being true only when a directory is set.
  if (!test_.numbered_capture(frame)) return;
  attempt("numbered", [&] { window.save_bmp(*test_.capture_dir / numbered_capture_name(frame)); });
}

void FrameCaptures::at_end(Window& window, const ConsoleFrame& canvas) {
  at_end(window, canvas.indexed(), canvas.palette());
}

void FrameCaptures::at_end(Window& window, const render::Framebuffer& canvas,
                           std::span<const render::Rgba8> palette) {
  // Each capture has its own kind, so a failure of the first neither skips the second nor silences
  // its warning.
  if (test_.capture_indexed_path) {
    attempt("indexed", [&] { render::write_bmp(canvas, *test_.capture_indexed_path, palette); });
  }
  if (test_.capture_path) {
    attempt("final", [&] { window.save_bmp(*test_.capture_path); });
  }
}

}  // namespace zorvane::app
