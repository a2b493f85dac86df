// Test-run captures of what the window presents: the run's last frame and, with the sequence
// switch, a chosen range of frames, saved as BMP files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

struct SDL_Surface;

namespace zorvane::app {

// The sequence selection, read from ZORVANE_CAPTURE_PRESENTATION_SEQUENCE (on when set),
// ..._FIRST (default 1), ..._LAST (default unbounded) and ..._INTERVAL (default 1, 0 counts as 1).
struct CaptureSequence {
  bool enabled = false;
  uint64_t first = 1;
  uint64_t last = UINT64_MAX;
  uint64_t interval = 1;

  static CaptureSequence from_environment();
  // Presented frame `count` is captured when first <= count <= last and (count - first) is a
  // multiple of the interval.
  bool selects(uint64_t count) const;
};

// True when the sequence switches select presented frame `count`.
bool capture_presentation_sequence_frame(uint64_t count);

// Writes a surface as a 24-bit BMP, whole or not at all. Throws std::runtime_error
// "SDL_SaveBMP: ..." when it cannot be encoded or written.
void save_surface_bmp(SDL_Surface* surface, const std::filesystem::path& path);

// The same for `rgba` (width x height x 4 bytes, R, G, B, A), which must hold exactly that many
// bytes. Throws std::runtime_error "SDL_CreateSurfaceFrom: ..." or "SDL_SaveBMP: ...".
void save_rgba_bmp(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                   const std::filesystem::path& path);

}  // namespace zorvane::app
