// The tick's work that prepares what the read-outs return: the HUD meter bytes, the player
// reference, and the OV edition's frame counter over the coprocessor picture.
#include "assets/rom_image.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint16_t kObjectShield = 0x2A;  // hit points in the object record
constexpr uint8_t kFullBoost = 40;
constexpr uint16_t kShieldUpBit = 0x100;  // OV: player one's shield-up in the activation word

constexpr uint32_t kFrameTextWords = 127;  // the counter's text list is cut after this many
constexpr uint64_t kPrintLimit = 2'000'000;

}  // namespace

void GameSimulation::calculate_meters() {
  const uint8_t shield_up = map_vm.read_native_byte(shieldup_address);
  map_vm.write_native_byte(m_shieldup_address, shield_up);

  const uint16_t player_box = map_vm.read_native_word(pcboxobj_b_address);
  const uint8_t shield = map_vm.read_native_byte(uint32_t{player_box} + kObjectShield);
  map_vm.write_native_byte(m_damage_address, shield >= 1 && shield <= 0x7F ? shield : 0);

  // The meter drains two steps a frame while boosting and refills one step a frame up to full.
  uint8_t boost = map_vm.read_native_byte(m_boostanim_address);
  if (map_vm.read_native_byte(boostcnt_address) != 0) {
    if (boost > 1) {
      boost = static_cast<uint8_t>(boost - 2);
    } else {
      map_vm.write_native_byte(boostcnt_address, 0);
      boost = 0;
    }
  } else if (boost != kFullBoost) {
    boost = static_cast<uint8_t>(boost + 1);
  }
  map_vm.write_native_byte(m_boostanim_address, infinite_boost ? kFullBoost : boost);

  if (!ov_rom) return;
  const uint16_t activated = map_vm.read_native_word(m_playertwoactivated_address) & 0xFF;
  map_vm.write_native_word(m_playertwoactivated_address,
                           shield_up != 0 ? activated | kShieldUpBit : activated);
  map_vm.write_native_byte(m_twoextrabytes_address, map_vm.read_native_byte(shielduptwo_address));
}

void GameSimulation::refresh_player_reference() {
  const uint16_t handle =
      map_vm.native_object_handle(map_vm.read_native_word(internalplaypt_address));
  if (handle == 0 || !pool.is_active(handle)) return;
  player_handle = handle;
  map_vm.set_player(handle);
}

void GameSimulation::draw_ov_transfer_overlay(GameTickResult& result) {
  if (!ov_rom || (flow_state != GameFlowState::kTraining && flow_state != GameFlowState::kLevel)) {
    return;
  }
  if (map_vm.read_native_byte(fpscounteron_address) != 0) {
    map_vm.write_native_word(printpt_address, 0);
    map_vm.write_native_word(textpt_address, static_cast<uint16_t>(open_text_address));
    map_vm.write_native_byte(textpt_address + 2, static_cast<uint8_t>(open_text_address >> 16));
    // The list starts one word in and ends at a zero word.
    for (uint32_t i = 0; i < kFrameTextWords; ++i) {
      const uint16_t text = rom->read16(fpstext_address + 2 + 2 * i);
      if (text == 0) break;
      map_vm.write_native_word(open_text_address, text);
      result.rom_instructions += run_routine(printt_l_address, kPrintLimit, true);
    }
    result.rom_instructions +=
        run_routine(printbd_l_address, kPrintLimit, true, map_vm.read_native_byte(framesb_address));
  }
  map_vm.bridge().submit_voxtel_bitmap();
}

}  // namespace zorvane::simulation
