// The picture unit as the renderers see it: its memories and the few registers the game uses,
// kept current from the ROM's register writes and from native uploads. Nothing here is drawn.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::simulation {

// $212C: the layers shown on the main screen.
inline constexpr uint8_t kMainScreenBg1 = 0x01;
inline constexpr uint8_t kMainScreenBg2 = 0x02;
inline constexpr uint8_t kMainScreenBg3 = 0x04;
inline constexpr uint8_t kMainScreenSprites = 0x10;

struct TaviPpuState {
  static constexpr int kLines = 224;

  std::array<uint8_t, 0x10000> vram{};  // word address w is bytes 2w (low) and 2w + 1 (high)
  std::array<uint16_t, 256> cgram{};    // BGR555 as written (bit 15 kept)
  std::array<uint8_t, 544> oam{};       // 128 four-byte entries, then 32 bytes of high bits
  uint8_t bg_mode = 0;                  // $2105 bits 0-2
  bool bg3_priority = false;            // $2105 bit 3
  bool bg1_large_tiles = false;         // $2105 bits 4-7: 16 x 16 tiles
  bool bg2_large_tiles = false;
  bool bg3_large_tiles = false;
  bool bg4_large_tiles = false;
  uint8_t mosaic = 0;          // $2106
  uint8_t obsel = 0;           // $2101
  uint16_t bg1_char_base = 0;  // VRAM word addresses
  uint16_t bg1_map_base = 0;
  uint8_t bg1_map_size = 0;
  int16_t bg1_hofs = 0;
  int16_t bg1_vofs = 0;
  uint16_t bg2_char_base = 0;
  uint16_t bg2_map_base = 0;
  uint8_t bg2_map_size = 0;
  int16_t bg2_hofs = 0;
  int16_t bg2_vofs = 0;
  uint16_t bg3_map_base = 0;
  uint8_t bg3_map_size = 0;
  uint16_t bg3_char_base = 0;
  int16_t bg3_hofs = 0;
  int16_t bg3_vofs = 0;
  uint8_t main_screen_layers = 0;             // $212C
  bool bg2_vertical_offsets_enabled = false;  // mode 2: per-column offsets from VRAM
  std::array<int16_t, kLines> bg2_horizontal_offsets{};
  bool bg2_horizontal_offsets_enabled = false;
  std::array<int16_t, kLines> bg2_line_vofs{};  // the chequered floor, line by line
  bool bg2_line_vofs_enabled = false;
  bool tunnel_background = false;
};

}  // namespace zorvane::simulation
