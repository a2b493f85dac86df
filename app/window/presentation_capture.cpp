#include "app/window/presentation_capture.h"

#include <SDL3/SDL.h>

#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/atomic_file.h"
#include "app/window/window_environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// More than the largest header SDL's BMP writer puts before the rows.
constexpr size_t kBmpHeaderRoom = 1024;

// A decimal variable, or `fallback` when it is unset or not a whole number.
uint64_t decimal_variable(const char* name, uint64_t fallback) {
  const char* text = diagnostics::environment_value(name);
  if (text == nullptr) return fallback;
  const std::string_view view(text);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (view.empty() || error != std::errc{} || end != view.data() + view.size()) return fallback;
  return value;
}

}  // namespace

CaptureSequence CaptureSequence::from_environment() {
  CaptureSequence sequence;
  sequence.enabled = diagnostics::environment_switch("ZORVANE_CAPTURE_PRESENTATION_SEQUENCE");
  sequence.first = decimal_variable("ZORVANE_CAPTURE_PRESENTATION_FIRST", 1);
  sequence.last = decimal_variable("ZORVANE_CAPTURE_PRESENTATION_LAST", UINT64_MAX);
  sequence.interval = decimal_variable("ZORVANE_CAPTURE_PRESENTATION_INTERVAL", 1);
  if (sequence.interval == 0) sequence.interval = 1;
  return sequence;
}

bool CaptureSequence::selects(uint64_t count) const {
  return enabled && count >= first && count <= last && (count - first) % interval == 0;
}

bool capture_presentation_sequence_frame(uint64_t count) {
  return CaptureSequence::from_environment().selects(count);
}

void save_surface_bmp(SDL_Surface* surface, const std::filesystem::path& path) {
  // Without alpha the BMP writer stores 24 bits per pixel.
  SDL_Surface* opaque = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_RGB24);
  if (opaque == nullptr) throw std::runtime_error(std::string("SDL_SaveBMP: ") + SDL_GetError());
  // Encoded into one buffer of the bitmap's size: SDL's growing memory stream would copy the
  // whole picture again for every row it writes.
  const size_t row_bytes = (size_t{static_cast<size_t>(opaque->w)} * 3 + 3) & ~size_t{3};
  std::vector<char> bytes(row_bytes * static_cast<size_t>(opaque->h) + kBmpHeaderRoom);
  SDL_IOStream* memory = SDL_IOFromMem(bytes.data(), bytes.size());
  const bool encoded = memory != nullptr && SDL_SaveBMP_IO(opaque, memory, false);
  const Sint64 size = encoded ? SDL_TellIO(memory) : -1;
  const std::string error = encoded ? "" : SDL_GetError();
  if (memory != nullptr) SDL_CloseIO(memory);
  SDL_DestroySurface(opaque);
  if (!encoded || size <= 0) throw std::runtime_error("SDL_SaveBMP: " + error);
  if (!replace_file(path, std::string_view(bytes.data(), static_cast<size_t>(size)),
                    sdl_atomic_file_io())) {
    throw std::runtime_error("SDL_SaveBMP: unable to write " + AtomicFile::utf8(path));
  }
}

void save_rgba_bmp(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                   const std::filesystem::path& path) {
  // SDL only reads the pixels it is handed; the surface never writes them.
  SDL_Surface* wrapped = SDL_CreateSurfaceFrom(
      static_cast<int>(width), static_cast<int>(height), SDL_PIXELFORMAT_ABGR8888,
      const_cast<uint8_t*>(rgba.data()), static_cast<int>(width * 4));
  if (wrapped == nullptr) {
    throw std::runtime_error(std::string("SDL_CreateSurfaceFrom: ") + SDL_GetError());
  }
  try {
    save_surface_bmp(wrapped, path);
  } catch (...) {
    SDL_DestroySurface(wrapped);
    throw;
  }
  SDL_DestroySurface(wrapped);
}

}  // namespace zorvane::app
