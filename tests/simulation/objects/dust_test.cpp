/*
 * Checks the dust field: a fixed set of points that are moved to a new place near the eye once
 * they leave a box around it. A pseudo-random generator supplies the new places, so its state and
 * carry belong to the saved state and the same seed gives the same field. Tests plant points by
 * editing a save record and loading it, then run a tick and compare points or generator state.
 * Distances and sums wrap at 16 bits, which several cases rely on.
 */
#include "simulation/objects/dust_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/simulation/failure.h"

namespace zorvane::simulation {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int16_t kOne = 0x7FFF;  // just under 1.0 in Q15
constexpr MatrixQ15 kIdentity = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
constexpr VectorQ15 kOrigin = {0, 0, 0};

// A field whose points all sit on the eye, so nothing moves unless a test puts it outside.
DustSystem still_field(const VectorQ15& eye = kOrigin) {
  DustSystem dust;
  Bytes bytes = dust.save_state();
  for (size_t i = 0; i < DustSystem::kPointCount; ++i) {
    for (size_t axis = 0; axis < 3; ++axis) {
      // Points start at byte 7 and take three little-endian words each, so point 1 starts at byte
      // 13 and its z is at byte 17.
      test::put_le(bytes, 7 + 6 * i + 2 * axis, static_cast<uint16_t>(eye[axis]), 2);
    }
  }
  dust.load_state(bytes);
  return dust;
}

// Point 0 at `point`, every other point on the eye.
DustSystem with_point(DustPoint point, const VectorQ15& eye) {
  DustSystem dust = still_field(eye);
  Bytes bytes = dust.save_state();
  test::put_le(bytes, 7, static_cast<uint16_t>(point.x), 2);
  test::put_le(bytes, 9, static_cast<uint16_t>(point.y), 2);
  test::put_le(bytes, 11, static_cast<uint16_t>(point.z), 2);
  dust.load_state(bytes);
  return dust;
}

TEST(Dust, GeneratorSequence) {
  DustSystem dust;
  const struct {
    uint16_t value;
    bool carry;
  } expected[] = {{45053, false}, {57043, false}, {10135, true}};
  for (const auto& e : expected) {
    EXPECT_EQ(dust.next_random(), e.value);
    EXPECT_EQ(dust.random_state(), e.value);
    EXPECT_EQ(dust.random_carry(), e.carry);
  }
}

TEST(Dust, ResetFillsTheSameFieldFromAnyState) {
  DustSystem dust;
  dust.reset();
  // The first point takes the first three draws, read as signed: 45053 - 65536 = -20483, 57043 -
  // 65536 = -8493, and 10135.
  EXPECT_EQ(dust.points()[0], (DustPoint{-20483, -8493, 10135}));
  // Filling the field uses draws, yet the generator ends at the seed again, so later recycling
  // does not depend on how many draws the fill took.
  EXPECT_EQ(dust.random_state(), DustSystem::kSeed);
  EXPECT_FALSE(dust.random_carry());
  const Bytes first = dust.save_state();
  for (int i = 0; i < 5; ++i) dust.next_random();
  dust.tick({1000, 1000, 1000}, kIdentity, true, 511);
  dust.reset();
  EXPECT_EQ(dust.save_state(), first);
}

// Comparing the whole record covers the generator as well as the points: a skipped tick must not
// use up a draw.
TEST(Dust, DisabledOrEmptyTickDrawsNothing) {
  const struct {
    bool enabled;
    size_t count;
  } cases[] = {{false, 511}, {true, 0}, {false, 0}};
  for (const auto& c : cases) {
    DustSystem dust;
    dust.reset();
    const Bytes before = dust.save_state();
    dust.tick({30000, -30000, 30000}, kIdentity, c.enabled, c.count);
    EXPECT_EQ(dust.save_state(), before) << c.enabled << " " << c.count;
  }
}

TEST(Dust, CountLimitsThePointsTreated) {
  // 20000 is far outside the box on each axis, so every point that is treated gets moved, and its
  // new place near the eye cannot be the origin.
  const VectorQ15 eye = {20000, 20000, 20000};
  DustSystem dust = still_field();  // every point far from the eye
  dust.tick(eye, kIdentity, true, 120);
  for (size_t i = 0; i < DustSystem::kPointCount; ++i) {
    const bool moved = dust.points()[i] != DustPoint{};
    EXPECT_EQ(moved, i < 120) << i;
  }
  DustSystem all = still_field();
  // A count above the number of points is cut to the field size.
  all.tick(eye, kIdentity, true, 100000);
  for (const DustPoint& point : all.points()) EXPECT_NE(point, DustPoint{});
}

// The box is half open: x and y differences from -2048 to 2047 are inside, and z differences from
// -2560 to 2559. The eye sits near the 16-bit edge so that wrapping counts: 32000 - (-32000) =
// 64000 wraps to -1536, which is inside.
TEST(Dust, BoxAroundTheEye) {
  const VectorQ15 eye = {-32000, 100, 5000};
  const struct {
    DustPoint point;
    bool recycled;
  } cases[] = {
      {{-32000 + 2047, 100, 5000}, false},
      {{-32000 + 2048, 100, 5000}, true},
      {{add16(-32000, -2048), 100, 5000}, false},
      {{add16(-32000, -2049), 100, 5000}, true},  // wraps past the 16-bit edge
      {{-32000, 100 + 2047, 5000}, false},
      {{-32000, 100 - 2049, 5000}, true},
      {{-32000, 100, 5000 + 2559}, false},
      {{-32000, 100, 5000 + 2560}, true},
      {{-32000, 100, 5000 - 2560}, false},
      {{-32000, 100, 5000 - 2561}, true},
      {{32000, 100, 5000}, false},  // 1536 away once the distance wraps
  };
  for (const auto& c : cases) {
    DustSystem dust = with_point(c.point, eye);
    const uint16_t state = dust.random_state();
    dust.tick(eye, kIdentity, true, 511);
    EXPECT_EQ(dust.points()[0] != c.point, c.recycled)
        << c.point.x << "," << c.point.y << "," << c.point.z;
    // Draws are taken only for a recycled point, so the generator state reveals a recycle even if
    // the new place happened to equal the old one.
    EXPECT_EQ(dust.random_state() != state, c.recycled);
  }
}

TEST(Dust, RecyclePlacesThePointAheadOfTheEye) {
  // From the seed the draws are -20483, -8493 (signed) and 10135: offset (-641, -266, 828),
  // scaled by just under one.
  const struct {
    MatrixQ15 rotation;
    VectorQ15 eye;
    DustPoint expected;
  } cases[] = {
      {kIdentity, {100, 200, 300}, {100 - 641, 200 - 266, 300 + 827}},
      // The view's rows name the world axes of the camera's axes: camera z is world x here.
      {{0, kOne, 0, 0, 0, kOne, kOne, 0, 0}, {0, 0, 0}, {-266, 827, -641}},
      {kIdentity, {32700, 0, 32700}, {add16(32700, -641), -266, add16(32700, 827)}},
  };
  for (const auto& c : cases) {
    // A new system for each row starts from the seed, so all rows share the same three draws.
    DustSystem dust;
    DustPoint point;
    // Multiplying by 32767 and rounding down turns 828 into 827 but leaves -641 and -266 as they
    // are. In the second case each matrix row is multiplied with the offset: row 0 picks -266, row
    // 1 picks 827 and row 2 picks -641.
    dust.recycle(point, c.eye, c.rotation);
    EXPECT_EQ(point, c.expected) << point.x << "," << point.y << "," << point.z;
  }
}

TEST(Dust, SaveLoadSave) {
  DustSystem dust;
  dust.reset();
  dust.tick({3000, -3000, 12000}, kIdentity, true, 511);
  dust.next_random();
  const Bytes saved = dust.save_state();
  // Four bytes of version, two of generator state, one of carry, then 511 points of six bytes: 7 +
  // 3066 = 3073.
  ASSERT_EQ(saved.size(), 3073u);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(saved[4] | (saved[5] << 8), dust.random_state());
  EXPECT_EQ(saved[6], dust.random_carry() ? 1 : 0);
  EXPECT_EQ(saved[7] | (saved[8] << 8), static_cast<uint16_t>(dust.points()[0].x));
  DustSystem loaded;
  loaded.load_state(saved);
  EXPECT_EQ(loaded.save_state(), saved);
  // Both carry on alike.
  dust.tick({-20000, 0, 0}, kIdentity, true, 511);
  loaded.tick({-20000, 0, 0}, kIdentity, true, 511);
  EXPECT_EQ(loaded.save_state(), dust.save_state());
}

TEST(Dust, DamagedRecordsAreRejectedAndChangeNothing) {
  const test::RecordDamage cases[] = {
      {"version 2", [](Bytes& b) { b[0] = 2; }, "incompatible dust state"},
      {"version 0", [](Bytes& b) { b[0] = 0; }, "incompatible dust state"},
      {"3072 bytes", [](Bytes& b) { b.pop_back(); }, "truncated save state"},
      {"3074 bytes", [](Bytes& b) { b.push_back(0); }, "save state has trailing fields"},
      {"carry byte 2", [](Bytes& b) { b[6] = 2; }, "invalid save-state boolean"},
      {"empty", [](Bytes& b) { b.clear(); }, "truncated save state"},
  };
  DustSystem source;
  source.reset();
  DustSystem dust;
  dust.reset();
  // The target has moved on from the reset state that the source record holds, so a load that
  // stopped halfway would leave visible changes.
  dust.tick({5000, 5000, 5000}, kIdentity, true, 511);
  test::expect_rejected(dust, source.save_state(), cases);
}

}  // namespace
}  // namespace zorvane::simulation
