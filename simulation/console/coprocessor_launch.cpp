// Coprocessor launches: the game starts a coprocessor routine by writing R15's high byte
// ($301F). The coprocessor is never emulated; each launch runs a native replacement, chosen by
// comparing the launch address with the routine addresses resolved when the bridge was built.
#include <algorithm>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "assets/decrunch.h"
#include "diagnostics/console_address.h"
#include "diagnostics/trace.h"
#include "simulation/console/bridge_impl.h"
#include "simulation/console/traces.h"

namespace zorvane::simulation {
namespace {

// Coprocessor RAM is addressed with 16-bit offsets, so valid offsets run from 0 to $FFFF and this
// is the first one past the end.
constexpr uint32_t kRamSize = 0x10000;
// The bitmap is cleared either one half at a time, by the two clear routines in the launch table,
// or whole at the start of a frame. Both ways must agree on this size: the second half starts
// exactly $2A00 bytes after "bitmap1" and the whole is $5400 bytes.
constexpr uint32_t kHalfBitmapBytes = 0x2A00;
constexpr uint32_t kBitmapBytes = 2 * kHalfBitmapBytes;
constexpr uint8_t kTransferFirstHalf = 10;  // $7E0000 request code: bitmap, first half

// Keeps the low 16 bits of a resolved address and drops the bank, so $701234 becomes $1234. The
// result serves as an index into coprocessor RAM and, for the face counters, into work RAM.
uint16_t ram_offset(uint32_t symbol) {
  return static_cast<uint16_t>(symbol);
}

// The text entry points that clip from the cursor: the room left up to `edge`, stored too.
void print_text(Wdc65816::Impl& impl, uint8_t colour, int edge) {
  // With an edge of 174, a cursor at 100 leaves 74 pixels and a cursor at 200 leaves 0. Without
  // the floor at 0, the -26 of the second case would be stored as 65,510 and read back as a very
  // wide clip.
  const int clip = std::max(0, edge - impl.voxtel_signed(impl.sym.m_x1));
  impl.set_voxtel_word(impl.sym.m_textrightclip, static_cast<uint16_t>(clip));
  impl.draw_game_text(colour, clip, std::nullopt, false);
}

using LaunchAction = void (*)(Wdc65816::Impl& impl, uint32_t address);

// The routine is a pointer to a member, not an address, because addresses are known only once a
// bridge has resolved its symbols. That lets one constant table serve every bridge.
struct LaunchEntry {
  uint32_t BridgeSymbols::*routine;
  LaunchAction action;
};

// Routines mapped here still count as known. Without their entries, each would end up in the list
// of unknown launches.
void do_nothing(Wdc65816::Impl&, uint32_t) {}

// The table bounds come as members for the same reason as in LaunchEntry and are looked up in this
// bridge's symbols at launch.
void animated_table(Wdc65816::Impl& impl, uint32_t BridgeSymbols::*start,
                    uint32_t BridgeSymbols::*end) {
  impl.generate_animated_table_horizontal_offsets(impl.sym.*start, impl.sym.*end);
}

// In the order that decides between two routine names sharing one address.
constexpr LaunchEntry kLaunchTable[] = {
    {&BridgeSymbols::mrotplanet,
     [](Wdc65816::Impl& impl, uint32_t) { impl.generate_rotating_horizontal_offsets(); }},
    {&BridgeSymbols::mnograd,
     [](Wdc65816::Impl& impl, uint32_t) { impl.generate_constant_horizontal_offsets(); }},
    {&BridgeSymbols::mtunnelgrad,
     [](Wdc65816::Impl& impl, uint32_t) { impl.generate_tunnel_horizontal_offsets(); }},
    {&BridgeSymbols::mwibbletunnel,
     [](Wdc65816::Impl& impl, uint32_t) { impl.generate_water_horizontal_offsets(); }},
    {&BridgeSymbols::mwater,
     [](Wdc65816::Impl& impl, uint32_t) { impl.generate_flat_water_horizontal_offsets(); }},
    {&BridgeSymbols::mbhole,
     [](Wdc65816::Impl& impl, uint32_t) {
       animated_table(impl, &BridgeSymbols::bholetab, &BridgeSymbols::bholetabend);
     }},
    {&BridgeSymbols::mnoise,
     [](Wdc65816::Impl& impl, uint32_t) {
       animated_table(impl, &BridgeSymbols::noisetab, &BridgeSymbols::noisetabend);
     }},
    {&BridgeSymbols::mosc,
     [](Wdc65816::Impl& impl, uint32_t) { impl.generate_oscillation_horizontal_offsets(); }},
    {&BridgeSymbols::mlaced,
     [](Wdc65816::Impl& impl, uint32_t) {
       animated_table(impl, &BridgeSymbols::lacedtab, &BridgeSymbols::lacedtabend);
     }},
    {&BridgeSymbols::mzigzag,
     [](Wdc65816::Impl& impl, uint32_t) {
       animated_table(impl, &BridgeSymbols::zigzagtab, &BridgeSymbols::zigzagtabend);
     }},
    {&BridgeSymbols::mcallarctan16,
     [](Wdc65816::Impl& impl, uint32_t) { impl.calculate_arctangent16(); }},
    {&BridgeSymbols::minitdust, [](Wdc65816::Impl& impl, uint32_t) { impl.initialize_dust(); }},
    {&BridgeSymbols::mcrotwmatzxy16,
     [](Wdc65816::Impl& impl, uint32_t) { impl.calculate_world_matrix(); }},
    {&BridgeSymbols::mwmatrotp16,
     [](Wdc65816::Impl& impl, uint32_t) { impl.rotate_world_point(); }},
    {&BridgeSymbols::mclrmapscreen,
     [](Wdc65816::Impl& impl, uint32_t) {
       impl.clear_voxtel_ram(ram_offset(impl.sym.bitmap1), 0x4000);
     }},
    {&BridgeSymbols::mclrkestovscreen,
     [](Wdc65816::Impl& impl, uint32_t) {
       impl.clear_voxtel_ram(ram_offset(impl.sym.bitmap1), 0x3000);
     }},
    {&BridgeSymbols::mdecclear,
     [](Wdc65816::Impl& impl, uint32_t) { impl.clear_voxtel_ram(0x0200, 0x7E00); }},
    {&BridgeSymbols::mclrbitmaps2,
     [](Wdc65816::Impl& impl, uint32_t) {
       // An absent flag symbol reads as 0, so it skips the clear here, while
       // begin_voxtel_bitmap_frame clears when the symbol is absent.
       if (impl.voxtel_byte(impl.sym.m_clrbitmaps) == 0) return;
       impl.clear_voxtel_ram(ram_offset(impl.sym.bitmap1), kHalfBitmapBytes);
     }},
    {&BridgeSymbols::mclrbitmaps3,
     [](Wdc65816::Impl& impl, uint32_t) {
       if (impl.voxtel_byte(impl.sym.m_clrbitmaps) == 0) return;
       // The half is added after the cut to 16 bits, so the start can pass $FFFF without wrapping
       // to low RAM; clear_voxtel_ram then ignores it.
       impl.clear_voxtel_ram(ram_offset(impl.sym.bitmap1) + kHalfBitmapBytes, kHalfBitmapBytes);
     }},
    {&BridgeSymbols::mdrawsprite32,
     [](Wdc65816::Impl& impl, uint32_t) { impl.draw_planet_sprite32(); }},
    {&BridgeSymbols::musprite,
     [](Wdc65816::Impl& impl, uint32_t) { impl.draw_planet_scaled_sprite(); }},
    {&BridgeSymbols::mdrawsphere,
     [](Wdc65816::Impl& impl, uint32_t) { impl.draw_planet_sphere(); }},
    {&BridgeSymbols::mprintstr,
     [](Wdc65816::Impl& impl, uint32_t) {
       // The clip is a fixed 224 here, whatever the cursor position, unlike in print_text.
       impl.set_voxtel_word(impl.sym.m_textrightclip, 224);
       impl.draw_game_text(0, 224, std::nullopt, false);
     }},
    {&BridgeSymbols::mgprintstr,
     [](Wdc65816::Impl& impl, uint32_t) { impl.draw_game_progressive_text(); }},
    {&BridgeSymbols::mdorldivu3115,
     [](Wdc65816::Impl& impl, uint32_t) { impl.divide_game_value(); }},
    {&BridgeSymbols::mcalcperc,
     [](Wdc65816::Impl& impl, uint32_t) { impl.calculate_game_percentage(); }},
    {&BridgeSymbols::mprtperc, [](Wdc65816::Impl& impl, uint32_t) { impl.draw_game_percentage(); }},
    {&BridgeSymbols::mprt2zeros,
     [](Wdc65816::Impl& impl, uint32_t) {
       impl.draw_game_decimal_digit(0);
       impl.draw_game_decimal_digit(0);
     }},
    {&BridgeSymbols::mshowpercgraph,
     [](Wdc65816::Impl& impl, uint32_t) { impl.draw_percentage_graph(); }},
    {&BridgeSymbols::mbumwipe, [](Wdc65816::Impl& impl, uint32_t) { impl.draw_window_wipe(); }},
    {&BridgeSymbols::mprtdecstop, [](Wdc65816::Impl& impl, uint32_t) { impl.draw_game_decimal(); }},
    {&BridgeSymbols::mprintclippedstr,
     [](Wdc65816::Impl& impl, uint32_t) {
       impl.draw_game_text(0, std::nullopt, std::nullopt, false);
     }},
    {&BridgeSymbols::mfprintstr, [](Wdc65816::Impl& impl, uint32_t) { print_text(impl, 0, 174); }},
    {&BridgeSymbols::msprintstr, [](Wdc65816::Impl& impl, uint32_t) { print_text(impl, 9, 175); }},
    {&BridgeSymbols::mshowteammate,
     [](Wdc65816::Impl& impl, uint32_t) { impl.draw_teammate_meter(false); }},
    {&BridgeSymbols::mshowteammate2,
     [](Wdc65816::Impl& impl, uint32_t) { impl.draw_teammate_meter(true); }},
    {&BridgeSymbols::mcopyface,
     [](Wdc65816::Impl& impl, uint32_t address) { impl.capture_face_speaking(address); }},
    {&BridgeSymbols::mcopyface2,
     [](Wdc65816::Impl& impl, uint32_t address) { impl.capture_face_speaking(address); }},
    // The renderers draw the models, the grid and the circle effect from the game state.
    {&BridgeSymbols::mcalc_circle, &do_nothing},
    {&BridgeSymbols::mallrotzsort, &do_nothing},
    {&BridgeSymbols::mdo_3d_display, &do_nothing},
    {&BridgeSymbols::mshowgrid, &do_nothing},
    {&BridgeSymbols::mshowobj3, [](Wdc65816::Impl& impl, uint32_t) { impl.capture_model_draw(); }},
    {&BridgeSymbols::mdecrunch, [](Wdc65816::Impl& impl, uint32_t) { impl.launch_decrunch(); }},
};

}  // namespace

// Symbol 0 means the name has no address. Such reads give 0 instead of touching offset 0, so
// callers must treat 0 as "absent or zero" or test the symbol themselves.
uint8_t Wdc65816::Impl::voxtel_byte(uint32_t symbol) const {
  return symbol == 0 ? 0 : coprocessor_byte(symbol);
}

uint16_t Wdc65816::Impl::voxtel_word(uint32_t symbol) const {
  return symbol == 0 ? 0 : coprocessor_word(symbol);
}

// A write to an absent symbol is dropped, so optional results need no check at the call.
void Wdc65816::Impl::set_voxtel_word(uint32_t symbol, uint16_t value) {
  if (symbol != 0) set_coprocessor_word(symbol, value);
}

// Zeroes `length` bytes of coprocessor RAM from offset `start`, cut at the end of the RAM.
void Wdc65816::Impl::clear_voxtel_ram(uint32_t start, uint32_t length) {
  // This must come before the subtraction below, which is unsigned and would wrap to a huge count
  // for a start past the end. A start of $F000 with a length of $2A00 clears $1000 bytes.
  if (start >= kRamSize) return;
  const uint32_t count = std::min(length, kRamSize - start);
  std::fill_n(coprocessor_ram.begin() + start, count, uint8_t{0});
}

// Each address is kept and traced only the first time, so a routine launched every frame does not
// flood the trace.
void Wdc65816::Impl::record_unknown_launch(uint32_t address) {
  if (std::find(unknown_launches.begin(), unknown_launches.end(), address) !=
      unknown_launches.end()) {
    return;
  }
  unknown_launches.push_back(address);
  if (kTraceLaunch.on()) {
    diagnostics::line("voxtel-launch",
                      {{"unknown address", diagnostics::console_address_field(address)}});
  }
}

void Wdc65816::Impl::capture_face_speaking(uint32_t address) {
  const bool second = address == sym.mcopyface2;
  const uint32_t first_counter = second ? sym.msg_count12 : sym.msg_count1;
  const uint32_t second_counter = second ? sym.msg_count22 : sym.msg_count2;
  // With either counter absent, the flag keeps its previous value.
  if (first_counter == 0 || second_counter == 0) return;
  const auto counter = [this](uint32_t symbol) { return work_ram[ram_offset(symbol)]; };
  // The second counter must have reached 5 while the first is running: 1 and 5 give true, 1 and 4
  // or 0 and 5 give false.
  face_speaking[second ? 1 : 0] = counter(first_counter) != 0 && counter(second_counter) >= 5;
}

// Builds a complete new state and replaces the previous one at the end, so no field survives from
// an earlier draw. The vanishing point defaults to 112, 96 and the other fields to their initial
// values wherever a symbol is absent.
void Wdc65816::Impl::capture_model_draw() {
  NativeModelDrawState state;
  state.vanish_x = 112;
  state.vanish_y = 96;
  const auto load = [this](uint32_t symbol, auto& field) {
    if (symbol != 0)
      field = static_cast<std::remove_reference_t<decltype(field)>>(voxtel_word(symbol));
  };
  load(sym.m_shapeptr, state.shape);
  load(sym.m_bigx, state.x);
  load(sym.m_bigy, state.y);
  load(sym.m_bigz, state.z);
  load(sym.m_rotx, state.rotation_x);
  load(sym.m_roty, state.rotation_y);
  load(sym.m_rotz, state.rotation_z);
  load(sym.m_vanishx, state.vanish_x);
  load(sym.m_vanishy, state.vanish_y);
  load(sym.m_framenum, state.frame);
  load(sym.m_colframe, state.colour_frame);
  // A null shape still replaces the stored draw, but as an inactive one.
  state.active = sym.m_shapeptr != 0 && state.shape != 0;
  model_draw = state;
}

// Unpacks the stream that ends at "M_ENDDATA" into coprocessor RAM at "M_DECADDR", then points
// "M_ENDDATA" at the stream stored just below it for the next launch.
void Wdc65816::Impl::launch_decrunch() {
  const uint16_t end = voxtel_word(sym.m_enddata);
  // Only ends in the upper half of a bank are accepted. This also covers an absent symbol, which
  // reads as 0.
  if ((end & 0x8000) == 0) return;
  const uint32_t source = (uint32_t{voxtel_byte(sym.m_enddatabnk)} << 16) | end;
  assets::DecrunchResult result;
  try {
    // A damaged stream throws. The launch then ends with coprocessor RAM and "M_ENDDATA" as they
    // were, and the error shows only in the trace.
    result = assets::decrunch_reverse(rom, source);
  } catch (const std::exception& error) {
    if (kTraceLaunch.on()) {
      diagnostics::line("voxtel-launch",
                        {{"decrunch-failed end", diagnostics::console_address_field(source)},
                         {"error", diagnostics::quoted(error.what())}});
    }
    return;
  }
  std::vector<uint8_t>& data = result.bytes;
  const uint32_t destination = voxtel_word(sym.m_decaddr);
  // Output that would run past the RAM is dropped whole, not cut. At $F000, $1000 bytes just fit
  // and $1001 do not.
  if (destination + data.size() > kRamSize) return;
  const uint16_t offset = voxtel_word(sym.m_decoffset);
  // The offset is added to each little-endian word, with the carry passing from low to high byte
  // and overflow wrapping at 16 bits: bytes FF 00 plus 1 become 00 01. The odd last byte of an
  // odd-sized result stays unchanged.
  if (offset != 0) {
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      const uint16_t word = static_cast<uint16_t>((data[i] | (data[i + 1] << 8)) + offset);
      data[i] = static_cast<uint8_t>(word);
      data[i + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
  std::copy(data.begin(), data.end(), coprocessor_ram.begin() + destination);
  // One past the last byte written; data that ends exactly at the top of RAM stores 0.
  set_voxtel_word(sym.m_decend, static_cast<uint16_t>(destination + data.size()));
  // Only the low 16 bits are stored and the bank byte is left alone, so the next launch reads from
  // the same bank unless the game changes it.
  set_voxtel_word(sym.m_enddata, static_cast<uint16_t>(result.stop_address));
}

// Scans the table from the top and runs the first match to completion before returning, so moving
// entries can change which action a shared address gets.
void Wdc65816::Impl::launch_voxtel() {
  // $3034 is the program bank register; R15 is $301E (low) and $301F (high).
  const uint32_t address = (uint32_t{coprocessor_registers[0x34]} << 16) |
                           (uint32_t{coprocessor_registers[0x1F]} << 8) |
                           coprocessor_registers[0x1E];
  for (const LaunchEntry& entry : kLaunchTable) {
    const uint32_t routine = sym.*entry.routine;
    // Absent routines hold 0; without the first test, a launch at address 0 would run the first of
    // them.
    if (routine != 0 && routine == address) {
      entry.action(*this, address);
      return;
    }
  }
  record_unknown_launch(address);
}

void Wdc65816::Impl::begin_voxtel_bitmap_frame() {
  if (sym.bitmap1 == 0) return;
  // The game can keep the last picture by zeroing the flag. Without a flag symbol, the bitmap is
  // cleared every frame.
  if (sym.m_clrbitmaps != 0 && voxtel_byte(sym.m_clrbitmaps) == 0) return;
  clear_voxtel_ram(ram_offset(sym.bitmap1), kBitmapBytes);
}

// Overwrites whatever request code was in the first work RAM byte. Only the first code is set
// here, so the loop relies on service_transfer to move on to the next one.
void Wdc65816::Impl::submit_voxtel_bitmap() {
  work_ram[0] = kTransferFirstHalf;
  // Codes 10, 12 and 14: first half, second half, then cycles, sprites and the map swap.
  for (int step = 0; step < 3; ++step) service_transfer();
}

// Call this before the frame's drawing launches, since it wipes whatever the bitmap already holds.
void Wdc65816::begin_voxtel_bitmap_frame() {
  impl_->begin_voxtel_bitmap_frame();
}

void Wdc65816::submit_voxtel_bitmap() {
  impl_->submit_voxtel_bitmap();
}

}  // namespace zorvane::simulation
