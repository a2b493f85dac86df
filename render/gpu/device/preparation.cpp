/*
 * Keeps the per-thread pump pointer and the small helpers that carry SDL's error text out of a
 * preparation worker.
 */
#include "render/gpu/device/preparation.h"

#include <SDL3/SDL.h>

namespace zorvane::render {

thread_local PreparationEventPump* preparation_events = nullptr;

void finish_preparation_worker() {
  SDL_CleanupTLS();
}

void copy_preparation_message(std::string_view text, std::array<char, 1024>& message) {
  message.fill(0);
  text.copy(message.data(), message.size() - 1);
}

// Call this on the thread whose SDL call failed, because SDL keeps a separate error text for each
// thread.
void take_sdl_failure(std::array<char, 1024>& message) {
  const char* error = SDL_GetError();
  const std::string_view text = error != nullptr ? error : "";
  copy_preparation_message(text.empty() ? "GPU preparation failed" : text, message);
}

}  // namespace zorvane::render
