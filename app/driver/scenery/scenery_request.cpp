/*
 * Collects one frame's backdrop inputs from the running game and lets the backdrop choice turn
 * them into an environment request. `frame_inputs` builds the record that `fill` then passes to
 * the choice. Among what lasts between frames are the pair of scroll fits, which moves on once per
 * logic tick, and the flag that limits warnings to one. Symbol addresses of 0 and pointers outside
 * the cartridge leave their inputs at defaults, and an exception from the choice costs the frame
 * its backdrop picture, not the run.
 */
#include "app/driver/scenery/scenery_request.h"

#include <algorithm>
#include <exception>
#include <span>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/presentation_symbols.h"
#include "assets/rom_image.h"
#include "diagnostics/trace.h"
#include "render/backdrops/backdrop_palette.h"
#include "render/layers/column_offsets.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

namespace {

constexpr uint32_t kPaletteBytes = kReferencePaletteColours * 2;

std::array<uint16_t, render::ColumnOffsets::kEntries> column_table(
    const simulation::TaviPpuState& ppu) {
  std::array<uint16_t, render::ColumnOffsets::kEntries> table{};
  for (uint32_t j = 0; j < table.size(); ++j) {
    const uint32_t at = render::ColumnOffsets::kTableAddress + 2 * j;
    // Low byte first: bytes $34, $12 make $1234.
    table[j] = static_cast<uint16_t>(ppu.vram[at] | ppu.vram[at + 1] << 8);
  }
  return table;
}

}  // namespace

std::optional<ReferencePalette> reference_palette_at(const assets::RomImage& rom,
                                                     uint32_t address) {
  address &= 0xFFFFFF;
  const uint32_t bank = address >> 16;
  const uint32_t offset = address & 0xFFFF;
  // Banks $7E-$7F are work RAM; below $8000 every bank shows RAM or registers; the palette
  // must not run past the bank (the next bank's low half is RAM again) nor past the image.
  if (bank == 0x7E || bank == 0x7F || offset < 0x8000 || offset + kPaletteBytes > 0x10000)
    return std::nullopt;
  // Each bank shows 32 KiB of the image in its upper half, and bit 7 of the bank is dropped. So
  // $82:8100 becomes $0100 | $02 << 15 = $10100, the image position the size check needs; the read
  // below still takes the full address.
  const uint32_t first = (offset & 0x7FFF) | ((bank & 0x7F) << 15);
  if (first + kPaletteBytes > rom.size()) return std::nullopt;
  ReferencePalette palette{};
  for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = rom.read16(address + 2 * i);
  return palette;
}

// The order of the six bytes is fixed: bytes 0 and 3 are switches where any nonzero value means
// on, and the others pass through unchanged.
render::BackdropOptions backdrop_options(const std::array<uint8_t, 6>& environment) {
  return {.enhanced_ground = environment[0] != 0,
          .ground_material = environment[1],
          .ground_motion = environment[2],
          .enhanced_sky = environment[3] != 0,
          .sky_style = environment[4],
          .sky_motion = environment[5]};
}

render::CelestialScroll capture_celestial_scroll(const simulation::TaviPpuState& ppu) {
  const std::array<uint16_t, render::ColumnOffsets::kEntries> columns = column_table(ppu);
  return render::celestial_scroll(
      ppu.bg2_horizontal_offsets, columns, static_cast<float>(ppu.bg2_hofs),
      static_cast<float>(ppu.bg2_vofs), ppu.bg2_horizontal_offsets_enabled,
      ppu.bg_mode == 2 && ppu.bg2_vertical_offsets_enabled);
}

// Several frames may fall in one tick and must blend between the same two fits, so a repeated tick
// changes nothing. Calls for ticks 5, 5, 6 leave previous and current both at 5, then still both
// at 5, then at 5 and 6.
void CelestialScrollPair::update(uint64_t tick, const simulation::TaviPpuState& ppu) {
  if (started_ && tick == tick_) return;
  const render::CelestialScroll next = capture_celestial_scroll(ppu);
  // Each new tick hands its fit on; the first has none before it.
  previous_ = started_ ? current_ : next;
  current_ = next;
  started_ = true;
  tick_ = tick;
}

