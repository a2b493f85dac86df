/*
 * Keeps a fixed set of points around a moving eye by replacing those that leave a box with random
 * ones in front of the view. tick tests the points in index order and recycle draws three numbers
 * for each one replaced, so the generator's state depends on that order. Saved states carry the
 * generator along with the points, so a reload continues the same sequence.
 */
#include "simulation/objects/dust_system.h"

#include <algorithm>
#include <stdexcept>

#include "state/stream.h"

namespace zorvane::simulation {

namespace {

// Half-widths of the box around the eye that a point may wander in before it is recycled.
constexpr int kSideLimit = 2048;
constexpr int kDepthLimit = 2560;

// Half-open range: with a limit of 2048, -2048 is inside and 2048 is outside.
bool inside(int16_t distance, int limit) {
  return distance >= -limit && distance < limit;
}

}  // namespace

uint16_t DustSystem::next_random() {
  const uint32_t a = random_state_;
  const uint32_t swapped = ((a & 0xFF) << 8) | (a >> 8);
  const uint32_t x = ((random_carry_ ? 1u : 0u) << 15) | (swapped >> 1);
  const uint32_t s1 = x + a;
  // The carry of the first addition feeds the second, but the final increment does not affect the
  // stored carry. From 0x19F8 with carry clear: x = 0x7C0C, s1 = 0x9604, s2 = 0xAFFC, result
  // 0xAFFD.
  const uint32_t s2 = (s1 & 0xFFFF) + a + (s1 >> 16);
  random_carry_ = s2 >= 0x10000;
  random_state_ = static_cast<uint16_t>(s2 + 1);
  return random_state_;
}

void DustSystem::reset() {
  random_state_ = kSeed;
  random_carry_ = false;
  for (DustPoint& point : points_) {
    point.x = static_cast<int16_t>(next_random());
    point.y = static_cast<int16_t>(next_random());
    point.z = static_cast<int16_t>(next_random());
  }
  random_state_ = kSeed;
  random_carry_ = false;
}

void DustSystem::recycle(DustPoint& point, const VectorQ15& eye, const MatrixQ15& rotation) {
  const auto r1 = static_cast<int16_t>(next_random());
  const auto r2 = static_cast<int16_t>(next_random());
  const uint16_t r3 = next_random();
  // The sideways draws are signed, giving -1024 to 1023; r3 stays unsigned so the depth is always
  // positive.
  const VectorQ15 offset = {static_cast<int16_t>(arithmetic_shift_right(r1, 5)),
                            static_cast<int16_t>(arithmetic_shift_right(r2, 5)),
                            static_cast<int16_t>((r3 >> 5) + 512)};
  // Camera frame to world: the transpose undoes the view rotation.
  const VectorQ15 world = transform_q15(transpose_q15(rotation), offset);
  point.x = add16(eye[0], world[0]);
  point.y = add16(eye[1], world[1]);
  point.z = add16(eye[2], world[2]);
}

void DustSystem::tick(const VectorQ15& eye, const MatrixQ15& rotation, bool enabled, size_t count) {
  // While disabled no numbers are drawn, so the sequence resumes where it stopped.
  if (!enabled) return;
  const size_t used = std::min(count, kPointCount);
  for (size_t i = 0; i < used; ++i) {
    DustPoint& point = points_[i];
    // The wrapped difference keeps neighbours close across the coordinate edge: 32767 minus -32768
    // gives -1.
    if (!inside(subtract16(point.x, eye[0]), kSideLimit) ||
        !inside(subtract16(point.y, eye[1]), kSideLimit) ||
        !inside(subtract16(point.z, eye[2]), kDepthLimit)) {
      recycle(point, eye, rotation);
    }
  }
}

std::vector<uint8_t> DustSystem::save_state() const {
  state::Writer writer;
  // load_state must read these fields in the same order.
  writer(kStateVersion, random_state_, random_carry_, points_);
  return writer.take_bytes();
}

void DustSystem::load_state(std::span<const uint8_t> bytes) {
  state::Reader reader(bytes);
  uint32_t version = 0;
  reader(version);
  if (version != kStateVersion) throw std::runtime_error("incompatible dust state");
  // Decoding into a temporary means a short or overlong record throws before the live field
  // changes.
  DustSystem loaded;
  reader(loaded.random_state_, loaded.random_carry_, loaded.points_);
  reader.expect_end();
  *this = loaded;
}

}  // namespace zorvane::simulation
