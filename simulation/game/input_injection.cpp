// The cartridge read its controllers from RAM variables that its own interrupt handler filled;
// these writes replace that handler: the first pad with the control type's button exchanges,
// and in the OV edition the other players, the mouse, the light gun and the keypad.
#include <algorithm>
#include <cstdlib>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kSwapFireButtons = 0x01;  // "C_TYPE" bit 0: B and Y exchanged
constexpr uint8_t kSwapUpDown = 0x02;       // bit 1: Up and Down exchanged (inverted flight)
constexpr uint8_t kMouseButtons = 0x03;
constexpr int32_t kMouseMagnitudeMax = 127;
constexpr uint8_t kMouseNegative = 0x80;

uint16_t exchange(uint16_t word, uint16_t first, uint16_t second) {
  const bool has_first = (word & first) != 0;
  const bool has_second = (word & second) != 0;
  word &= static_cast<uint16_t>(~(first | second));
  if (has_first) word |= second;
  if (has_second) word |= first;
  return word;
}

uint16_t exchanged(uint16_t word, uint8_t control_type) {
  if ((control_type & kSwapFireButtons) != 0)
    word = exchange(word, input::kButtonB, input::kButtonY);
  if ((control_type & kSwapUpDown) != 0)
    word = exchange(word, input::kButtonUp, input::kButtonDown);
  return word;
}

// Sign and magnitude: the magnitude in bits 0-6, bit 7 for a negative motion. The magnitude is
// taken from a 32-bit value so that the most negative motion does not overflow.
uint8_t mouse_motion(int16_t delta) {
  const int32_t magnitude = std::min(std::abs(static_cast<int32_t>(delta)), kMouseMagnitudeMax);
  return static_cast<uint8_t>(magnitude | (delta < 0 ? kMouseNegative : 0));
}

}  // namespace

void GameSimulation::write_input(const input::TickInput& input) {
  const uint8_t control_type = ram_byte(c_type_address) & 0x03;
  const uint16_t held = exchanged(input.held, control_type);
  const uint16_t pressed = exchanged(input.pressed, control_type);
  set_ram_byte(cont0l_address, ram_byte(cont0_address));
  set_ram_byte(contl0l_address, ram_byte(contl0_address));
  set_ram_byte(cont0_address, static_cast<uint8_t>(held >> 8));
  set_ram_byte(contl0_address, static_cast<uint8_t>(held));
  set_ram_word(trig0_address, pressed);
  set_ram_word(joy1l_address, input.held);
  if (!ov_rom) return;

  const input::TickInput& second = secondary_inputs[0];
  set_ram_byte(cont1l_address, ram_byte(cont1_address));
  set_ram_byte(cont1_address, static_cast<uint8_t>(second.held >> 8));
  set_ram_byte(contl1_address, static_cast<uint8_t>(second.held));
  set_ram_word(trig1_address, second.pressed);
  set_ram_word(joy2l_address, second.held);

  // One player on the multitap drives all five ports.
  const bool single_multitap =
      ram_byte(multitapmode_address) != 0 && ram_byte(numplayers_address) == 1;
  const uint32_t ports[] = {con1_address, con2_address, con3_address, con4_address, con5_address};
  for (size_t i = 0; i < std::size(ports); ++i) {
    set_ram_word(ports[i], i == 0 || single_multitap ? input.held : secondary_inputs[i - 1].held);
  }

  if (ov_mouse_control_enabled()) {
    const uint8_t buttons = pointer_buttons & kMouseButtons;
    set_ram_byte(mouse_con1_address, 1);
    set_ram_byte(mouse_x1_address, mouse_motion(mouse_dx));
    set_ram_byte(mouse_y1_address, mouse_motion(mouse_dy));
    set_ram_byte(mouse_sw1_address, buttons);
    set_ram_byte(mouse_swt1_address, buttons != ram_byte(mouse_sb1_address) ? buttons : 0);
    set_ram_byte(mouse_sb1_address, buttons);
  }

  if (ov_scope_control_enabled()) {
    // Light-gun word: fire, cursor, and the two other buttons in bits 15, 14, 12 and 13.
    uint16_t gun = 0;
    if ((pointer_buttons & 0x01) != 0) gun |= 0x8000;
    if ((pointer_buttons & 0x02) != 0) gun |= 0x4000;
    if ((pointer_buttons & 0x04) != 0) gun |= 0x1000;
    if ((pointer_buttons & 0x08) != 0) gun |= 0x2000;
    set_ram_word(scope_h_address, scope_x);
    set_ram_word(scope_v_address, scope_y);
    set_ram_word(scope_held_address, gun);
    set_ram_word(scope_new_address, gun & static_cast<uint16_t>(~ram_word(scope_prev_address)));
    set_ram_word(scope_prev_address, gun);
    set_ram_byte(scope_no_latch_flag_address, 0);
  }

  if (nttmode_address != 0 && ram_byte(nttmode_address) != 0) {
    set_ram_word(jpread_address, keypad_buttons);
    set_ram_word(jptrig_address, keypad_buttons & static_cast<uint16_t>(~ram_word(jpprev_address)));
    set_ram_word(jpprev_address, keypad_buttons);
  } else if (jpread_address != 0 && jptrig_address != 0) {
    set_ram_word(jpread_address, 0);
    set_ram_word(jptrig_address, 0);
  }
}

void GameSimulation::set_secondary_inputs(std::span<const input::TickInput> inputs) {
  secondary_inputs = {};
  std::copy_n(inputs.begin(), std::min(inputs.size(), secondary_inputs.size()),
              secondary_inputs.begin());
}

bool GameSimulation::ov_mouse_control_enabled() const {
  return ov_rom && mousemode_address != 0 && ram_byte(mousemode_address) != 0;
}

bool GameSimulation::ov_scope_control_enabled() const {
  return ov_rom && scopemode_address != 0 && ram_byte(scopemode_address) != 0;
}

}  // namespace zorvane::simulation
