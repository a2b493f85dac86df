// The circle (iris) effect's screen centre and the colour window of one game frame: work the
// cartridge did in its interrupt handlers and on the coprocessor, decoded here into the host
// fields the presentation reads.
#include <array>
#include <cstdint>

#include "simulation/game/game_simulation.h"
#include "simulation/game/view_projection.h"

namespace zorvane::simulation {
namespace {

using namespace view_projection;

// Without an object the circle stays at the middle of the screen.
constexpr int16_t kScreenCentreX = 128;
constexpr int16_t kScreenCentreY = 112;
constexpr int16_t kCircleObjectOffset = -30;  // the circle sits just behind its object
constexpr int16_t kVanishingPointBias = 16;

constexpr uint64_t kWindowRoutineLimit = 1'000'000;
constexpr uint32_t kWindowRecordBytes = 8;
// Window records 1, 2, 3, 5 and 6 carry colour windows; 0, 4 and 7 do not.
constexpr std::array<uint16_t, 5> kColourWindowRecords = {1, 2, 3, 5, 6};

bool colour_window_record(uint16_t offset) {
  for (const uint16_t record : kColourWindowRecords) {
    if (offset == record * kWindowRecordBytes) return true;
  }
  return false;
}

}  // namespace

void GameSimulation::update_circle_effect() {
  int16_t x = kScreenCentreX;
  int16_t y = kScreenCentreY;
  const uint16_t handle = handle_from_native_pointer(map_vm.read_native_word(circleobj_address));
  if (handle != 0) {
    const GameObject& object = pool.at(handle);
    const VectorQ15 centre =
        add(position(object), heading_offset(trig, object, kCircleObjectOffset));
    const VectorQ15 p = transform_q15(read_matrix(map_vm, wmat11_address),
                                      subtract(centre, read_vector(map_vm, viewposx_address)));
    const auto screen = [&](size_t axis, uint32_t vanishing_point) {
      const auto vanish = static_cast<int16_t>(map_vm.read_native_word(vanishing_point));
      return add16(add16(wrap16(perspective_ratio(p[axis], p[2])), vanish), kVanishingPointBias);
    };
    x = screen(0, m_vanishx_address);
    y = screen(1, m_vanishy_address);
    map_vm.write_native_word(m_bigx_address, static_cast<uint16_t>(x));
    map_vm.write_native_word(m_bigy_address, static_cast<uint16_t>(y));
  }
  circle_effect = {
      .active = map_vm.read_native_word(circleanim_address) != 0 &&
                map_vm.read_native_byte(doawipe_address) == 0,
      .x = x,
      .y = y,
      .radius = map_vm.read_native_word(circlerad_address),
      .red = map_vm.read_native_byte(circlesrcred_address),
      .green = map_vm.read_native_byte(circlesrcgreen_address),
      .blue = map_vm.read_native_byte(circlesrcblue_address),
      .affect_mask = map_vm.read_native_byte(circleaff_address),
  };
}

uint64_t GameSimulation::update_colour_window() {
  colour_window = {};
  if (find_window_pri_l_address == 0 || windowptr_address == 0 || windowarray_address == 0) {
    return 0;
  }
  const uint64_t instructions = run_routine(find_window_pri_l_address, kWindowRoutineLimit, true);
  const uint16_t pointer = map_vm.read_native_word(windowptr_address);
  const auto offset = static_cast<uint16_t>(pointer - static_cast<uint16_t>(windowarray_address));
  if (pointer == 0 || !colour_window_record(offset)) return instructions;

  // The pointer is 16-bit; the records lie in the bank of the window array.
  const uint32_t record = (windowarray_address & 0xFF0000U) | pointer;
  const uint8_t b0 = map_vm.read_native_byte(record);
  const uint8_t b6 = map_vm.read_native_byte(record + 6);
  // Bits 5-7 of the first byte say that it holds the red, green or blue intensity itself.
  const auto component = [&](uint8_t own_bit, uint32_t byte) {
    return static_cast<uint8_t>(
        ((b0 & own_bit) != 0 ? b0 : map_vm.read_native_byte(record + byte)) & 0x1F);
  };
  colour_window = {
      .valid = true,
      .subtract = (b6 & 0x80) != 0,
      .half = (b6 & 0x40) != 0,
      .layers = static_cast<uint8_t>(b6 & 0x3F),
      .red = component(0x20, 1),
      .green = component(0x40, 2),
      .blue = component(0x80, 3),
  };
  return instructions;
}

}  // namespace zorvane::simulation