// Members are built in declaration order, so the library exists before the choice receives it, and
// `resources` is still intact when the library takes it; the choice gets it by move afterwards.
SceneryRequest::SceneryRequest(const assets::SymbolMap& symbols,
                               render::EnhancedBackdropLibrary::ResourceBytes resources)
    : library_(resources ? render::EnhancedBackdropLibrary(resources)
                         : render::EnhancedBackdropLibrary()),
      choice_(library_, std::move(resources)),
      symbols_(symbols) {}

render::BackdropFrame SceneryRequest::frame_inputs(const simulation::GameSimulation& game,
                                                   const FrameValues& values,
                                                   const PresentationSymbols& symbols,
                                                   uint64_t frame_number,
                                                   float environment_seconds) {
  using simulation::GameFlowState;
  const bool menu = game.flow_state == GameFlowState::kOvPregameMenu;
  // The scroll fit advances with the logic ticks, as the scroll records do.
  const simulation::TaviPpuState& ppu = values.frame_ppu;
  scrolls_.update(values.tick, ppu);
  // The record borrows `values.frame_ppu` by pointer, so `values` must outlive its use in `fill`.
  // The map and the reference palette start empty and are filled below when their symbols are
  // known.
  render::BackdropFrame frame{
      .background = game.map_vm.background(),
      .ov = game.ov_rom,
      .ov_menu = menu,
      .game_over = game.flow_state == GameFlowState::kGameOver,
      .menu_choice = menu ? values.ov_menu_screen : 255U,
      .ppu = &values.frame_ppu,
      .options = backdrop_options(game.environment),
      .horizontal = static_cast<double>(values.bg2_scroll_x),
      .vertical = static_cast<double>(values.bg2_displayed_y),
      .column_offsets = column_table(ppu),
      .alpha = static_cast<float>(std::clamp(values.interpolation_alpha, 0.0, 1.0)),
      .time = environment_seconds,
      .previous_scroll = scrolls_.previous(),
      .current_scroll = scrolls_.current(),
      .camera = values.camera_matrix,
      .new_map = 0,
      .reference_palette = std::nullopt,
      .frame_width = static_cast<float>(values.canvas_width),
      .frame_height = 224,
      .frame_number = frame_number,
      .trace = trace_};
  if (symbols.newmap != 0) {
    // The bank byte follows the low word: word $8123 and bank $05 give $058123.
    frame.new_map = uint32_t{game.map_vm.read_native_byte(symbols.newmap + 2)} << 16 |
                    game.map_vm.read_native_word(symbols.newmap);
  }
  if (symbols.vram3addr != 0 && game.rom != nullptr) {
    const uint32_t pointer = uint32_t{game.map_vm.read_native_byte(symbols.vram3addr + 2)} << 16 |
                             game.map_vm.read_native_word(symbols.vram3addr);
    frame.reference_palette = reference_palette_at(*game.rom, pointer);
  }
  return frame;
}

void SceneryRequest::fill(const render::BackdropFrame& frame,
                          const std::array<render::Rgba8, 256>& palette,
                          render::EnvironmentEffects& effects) {
  try {
    choice_.choose(frame, symbols_, effects);
  } catch (const std::exception& error) {
    warn_once(error.what());
    // Again without the pictures: the ground keeps following the options.
    render::BackdropFrame plain = frame;
    plain.options.enhanced_sky = false;
    try {
      choice_.choose(plain, symbols_, effects);
    } catch (const std::exception&) {
      // The plain choice failed as well, so a default request replaces whatever it had half
      // written.
      effects = render::EnvironmentEffects{};
    }
    // Cleared whether or not the retry worked, so no picture pointer from either attempt is left
    // in the request.
    effects.backdrop = nullptr;
  }
  // The choice's reset clears the gain with the rest of its first block.
  effects.gain = 1;
  effects.palette = palette;
}

void SceneryRequest::warn_once(const std::string& what) {
  // Just the first message is logged, as the same failure could otherwise repeat with each frame;
  // a different failure later on stays silent too.
  if (warned_) return;
  warned_ = true;
  diagnostics::warning("enhanced backdrop unavailable: " + what);
}

}  // namespace zorvane::app
