// The captures of a test run: numbered BMPs of presented frames into ZORVANE_CAPTURE_DIR, with
// the picture unit's memories and registers beside them (ZORVANE_TEST_PPU_DUMP), and at the end
// the presented frame (ZORVANE_CAPTURE_PATH) and the indexed canvas through its palette
// (ZORVANE_CAPTURE_INDEXED_PATH). A capture that cannot be written is reported once and the run
// goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>

#include "app/driver/run_switches.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::simulation {
class GameSimulation;
struct TaviPpuState;
}  // namespace zorvane::simulation

namespace zorvane::app {

class ConsoleFrame;
class Window;

// "000100.bmp" for frame 100: six digits, leading zeros.
std::string numbered_capture_name(uint64_t frame);

// The registers of a frame dump, as its ".ppu.json" file holds them.
struct PpuDumpValues {
  uint32_t background = 0;      // the map machine's background
  uint32_t palette_source = 0;  // the 24-bit address the game's palette pointer holds
};
std::string ppu_dump_json(const simulation::TaviPpuState& ppu, const PpuDumpValues& values);

// The six files of one frame's dump, named "<frame>.vram" ... "<frame>.ppu.json" in `folder`;
// `palette_source` holds the 224 bytes the palette pointer points at. Throws when a file cannot
// be written.
void write_ppu_dump(const std::filesystem::path& folder, uint64_t frame,
                    const simulation::TaviPpuState& ppu, const PpuDumpValues& values,
                    std::span<const uint8_t> palette_source);

class FrameCaptures {
 public:
  explicit FrameCaptures(const TestRunSettings& test) : test_(test) {}

  void after_frame(uint64_t frame, Window& window, const ConsoleFrame& canvas);
  // The picture unit's dump on the frames the numbered capture takes, with ZORVANE_TEST_PPU_DUMP
  // or ZORVANE_TEST_CORE_DEFEAT.
  void dump_picture_unit(uint64_t frame, const simulation::GameSimulation& game);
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
