/*
 * Writes the pictures and memory dumps of a test run to disk, with the run's settings deciding
 * what is taken. Both the per-frame entries and the end-of-run entries pass their file work to
 * attempt as a closure. The helpers below simply throw on failure, and attempt turns the exception
 * into a warning so the run continues. The picture of a frame and its dump share one numbered
 * stem, which keeps them side by side in the capture directory.
 */
#include "app/driver/test_runs/frame_captures.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/driver/frame/console_frame.h"
#include "app/window/window.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "render/post/bmp_writer.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

// Six digits is a minimum width, so frame 1234567 gives "1234567.bmp" and names stop sorting by
// frame there. The longest 64-bit number has 20 digits, which with ".bmp" and the terminator fits
// the 32 bytes.
std::string numbered_capture_name(uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.bmp", static_cast<unsigned long long>(frame));
  return name;
}

namespace {

constexpr size_t kPaletteSourceBytes = 224;

void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state and makes the write do nothing, so this
  // one test covers both cases.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Little-endian bytes of 16-bit values, as the console keeps its tables.
template <typename Word>
std::vector<uint8_t> word_bytes(std::span<const Word> words) {
  std::vector<uint8_t> bytes;
  bytes.reserve(words.size() * 2);
  for (const Word word : words) {
    // The conversion to unsigned keeps the bit pattern of negative offsets: -2 becomes 0xFFFE and
    // is stored as FE FF.
    const auto value = static_cast<uint16_t>(word);
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
  }
  return bytes;
}

}  // namespace

std::string ppu_dump_json(const simulation::TaviPpuState& ppu, const PpuDumpValues& values) {
  std::ostringstream out;
  out << "{\"mode\":" << unsigned{ppu.bg_mode} << ",\"background\":" << values.background
      << ",\"palette_source\":" << values.palette_source << ",\"bg2_map\":" << ppu.bg2_map_base
      << ",\"bg2_size\":" << unsigned{ppu.bg2_map_size} << ",\"bg2_char\":" << ppu.bg2_char_base
      << ",\"bg2_tile16\":" << (ppu.bg2_large_tiles ? 1 : 0) << ",\"x\":" << ppu.bg2_hofs
      << ",\"y\":" << ppu.bg2_vofs
      << ",\"horizontal\":" << (ppu.bg2_horizontal_offsets_enabled ? 1 : 0)
      << ",\"vertical\":" << (ppu.bg2_line_vofs_enabled ? 1 : 0) << "}\n";
  return out.str();
}

void write_ppu_dump(const std::filesystem::path& folder, uint64_t frame,
                    const simulation::TaviPpuState& ppu, const PpuDumpValues& values,
                    std::span<const uint8_t> palette_source) {
  std::string stem = numbered_capture_name(frame);
  // The extension has a fixed length, so cutting four characters also holds for numbers longer
  // than six digits.
  stem.resize(stem.size() - 4);  // without ".bmp"
  const auto path = [&](const char* extension) { return folder / (stem + extension); };
  write_file(path(".vram"), ppu.vram);
  write_file(path(".cgram"), word_bytes(std::span<const uint16_t>(ppu.cgram)));
  write_file(path(".offsets"), word_bytes(std::span<const int16_t>(ppu.bg2_horizontal_offsets)));
  write_file(path(".palette-source"), palette_source);
  write_file(path(".vertical"), word_bytes(std::span<const int16_t>(ppu.bg2_line_vofs)));
  const std::string json = ppu_dump_json(ppu, values);
  write_file(path(".ppu.json"),
             std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
}

// Runs the closure before returning, so callers may capture locals by reference. Exceptions not
// derived from std::exception pass through.
void FrameCaptures::attempt(const char* kind, const std::function<void()>& capture) {
  try {
    capture();
  } catch (const std::exception& error) {
    // insert reports true just for the first failure of a kind; a full disk during hundreds of
    // "numbered" captures gives one warning.
    if (reported_.insert(kind).second) {
      diagnostics::warning(std::string("capture failed: ") + error.what());
    }
  }
}

void FrameCaptures::after_frame(uint64_t frame, Window& window, const ConsoleFrame& /*canvas*/) {
  if (!test_.numbered_capture(frame)) return;
  // The directory is dereferenced without a test of its own, so this relies on numbered_capture
  // accepting a frame only when capture_dir is set.
  attempt("numbered", [&] { window.save_bmp(*test_.capture_dir / numbered_capture_name(frame)); });
}

// Reads the simulation's state at the time of the call, so it must run while the game still stands
// at the frame being numbered.
void FrameCaptures::dump_picture_unit(uint64_t frame, const simulation::GameSimulation& game) {
  if (!(test_.ppu_dump || test_.core_defeat) || !test_.numbered_capture(frame)) return;
  attempt("dump", [&] {
    const simulation::MapVm& map = game.map_vm;
    PpuDumpValues values{.background = map.background()};
    std::vector<uint8_t> palette_source(kPaletteSourceBytes, 0);
    // The palette pointer is the game's reference-palette variable; without it the dump holds
    // zeros and palette_source 0.
    if (const auto pointer = game.symbols->first("VRAM3ADDR", assets::SymbolSpace::kAny)) {
      // The pointer is stored as a low word followed by a high byte: word 0x1234 and byte 0x7E
      // give 0x7E1234. The byte is widened before the shift so that its bits land in 16 to 23.
      values.palette_source =
          uint32_t{map.read_native_byte(*pointer + 2)} << 16 | map.read_native_word(*pointer);
      for (size_t i = 0; i < palette_source.size(); ++i) {
        palette_source[i] = map.read_native_byte(values.palette_source + static_cast<uint32_t>(i));
      }
    }
    // The files are written one after another, so a failure part way leaves the earlier ones of
    // this frame in place.
    write_ppu_dump(*test_.capture_dir, frame, map.bridge().ppu_state(), values, palette_source);
  });
}

void FrameCaptures::at_end(Window& window, const ConsoleFrame& canvas) {
  at_end(window, canvas.indexed(), canvas.palette());
}

// The indexed picture comes from the canvas argument and the final one from the window. They are
// separate kinds, so a failure of the first neither stops the second nor silences its warning.
void FrameCaptures::at_end(Window& window, const render::Framebuffer& canvas,
                           std::span<const render::Rgba8> palette) {
  if (test_.capture_indexed_path) {
    attempt("indexed", [&] { render::write_bmp(canvas, *test_.capture_indexed_path, palette); });
  }
  if (test_.capture_path) {
    attempt("final", [&] { window.save_bmp(*test_.capture_path); });
  }
}

}  // namespace zorvane::app
