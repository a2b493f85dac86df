/*
 * Finds four consecutive OAM entries that together form the crosshair and moves, copies or blanks
 * them as one. Each public operation relies on find_crosshair_oam_group, which scans for the
 * pattern afresh, and leaves the state alone when there is no match. Since suppressing erases the
 * very entries the search needs, an isolated copy has to be taken from the state beforehand.
 */
#include "render/sprites/crosshair.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render {

namespace {

constexpr uint32_t kGroupSize = 4;

// Differences of positions that wrap: x modulo 512, y modulo 256.
int64_t wrapped(int64_t value, int64_t period) {
  // C++ remainders keep the dividend's sign, so the second pass lifts negatives: x 0 minus x 496
  // gives -496, then 16, and a group straddling the wrap still matches.
  return ((value % period) + period) % period;
}

bool forms_group(const Oam& oam, uint32_t first) {
  OamEntry e[kGroupSize];
  for (uint32_t k = 0; k < kGroupSize; ++k) {
    e[k] = read_oam_entry(oam, first + k);
    // Same tile, palette, priority and name table; entry k carries flip pattern k.
    if (e[k].tile_low7() != kCrosshairTile || e[k].flips() != k) return false;
    if ((e[k].attributes & 0x3F) != (e[0].attributes & 0x3F)) return false;
  }
  auto dx = [&](uint32_t a, uint32_t b) {
    return wrapped(int64_t{e[a].x_bits} - e[b].x_bits, 512);
  };
  auto dy = [&](uint32_t a, uint32_t b) { return wrapped(int64_t{e[a].y} - e[b].y, 256); };
  return dx(1, 0) == 16 && dx(2, 0) == 0 && dx(3, 1) == 0 && dy(1, 0) == 0 && dy(2, 0) == 16 &&
         dy(3, 1) == 16;
}

}  // namespace

std::optional<CrosshairGroup> find_crosshair_oam_group(const Oam& oam) {
  for (uint32_t i = 0; i + kGroupSize <= kOamEntries; ++i) {
    if (!forms_group(oam, i)) continue;
    const OamEntry e = read_oam_entry(oam, i);
    // The anchor is midway between the four entry positions; the offsets of 8 in
    // interpolate_crosshair_oam undo this.
    return CrosshairGroup{i, int64_t{e.x_bits} + 8, int64_t{e.y} + 8};
  }
  return std::nullopt;
}

void interpolate_crosshair_oam(std::span<const uint8_t, 544> previous, double t,
                               simulation::TaviPpuState& state) {
  Oam before;
  std::copy(previous.begin(), previous.end(), before.begin());
  const auto from = find_crosshair_oam_group(before);
  const auto to = find_crosshair_oam_group(state.oam);
  if (!from || !to) return;
  // Into (-256, 256] and (-128, 128]: the shorter way round.
  int64_t dx = wrapped(to->anchor_x - from->anchor_x, 512);
  // From anchor x 508 to 12 the wrapped difference is 16 and stays; the way back gives 496, which
  // becomes -16.
  if (dx > 256) dx -= 512;
  int64_t dy = wrapped(to->anchor_y - from->anchor_y, 256);
  if (dy > 128) dy -= 256;
  t = t > 0 ? std::min(t, 1.0) : 0.0;  // NaN counts as 0
  const auto ax = static_cast<int64_t>(std::round(double(from->anchor_x) + double(dx) * t));
  const auto ay = static_cast<int64_t>(std::round(double(from->anchor_y) + double(dy) * t));
  const int64_t corners[kGroupSize][2] = {{-8, -8}, {8, -8}, {-8, 8}, {8, 8}};
  for (uint32_t k = 0; k < kGroupSize; ++k) {
    write_oam_position(state.oam, to->first + k, ax + corners[k][0], ay + corners[k][1]);
  }
}

std::optional<Oam> isolated_crosshair_oam(const simulation::TaviPpuState& state, int32_t dx) {
  const auto group = find_crosshair_oam_group(state.oam);
  if (!group) return std::nullopt;
  Oam isolated{};
  for (uint32_t i = group->first; i < group->first + kGroupSize; ++i) {
    std::copy_n(state.oam.begin() + i * 4, 4, isolated.begin() + i * 4);
    // One high-table byte holds two bits for each of four entries, so the mask keeps neighbours
    // outside the group out of the copy.
    const uint32_t mask = 3U << oam_high_shift(i);
    oam_high_byte(isolated, i) |= static_cast<uint8_t>(state.oam[kOamHighTable + i / 4] & mask);
    const OamEntry e = read_oam_entry(isolated, i);
    write_oam_position(isolated, i, int64_t{e.x_bits} + dx, e.y);
  }
  return isolated;
}

void suppress_crosshair_oam(simulation::TaviPpuState& state) {
  const auto group = find_crosshair_oam_group(state.oam);
  if (!group) return;
  for (uint32_t i = group->first; i < group->first + kGroupSize; ++i) {
    std::fill_n(state.oam.begin() + i * 4, 4, 0);
    // Entries beside the group can share its high byte and must keep their own bits.
    oam_high_byte(state.oam, i) &= static_cast<uint8_t>(~(3U << oam_high_shift(i)));
  }
}

}  // namespace zorvane::render
