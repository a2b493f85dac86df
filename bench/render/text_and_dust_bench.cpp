// A full 256 x 224 screen of menu text (the cartridge font and the translated path) and 500 dust
// points, drawn at render scale 4, as the menus and the space scenes draw them every frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/overlays/dust_renderer.h"
#include "render/text/scaled_text_renderer.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::render {
namespace {

constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 224;
constexpr uint32_t kScale = 4;

// A font of 6-pixel glyphs with a few set columns per row, portraits and star colours.
testing::CartridgeKit text_cartridge() {
  testing::CartridgeKit kit;
  for (uint32_t code = 32; code <= 126; ++code) {
    const uint32_t index = code - 32;
    kit.byte(0x018000 + index, static_cast<uint8_t>(index));
    kit.byte(0x018100 + index, 6);
    for (uint32_t row = 0; row < 12; ++row) {
      kit.word(0x018200 + index * 24 + row * 2, static_cast<uint16_t>(0xA800U >> (row % 3)));
    }
  }
  for (uint32_t i = 0; i < 64; ++i) kit.byte(0x028000 + i, static_cast<uint8_t>(i % 16));
  kit.symbol("MSCALECHARS", 0x028100)
      .symbol("PELLIOMSGS", 0x038000)
      .symbol("FONT0WID", 0x018100)
      .symbol("FONT0FON", 0x018200)
      .symbol("FONT0TRN", 0x018000)
      .symbol("FACEDATA", 0x028800)
      .symbol("STAR_COLS", 0x028000);
  return kit;
}

// Seventeen rows of 42 characters fill the 256 x 224 screen.
std::vector<std::string> screen_lines() {
  std::vector<std::string> lines;
  for (int row = 0; row < 17; ++row) {
    std::string line;
    for (int i = 0; i < 42; ++i) line += static_cast<char>('A' + (row * 7 + i) % 26);
    lines.push_back(line);
  }
  return lines;
}

void BM_FullScreenOfText(benchmark::State& state) {
  const testing::CartridgeKit kit = text_cartridge();
  const assets::RomImage rom = kit.rom();
  ScaledTextRenderer text(rom, kit.symbols());
  text.language = static_cast<uint8_t>(state.range(0));
  Framebuffer target(kWidth, kHeight, kScale);
  target.enable_layer_tags(true);
  const std::vector<std::string> lines = screen_lines();
  // The translated path draws the Japanese menu strings, whose glyphs are 13 pixels apart.
  const char* keys[] = {"OPTIONS", "RESUME", "START GAME", "LANGUAGE", "BACK", "RENDERER"};
  for (auto _ : state) {
    int y = 0;
    for (size_t i = 0; i < lines.size(); ++i, y += 13) {
      if (text.language == 0) {
        text.draw_ascii(lines[i], 0, y, target, 1, 16);
      } else {
        int x = 0;
        for (const char* key : keys) {
          text.draw_ascii(key, x, y, target, 1, 16);
          x += static_cast<int>(text.measure_ascii(key)) + 5;
        }
      }
    }
    benchmark::DoNotOptimize(target.pixels.data());
  }
}
BENCHMARK(BM_FullScreenOfText)->Arg(0)->Arg(1)->ArgName("language");

void BM_DustPoints(benchmark::State& state) {
  const testing::CartridgeKit kit = text_cartridge();
  const assets::RomImage rom = kit.rom();
  const DustRenderer dust(rom, kit.symbols());
  simulation::DustSystem system;
  system.reset();
  timing::RenderTransform eye;
  const simulation::MatrixQ15 camera = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  // Points spread 300-2300 units ahead so most of the 500 land on screen.
  std::vector<simulation::DustPoint> points(system.points().begin(), system.points().end());
  for (simulation::DustPoint& p : points) {
    p.x = static_cast<int16_t>(p.x / 64);
    p.y = static_cast<int16_t>(p.y / 64);
    p.z = static_cast<int16_t>(300 + static_cast<uint16_t>(p.z) % 2000);
  }
  Framebuffer target(kWidth, kHeight, kScale);
  target.enable_layer_tags(true);
  for (auto _ : state) {
    dust.draw(points, 500, eye, camera, target, 0, 0, 0, 0);
    benchmark::DoNotOptimize(target.pixels.data());
  }
}
BENCHMARK(BM_DustPoints);

}  // namespace
}  // namespace zorvane::render
