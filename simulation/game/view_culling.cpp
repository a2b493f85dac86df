// The camera and the visibility pass of one game frame, which the cartridge ran on the
// coprocessor and the main processor between the object updates and the drawing.
#include <algorithm>
#include <vector>

#include "assets/rom_image.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/view_projection.h"

namespace zorvane::simulation {
namespace {

using namespace view_projection;

// "VIEWTYPE"
constexpr uint8_t kViewLooksAtObject = 0x01;
constexpr uint8_t kViewRotationFixed = 0x02;

// The camera object's position words inside its record.
constexpr uint32_t kViewObjectPosition = 12;

// The angle routines start from their own register set: 16-bit accumulator and index registers.
constexpr uint8_t kAngleRoutineFlags = 0x04;
constexpr uint64_t kAngleRoutineLimit = 1'000'000;

// The aim point lies this far ahead of the player's ship; the side-on fly mode lifts it.
constexpr int16_t kAimDistance = 500;
constexpr uint8_t kSideOnFlyMode = 3;
constexpr int16_t kSideOnAimLift = 50;
constexpr int32_t kAimLimit = 16383;

// Object record bytes (base record offsets).
constexpr uint16_t kCullByte = 0x08;   // bits 1-4: visibility flags set here
constexpr uint16_t kDepthByte = 0x09;  // bit 0: drawn behind everything; bit 3: removable
constexpr uint16_t kHideByte = 0x20;   // bit 3: not drawn at all
constexpr uint16_t kRetailKeepByte = 0x2E;
constexpr uint16_t kEnhancedKeepByte = 0x2D;  // bit 2: never removed behind the camera

constexpr uint8_t kCullFlagsCleared = 0x1E;
constexpr uint8_t kCullInView = 0x18;
constexpr uint8_t kCullLeftHalf = 0x04;
constexpr uint8_t kDepthFarBias = 0x01;
constexpr uint8_t kDepthRemovable = 0x08;
constexpr uint8_t kHidden = 0x08;
constexpr uint8_t kKeep = 0x04;
constexpr int16_t kFarBias = 15000;

// Shape header words.
constexpr uint32_t kShapeDepthBias = 5;
constexpr uint32_t kShapeNearLimit = 14;

constexpr uint8_t kGameFlagsKeepObjects = 0x01;  // "GAMEFLAGS": nothing is removed
constexpr uint8_t kRemovalBank = 0x7E;
constexpr uint8_t kRemovalFlags = 0x24;
constexpr uint64_t kRemovalLimit = 1'000'000;

}  // namespace

void GameSimulation::calculate_view() {
  const auto word = [this](uint32_t address) {
    return static_cast<int16_t>(map_vm.read_native_word(address));
  };
  int16_t a = word(outvx_address);
  if (map_vm.read_native_byte(noxrot_address) != 0) {
    a = 0;
    map_vm.write_native_word(outvx_address, 0);
  }
  int16_t b = subtract16(word(outvx_address + 2), word(player_turnrot_address));
  int16_t c = subtract16(word(outvx_address + 4), word(plrotz_address));

  const uint8_t view_type = map_vm.read_native_byte(viewtype_address);
  if ((view_type & kViewRotationFixed) != 0) {
    // A fixed rotation keeps the camera where it is and only rebuilds the matrices.
    const VectorQ15 rotation = read_vector(map_vm, viewrotxw_address);
    a = rotation[0];
    b = rotation[1];
    c = rotation[2];
  } else {
    if (map_vm.read_native_byte(dozrot_address) == 0) c = 0;
    VectorQ15 base = read_vector(map_vm, pviewposx_address);
    for (uint32_t i = 0; i < 3; ++i) {
      const auto shake = static_cast<int8_t>(map_vm.read_native_byte(viewshakex_address + i));
      base[i] = add16(base[i], shake);
    }
    base[0] = add16(base[0], word(viewfloatx_address));
    base[1] = add16(base[1], word(viewfloatx_address + 2));
    base[2] = add16(base[2], word(pviewposzoff_address));
    // The camera sits OUTDIST behind the pivot, turned by the pitch and then the yaw.
    VectorQ15 offset = transform_q15(rotation_matrix_q15(trig, wrap16(-a), 0, 0),
                                     {0, 0, wrap16(-word(outdist_address))});
    offset = transform_q15(rotation_matrix_q15(trig, 0, wrap16(-b), 0), offset);
    write_words(map_vm, viewposx_address, add(base, offset));
    write_words(map_vm, viewrotxw_address, VectorQ15{a, b, c});
  }

  const VectorQ15 view = read_vector(map_vm, viewposx_address);
  write_words(map_vm, uint32_t{viewblk_address} + kViewObjectPosition, view);
  map_vm.write_native_word(viewpt_address, viewblk_address);

  if ((view_type & kViewLooksAtObject) != 0) {
    const Wdc65816Registers start{.x = viewblk_address,
                                  .y = map_vm.read_native_word(viewtoobj_address),
                                  .sp = 0x01FF,
                                  .p = kAngleRoutineFlags};
    Wdc65816Registers pitch = start;
    map_vm.call_native_routine(xanglexy_l_address, pitch, kAngleRoutineLimit, false);
    a = wrap16(-static_cast<int16_t>(pitch.a));
    map_vm.write_native_word(viewrotxw_address, static_cast<uint16_t>(a));
    map_vm.write_native_word(outvx_address, static_cast<uint16_t>(a));
    Wdc65816Registers yaw = start;
    map_vm.call_native_routine(yanglexy_l_address, yaw, kAngleRoutineLimit, false);
    b = static_cast<int16_t>(yaw.a);
    map_vm.write_native_word(viewrotxw_address + 2, yaw.a);
    map_vm.write_native_word(outvx_address + 2, yaw.a);
    c = word(outvx_address + 4);
    map_vm.write_native_word(viewrotxw_address + 4, static_cast<uint16_t>(c));
  }

  const MatrixQ15 world = rotation_matrix_q15(trig, a, b, c);
  write_words(map_vm, mat11w_address, world);
  write_words(map_vm, wmat11_address, world);

  if (!pool.is_active(player_handle)) return;
  const GameObject& player = pool.at(player_handle);
  const VectorQ15 ahead = add(position(player), heading_offset(trig, player, kAimDistance));
  VectorQ15 aim = transform_q15(world, subtract(ahead, view));
  if (map_vm.read_native_byte(splayerflymode_address) == kSideOnFlyMode) {
    aim[1] = add16(aim[1], kSideOnAimLift);
  }
  const auto screen = [&aim](size_t axis) {
    return static_cast<uint16_t>(
        wrap16(std::clamp(perspective_ratio(aim[axis], aim[2]), -kAimLimit, kAimLimit)));
  };
  map_vm.write_native_word(arsebandx_address, screen(0));
  map_vm.write_native_word(arsebandy_address, screen(1));
}

uint64_t GameSimulation::update_view_flags_and_cull() {
  const VectorQ15 view = read_vector(map_vm, viewposx_address);
  const MatrixQ15 world = read_matrix(map_vm, wmat11_address);
  const bool keep_all = (map_vm.read_native_byte(gameflags_address) & kGameFlagsKeepObjects) != 0;
  const uint16_t keep_byte =
      pool.layout() == ObjectMemoryLayout::Enhanced ? kEnhancedKeepByte : kRetailKeepByte;

  struct DrawEntry {
    uint16_t handle;
    int16_t depth;
  };
  std::vector<DrawEntry> draw_list;
  std::vector<uint16_t> behind_camera;
  for (const uint16_t handle : pool.active_handles()) {
    if ((pool.read_base_byte(handle, kHideByte) & kHidden) != 0) continue;
    const GameObject& object = pool.at(handle);
    const uint8_t depth_flags = pool.read_base_byte(handle, kDepthByte);
    auto cull = static_cast<uint8_t>(pool.read_base_byte(handle, kCullByte) & ~kCullFlagsCleared);
    const VectorQ15 p = transform_q15(world, subtract(position(object), view));

    int16_t depth = p[2];
    if (object.shape != 0) depth = add16(depth, rom->read_i16(object.shape + kShapeDepthBias));
    if ((depth_flags & kDepthFarBias) != 0) depth = add16(depth, kFarBias);
    draw_list.push_back({handle, depth});

    // Objects without a shape are drawn in order but never culled or removed.
    if (object.shape != 0) {
      if (add16(p[2], rom->read_i16(object.shape + kShapeNearLimit)) >= 0) {
        cull |= kCullInView;
        if (p[0] < 0) cull |= kCullLeftHalf;
      } else if (!keep_all && (pool.read_base_byte(handle, keep_byte) & kKeep) == 0 &&
                 (depth_flags & kDepthRemovable) != 0) {
        behind_camera.push_back(handle);
      }
    }
    pool.write_base_byte(handle, kCullByte, cull);
  }

  // Far to near; equal depths keep the pool's order.
  std::stable_sort(draw_list.begin(), draw_list.end(),
                   [](const DrawEntry& x, const DrawEntry& y) { return x.depth > y.depth; });
  tracked_handles.clear();
  for (const DrawEntry& entry : draw_list) tracked_handles.push_back(entry.handle);

  uint64_t instructions = 0;
  for (const uint16_t handle : behind_camera) {
    // An earlier removal may have taken this object with it.
    if (!pool.is_active(handle)) continue;
    instructions += map_vm.call_native_object_routine(removedeadal_l_address, handle, kRemovalBank,
                                                      kRemovalFlags, kRemovalLimit);
  }
  return instructions;
}

}  // namespace zorvane::simulation
