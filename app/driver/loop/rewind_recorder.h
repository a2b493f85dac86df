// Rewind: the history of presented frames that frame-debug mode browses. It belongs to the
// process, so a restarted run keeps it; F12 in the options menu creates and drops it, and loading
// a state starts it anew. Every presented frame of the scene road is recorded once. A frame the
// history cannot take (a size that does not match its pixels, a GPU frame that cannot be read
// back) switches rewind off with one warning line instead of ending the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "render/history/presentation_history.h"

namespace zorvane::app {

class RewindRecorder {
 public:
  static constexpr size_t kBudgetBytes = 128ull * 1024 * 1024;
  static constexpr size_t kMostFrames = 3600;

  bool on() const { return history_ != nullptr; }
  // Null while rewind is off.
  render::PresentationHistory* history() { return history_.get(); }

  // F12: drops the history when rewind is on, else creates an empty one. True when on afterwards.
  bool toggle();
  // The frames recorded so far belong to a timeline that was left: an empty history, if on.
  void restart();
  // Drops the history (the process ends).
  void stop() { history_.reset(); }

  // Records one presented frame of `width` x `height` pixels whose RGBA bytes `rgba` gives.
  // Nothing while rewind is off. False when the frame was refused: rewind is then off, and
  // "warning: rewind disabled: " with the reason was written.
  bool record(uint32_t width, uint32_t height,
              const std::function<std::span<const uint8_t>()>& rgba);

 private:
  std::unique_ptr<render::PresentationHistory> history_;
};

}  // namespace zorvane::app
