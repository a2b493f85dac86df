// What the ending shows while its task runs (the objects from far to near, the iris circle or
// the ending's palette), the retail music pack's fade, and the radio messages every scene change
// clears.
#include <vector>

#include "assets/rom_image.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/view_projection.h"

namespace zorvane::simulation {
namespace {

using namespace view_projection;

// Object record bytes (base record offsets).
constexpr uint16_t kDepthByte = 0x09;  // bit 0: drawn behind everything
constexpr uint16_t kHideByte = 0x20;   // bit 3: not drawn at all
constexpr uint8_t kDepthFarBias = 0x01;
constexpr uint8_t kHidden = 0x08;
constexpr int16_t kFarBias = 15000;
constexpr uint32_t kShapeDepthBias = 5;  // shape header word

// The ending's pending video-transfer code in work RAM; codes 26-32 are its iris scenes.
constexpr uint32_t kTransferCode = 0x7E0000;
constexpr uint8_t kFirstIrisCode = 26;
constexpr uint8_t kLastIrisCode = 32;
constexpr int16_t kIrisCentreX = 128;
constexpr int16_t kIrisCentreY = 112;
constexpr size_t kEndingColours = 128;

constexpr uint32_t kMsuVolume = 0x2006;
constexpr uint32_t kMsuControl = 0x2007;
constexpr uint8_t kMsuFadeStep = 3;

}  // namespace

std::vector<uint16_t> GameSimulation::ending_painter_order() const {
  const VectorQ15 view = read_vector(map_vm, viewposx_address);
  const MatrixQ15 world = read_matrix(map_vm, wmat11_address);
  struct Entry {
    uint16_t handle;
    int16_t depth;
  };
  std::vector<Entry> order;
  for (const uint16_t handle : pool.active_handles()) {
    if ((pool.read_base_byte(handle, kHideByte) & kHidden) != 0) continue;
    const GameObject& object = pool.at(handle);
    int16_t depth = transform_q15(world, subtract(position(object), view))[2];
    if (object.shape != 0) depth = add16(depth, rom->read_i16(object.shape + kShapeDepthBias));
    if ((pool.read_base_byte(handle, kDepthByte) & kDepthFarBias) != 0) {
      depth = add16(depth, kFarBias);
    }
    // Before the first nearer object, comparing as the cartridge did: by the sign of the 16-bit
    // difference, so equal depths keep the pool's order.
    auto place = order.begin();
    while (place != order.end() && subtract16(place->depth, depth) >= 0) ++place;
    order.insert(place, {handle, depth});
  }
  std::vector<uint16_t> handles;
  handles.reserve(order.size());
  for (const Entry& entry : order) handles.push_back(entry.handle);
  return handles;
}

void GameSimulation::update_ending_circle_and_palette() {
  const uint8_t transfer = map_vm.bridge().peek_ram8(kTransferCode).value_or(0);
  if (end_sequence_running && transfer >= kFirstIrisCode && transfer <= kLastIrisCode) {
    const bool wiping = ram_byte(doawipe_address) != 0;
    circle_effect = {.active = ram_word(circleanim_address) != 0 && !wiping,
                     .x = kIrisCentreX,
                     .y = kIrisCentreY,
                     .radius = ram_word(circlerad_address),
                     .red = ram_byte(circlesrcred_address),
                     .green = ram_byte(circlesrcgreen_address),
                     .blue = ram_byte(circlesrcblue_address),
                     .affect_mask = ram_byte(circleaff_address)};
    if (wiping) window_wipe_kind = ram_byte(m_winwbglog_address);
    return;
  }
  circle_effect = {};
  copy_words_to_cgram(pal0palette_address, 0, kEndingColours);
}

void GameSimulation::advance_msu_fade() {
  if (ov_rom || msufadeflag_address == 0 || curmsuvolume_address == 0) return;
  if (ram_byte(msufadeflag_address) == 0) return;
  const uint8_t volume = ram_byte(curmsuvolume_address);
  const auto faded = static_cast<uint8_t>(volume > kMsuFadeStep ? volume - kMsuFadeStep : 0);
  set_ram_byte(curmsuvolume_address, faded);
  set_ram_byte(kMsuVolume, faded);
  if (volume <= kMsuFadeStep) {
    set_ram_byte(kMsuControl, 0);
    set_ram_byte(msufadeflag_address, 0);
  }
}

void GameSimulation::clear_communications() {
  set_ram_word(friends_msg_address, 0);
  for (const uint32_t byte : {msg_count1_address, msg_count2_address, whichfriend_address}) {
    set_ram_byte(byte, 0);
  }
  set_ram_word(m_faceptr_address, 0);
  if (ov_rom) {
    set_ram_word(friends_msg2_address, 0);
    for (const uint32_t byte : {msg_count12_address, msg_count22_address, whichfriend2_address}) {
      set_ram_byte(byte, 0);
    }
  }
  // A blank coprocessor picture: the bitmap is cleared whatever the cartridge asked for.
  const uint32_t clear_flag = ram_symbol("M_CLRBITMAPS");
  const uint16_t saved = ram_word(clear_flag);
  set_ram_word(clear_flag, 1);
  Wdc65816& console = map_vm.bridge();
  console.begin_voxtel_bitmap_frame();
  console.submit_voxtel_bitmap();
  set_ram_word(clear_flag, saved);
}

}  // namespace zorvane::simulation
