#include "app/driver/loop/rewind_recorder.h"

#include <exception>
#include <string>

#include "diagnostics/trace.h"

namespace zorvane::app {

bool RewindRecorder::toggle() {
  if (history_) {
    history_.reset();
    return false;
  }
  history_ = std::make_unique<render::PresentationHistory>(kBudgetBytes, kMostFrames);
  return true;
}

void RewindRecorder::restart() {
  if (history_) history_ = std::make_unique<render::PresentationHistory>(kBudgetBytes, kMostFrames);
}

bool RewindRecorder::record(uint32_t width, uint32_t height,
                            const std::function<std::span<const uint8_t>()>& rgba) {
  if (!history_) return true;
  try {
    history_->record(width, height, rgba());
    return true;
  } catch (const std::exception& error) {
    // The history only ever refuses the frame in hand; the game is better off without rewind
    // than without the game.
    history_.reset();
    diagnostics::warning(std::string("rewind disabled: ") + error.what());
    return false;
  }
}

}  // namespace zorvane::app
