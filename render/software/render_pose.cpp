#include "render/software/render_pose.h"

#include "assets/rom_image.h"

namespace zorvane::render {

int depth_band(const RenderPose& pose) {
  const double d = pose.lighting ? pose.depth : pose.z;
  if (!(d >= pose.depth_band_thresholds[0])) return 0;  // NaN lands here too
  if (d < pose.depth_band_thresholds[1]) return 1;
  if (d < pose.depth_band_thresholds[2]) return 2;
  return 3;
}

void apply_source_depth_tables(const assets::RomImage& rom, uint32_t table_address,
                               uint16_t thresholds_pointer, uint16_t tables_pointer,
                               uint8_t selector, RenderPose& pose) {
  const uint32_t bank = table_address & 0xFF0000;
  if (bank >= 0x7E0000 || (thresholds_pointer & 0x8000) == 0 || (tables_pointer & 0x8000) == 0) {
    pose.depth_tables_loaded = false;
    return;
  }
  // Selector n picks the n-th four-byte group of the table; 0 follows the cartridge's pointer.
  const uint16_t source = selector == 0
                              ? thresholds_pointer
                              : static_cast<uint16_t>((table_address & 0xFFFF) + 4 * selector - 4);
  // Read everything first: a read past the image throws and must leave the pose as it was.
  std::array<int16_t, 3> thresholds{};
  for (uint32_t i = 0; i < 3; ++i) {
    const uint8_t b = rom.read8(bank | ((source + i) & 0xFFFF));
    thresholds[i] = static_cast<int16_t>(((256 - b) & 0xFF) << 8);
  }
  decltype(pose.depth_tables) tables{};
  for (uint32_t t = 0; t < 4; ++t) {
    for (uint32_t k = 0; k < 32; ++k) {
      tables[t][k] = rom.read8(bank | ((tables_pointer + 32 * t + k) & 0xFFFF));
    }
  }
  pose.depth_band_thresholds = thresholds;
  pose.depth_tables = tables;
  pose.depth_tables_loaded = true;
}

}  // namespace zorvane::render
