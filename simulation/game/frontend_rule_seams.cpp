// Stand-ins for operations that the tick's input and sound work and the screen entries own: the
// front-end rules call them. The sound requests and the handle conversion behave as the cartridge
// expects, so the rules can be checked through console RAM; the screen entries only set the flow
// state and phase they lead to, as the other entries do until their screens are built.
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kSoundRingMask = 0x0F;  // "SDPORT3" is a 16-byte ring

}  // namespace

void GameSimulation::queue_sound_effect(uint8_t command) {
  const uint8_t write = map_vm.read_native_byte(sdspt3_address) & kSoundRingMask;
  const uint8_t read = map_vm.read_native_byte(sdgpt3_address) & kSoundRingMask;
  const auto next = static_cast<uint8_t>((write + 1) & kSoundRingMask);
  if (next == read) return;  // full: the effect is dropped
  map_vm.write_native_byte(sdport3_address + write, command);
  map_vm.write_native_byte(sdspt3_address, next);
}

void GameSimulation::request_music(uint8_t music) {
  map_vm.write_native_byte(bgm_music_address, music);
  map_vm.write_native_byte(bgmcnt_address, 0);
  music_resend_pending = false;
  music_handshake_timer = 0;
  music_resend_timer = 0;
}

void GameSimulation::set_player_control(bool enabled) {
  const uint8_t flags = map_vm.read_native_byte(pshipflags_address);
  map_vm.write_native_byte(pshipflags_address,
                           enabled ? static_cast<uint8_t>(flags & 0x1F) : flags | 0x60);
}

uint16_t GameSimulation::handle_from_native_pointer(uint16_t pointer) const {
  const uint16_t handle = map_vm.native_object_handle(pointer);
  return pool.is_active(handle) ? handle : 0;
}

void GameSimulation::enter_ov_pregame_menu(bool /*page3*/) {
  set_flow(GameFlowState::kOvPregameMenu, FrontendPhase::kOvMenuFadingIn);
}

void GameSimulation::enter_training() {
  set_flow(GameFlowState::kTraining, FrontendPhase::kNormal);
}

void GameSimulation::apply_control_type() {}

void GameSimulation::update_control_screen_sprites() {}

}  // namespace zorvane::simulation
