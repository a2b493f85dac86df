// The small operations of the cartridge's front-end screens that the entries and the tick share:
// the retail title logo, the controls screen's control type, sprites and language palette, and
// the training flight's entry.
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "assets/decrunch.h"
#include "assets/symbol_map.h"
#include "resources/title_logos/title_logos.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/rom_call_registers.h"

namespace zorvane::simulation {
namespace {

// The title's layer-3 set-up (word addresses) and where the logo goes (byte addresses).
constexpr uint16_t kTitleCharacterBase = 0x7000;
constexpr uint16_t kTitleMapBase = 0x6800;
// The logo addresses are the layer-3 word addresses doubled: word 0x7000 is byte 0xE000 and word
// 0x6800 is byte 0xD000. Change them in pairs, or the logo lands where the layer does not look.
constexpr uint16_t kLogoCharacters = 0xE000;
constexpr uint16_t kLogoMap = 0xD000;

// The controls screen's sprite characters and colours.
constexpr size_t kSpriteCharacterBytes = 4096;
// The 4096 bytes from here overlap the title logo's map, so the controls screen and the logo
// cannot be on show together.
constexpr uint16_t kSpriteCharacters = 0xD000;
constexpr uint16_t kSpriteColourStart = 128;
constexpr size_t kSpriteColours = 128;
// The console's whole sprite table: 512 bytes for 128 sprites of four bytes, then 32 bytes holding
// two more bits for each sprite.
constexpr uint64_t kSpriteTableBytes = 544;

// The language-dependent part of the controls screen's palette: entries 0-111.
constexpr size_t kControlPaletteColours = 112;
constexpr uint32_t kPaletteCopyStart = 0x7F0000;
constexpr uint32_t kPaletteCopyEnd = 0x800000;

}  // namespace

void GameSimulation::apply_title_logo() {
  if (ov_rom || flow_state != GameFlowState::kTitle) return;
  Wdc65816& console = map_vm.bridge();
  const TaviPpuState& picture = console.ppu_state();
  if (picture.bg3_char_base != kTitleCharacterBase || picture.bg3_map_base != kTitleMapBase) return;

  const std::span<const uint8_t> logo = localization::title_logo_for_language(language);
  // The slices below rely on this exact size, since a span does not check its bounds itself.
  if (logo.size() != localization::kTitleLogoBytes) {
    throw std::logic_error("title logo has the wrong size");
  }
  console.write_vram(kLogoCharacters, logo.first(localization::kTitleLogoCharacterBytes));
  console.write_vram(kLogoMap, logo.subspan(localization::kTitleLogoCharacterBytes,
                                            localization::kTitleLogoMapBytes));
  const std::span<const uint8_t> colour_bytes =
      logo.subspan(localization::kTitleLogoCharacterBytes + localization::kTitleLogoMapBytes);
  std::array<uint16_t, localization::kTitleLogoColours> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    // Colours are stored low byte first: bytes 0x34, 0x12 become 0x1234.
    colours[i] = static_cast<uint16_t>(colour_bytes[2 * i] | (colour_bytes[2 * i + 1] << 8));
  }
  console.write_cgram(0, colours);
}

void GameSimulation::load_control_screen_sprites() {
  std::vector<uint8_t> characters = assets::decrunch_reverse(*rom, obj2ccr_address).bytes;
  // Checked before the resize, which would otherwise cut an oversized archive short without a
  // word.
  if (characters.size() > kSpriteCharacterBytes) {
    throw std::runtime_error("control-screen OBJ character archive is oversized");
  }
  // Padding with zeros overwrites the full 4096 bytes, so a shorter archive leaves no old
  // characters behind it.
  characters.resize(kSpriteCharacterBytes, 0);
  Wdc65816& console = map_vm.bridge();
  console.write_vram(kSpriteCharacters, characters);

  std::array<uint16_t, kSpriteColours> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i] = map_vm.read_native_word(obj2pac_address + 2 * static_cast<uint32_t>(i));
  }
  console.write_cgram(kSpriteColourStart, colours);
}

void GameSimulation::reload_control_screen_palette() {
  // The cartridge keeps both palettes' working copies in bank $7F.
  const char* name = language == 0 ? "BGCONTPAC" : "BG2EPPAC";
  std::optional<uint32_t> copy;
  // A symbol name can have several addresses; the first one inside bank $7F is taken.
  for (const uint32_t address : symbols->find(name)) {
    if (address >= kPaletteCopyStart && address < kPaletteCopyEnd) {
      copy = address;
      break;
    }
  }
  // Without a working copy the colours already in place stay.
  if (!copy) return;
  std::array<uint16_t, kControlPaletteColours> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i] = map_vm.read_native_word(*copy + 2 * static_cast<uint32_t>(i));
  }
  map_vm.bridge().write_cgram(0, colours);
}

void GameSimulation::apply_control_type() {
  Wdc65816Registers registers = rom_call_registers();
  map_vm.call_native_near_routine(set_c_type_address, registers, 1'000'000, false);
  // The scroll words are read after the routine, so whatever it stores there is applied in the
  // same call. The casts make them signed: 0xFFFF scrolls by -1.
  map_vm.bridge().set_bg2_scroll(static_cast<int16_t>(map_vm.read_native_word(bg2hofsreq_address)),
                                 static_cast<int16_t>(map_vm.read_native_word(bg2vofsreq_address)));
}

void GameSimulation::update_control_screen_sprites() {
  if (flow_state == GameFlowState::kControlsMenu) {
    Wdc65816Registers registers = rom_call_registers();
    map_vm.call_native_near_routine(contsprites_address, registers, 2'000'000, true);
  } else {
    map_vm.write_native_word(spritespos_address, 0);
    call_routine(reset_sprites_l_address, 2'000'000, true);
  }
  // Uploaded on both branches, so leaving the menu also replaces the sprites it had drawn.
  map_vm.bridge().upload_oam(spriteblk_address, kSpriteTableBytes);
}

void GameSimulation::enter_training() {
  call_routine(initialise_l_address, 5'000'000);
  initialize_native_map(trainingmap_address);
  // Lives and the finished flag are set after the map's set-up, so these values are the ones the
  // flight starts with.
  map_vm.write_native_byte(lives_address, 1);
  map_vm.write_native_word(levelfinished_address, 0);
  // The zeroed tick count makes training_rules wait its full time before it accepts Start.
  flow_frame_count = 0;
  phase_frame_count = 0;
  set_flow(GameFlowState::kTraining, FrontendPhase::kNormal);
}

}  // namespace zorvane::simulation
