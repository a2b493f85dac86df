// Save order of the console bridge's plain records: declaration order, arrays element by
// element, no padding.
#pragma once

#include <tuple>
#include <type_traits>

#include "simulation/console/apu_port_write.h"
#include "simulation/console/msu_register_write.h"
#include "simulation/console/native_model_draw_state.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::simulation {

// Removing const before the comparison lets one overload take both const and mutable records.
// std::tie holds references, so a load writes straight into the record's fields.
template <typename Write>
requires std::is_same_v<std::remove_const_t<Write>, ApuPortWrite>
auto state_fields(Write& w) {
  return std::tie(w.port, w.value, w.clock);
}

template <typename Write>
requires std::is_same_v<std::remove_const_t<Write>, MsuRegisterWrite>
auto state_fields(Write& w) {
  // In the stream a record takes 2 + 1 + 4 bytes, with no gap before clock.
  return std::tie(w.address, w.value, w.clock);
}

template <typename Draw>
requires std::is_same_v<std::remove_const_t<Draw>, NativeModelDrawState>
auto state_fields(Draw& d) {
  // A field added to the struct is not saved until it is also listed here.
  return std::tie(d.active, d.shape, d.x, d.y, d.z, d.rotation_x, d.rotation_y, d.rotation_z,
                  d.vanish_x, d.vanish_y, d.frame, d.colour_frame, d.shape_key);
}

// 67,528 bytes.
template <typename Ppu>
requires std::is_same_v<std::remove_const_t<Ppu>, TaviPpuState>
auto state_fields(Ppu& p) {
  // This order is the saved format. BG3 lists its map fields before its character base, unlike BG1
  // and BG2; swapping two fields of equal size would keep the length but misread existing states.
  return std::tie(p.vram, p.cgram, p.oam, p.bg_mode, p.bg3_priority, p.bg1_large_tiles,
                  p.bg2_large_tiles, p.bg3_large_tiles, p.bg4_large_tiles, p.mosaic, p.obsel,
                  p.bg1_char_base, p.bg1_map_base, p.bg1_map_size, p.bg1_hofs, p.bg1_vofs,
                  p.bg2_char_base, p.bg2_map_base, p.bg2_map_size, p.bg2_hofs, p.bg2_vofs,
                  p.bg3_map_base, p.bg3_map_size, p.bg3_char_base, p.bg3_hofs, p.bg3_vofs,
                  p.main_screen_layers, p.bg2_vertical_offsets_enabled, p.bg2_horizontal_offsets,
                  p.bg2_horizontal_offsets_enabled, p.bg2_line_vofs, p.bg2_line_vofs_enabled,
                  p.tunnel_background);
}

}  // namespace zorvane::simulation
