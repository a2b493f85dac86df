/*
 * Checks how the sine and cosine tables are found in a cartridge image, read, interpolated and
 * combined into rotation matrices. A kit builds a synthetic ROM with its symbol list, and
 * TrigTables loads from both before any lookup is made. Angles are 16 bits wide: the high byte
 * picks one of 256 steps and the low byte blends towards the next step. The matrix tests rebuild
 * the expected elements from the loaded tables with the fixed-point helpers, so they check the
 * formula and its rounding, not the table contents.
 */
#include "simulation/math/trig_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "simulation/math/fixed_point.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::simulation {
namespace {

constexpr uint32_t kSine8 = 0x018000;
constexpr uint32_t kCosine8 = 0x018100;
constexpr uint32_t kSine16 = 0x028000;

// One step is 1/256 of a turn, so entry 64 is the peak of 32767 and entry 128 is 0.
int16_t sine16_entry(int i) {
  return static_cast<int16_t>(std::lround(32767 * std::sin(i * 2 * 3.14159265358979323846 / 256)));
}

// Sine-shaped tables, with RAM and low-bank decoys listed first for each symbol.
testing::CartridgeKit trig_kit() {
  testing::CartridgeKit kit;
  for (uint32_t i = 0; i < 256; ++i) {
    // The byte tables are ramps in opposite directions, so a value shows which table and which
    // index was read: sine entry 1 is 1, cosine entry 1 is 254, read as -2.
    kit.byte(kSine8 + i, static_cast<uint8_t>(i));
    kit.byte(kCosine8 + i, static_cast<uint8_t>(255 - i));
    kit.word(kSine16 + 2 * i, static_cast<uint16_t>(sine16_entry(static_cast<int>(i))));
  }
  // The lookup has to skip each first address and go on to the second. Neither half of an address
  // is enough to judge by: 0x7F8000 has an offset of 0x8000 but lies in a RAM bank, and 0x001234
  // lies in bank 0 but below 0x8000.
  kit.symbol("SINTAB", 0x7E1000).symbol("SINTAB", kSine8);
  kit.symbol("COSTAB", 0x001234).symbol("COSTAB", kCosine8);
  kit.symbol("SINTAB16", 0x7F8000).symbol("SINTAB16", kSine16);
  return kit;
}

TrigTables loaded(const testing::CartridgeKit& kit) {
  TrigTables tables;
  tables.load(kit.rom(), kit.symbols());
  return tables;
}

TEST(TrigTables, EightBitTablesAreSignedBytesFromTheRom) {
  const TrigTables tables = loaded(trig_kit());
  EXPECT_EQ(tables.sin8(0), 0);
  EXPECT_EQ(tables.sin8(127), 127);
  EXPECT_EQ(tables.sin8(128), -128);
  EXPECT_EQ(tables.sin8(255), -1);
  EXPECT_EQ(tables.cos8(0), -1);
  EXPECT_EQ(tables.cos8(255), 0);
}

// Cosine is the sine table read 64 steps further on, modulo 256: angle 0xFF80 is step 255, so its
// cosine blends entries 63 and 64. For 0x4040 the sine falls from 32767 to 32757, and 0x40 x -10
// >> 8 = -2.5 rounds down to -3, giving 32764.
TEST(TrigTables, InterpolatedSineAndCosine) {
  const TrigTables tables = loaded(trig_kit());
  const struct {
    uint16_t angle;
    int expected_sine, expected_cosine;
  } cases[] = {
      {0x0000, sine16_entry(0), sine16_entry(64)},
      {0x4000, sine16_entry(64), sine16_entry(128)},
      {0x0100, sine16_entry(1), sine16_entry(65)},
      // Halfway across the wrap from step 255 to step 0: the difference is positive.
      {0xFF80, sine16_entry(255) + ((0x80 * (sine16_entry(0) - sine16_entry(255))) >> 8),
       sine16_entry(63) + ((0x80 * (sine16_entry(64) - sine16_entry(63))) >> 8)},
      // A quarter of the way down from step 64: the shift rounds the negative step down.
      {0x4040, sine16_entry(64) + ((0x40 * (sine16_entry(65) - sine16_entry(64))) >> 8),
       sine16_entry(128) + ((0x40 * (sine16_entry(129) - sine16_entry(128))) >> 8)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tables.sin_q15(c.angle), c.expected_sine) << std::hex << c.angle;
    EXPECT_EQ(tables.cos_q15(c.angle), c.expected_cosine) << std::hex << c.angle;
  }
  EXPECT_EQ(tables.sin_q15(0x4000), sine16_entry(64));
  EXPECT_EQ(tables.cos_q15(0), sine16_entry(64));
}

TEST(TrigTables, InterpolationWrapsTo16Bits) {
  testing::CartridgeKit kit = trig_kit();
  // Neighbouring entries at opposite extremes differ by 65535. Held as a signed 16-bit number that
  // difference would be -1 and the blend would come out differently.
  kit.word(kSine16 + 2 * 10, 0x8000).word(kSine16 + 2 * 11, 0x7FFF);
  const TrigTables tables = loaded(kit);
  // -32768 + (255 x 65535 >> 8) = 32511, as the cartridge's 16-bit sum gives it.
  EXPECT_EQ(tables.sin_q15(0x0AFF), wrap16(-32768 + ((255 * 65535) >> 8)));
}

TEST(TrigTables, MissingSymbolNamesTheFirstAbsentTable) {
  // Each row leaves the other two symbols resolvable, so the message can only be right if it names
  // the table that is really absent.
  const struct { const char* absent; } cases[] = {{"SINTAB"}, {"COSTAB"}, {"SINTAB16"}};
  for (const auto& c : cases) {
    testing::CartridgeKit kit;
    for (const std::string name : {"SINTAB", "COSTAB", "SINTAB16"}) {
      // The absent one is given only a work-RAM address, which is not ROM space.
      kit.symbol(name, name == c.absent ? 0x7E8000 : 0x018000);
    }
    TrigTables tables;
    // The text of the error is compared, which EXPECT_THROW cannot do; it checks the type alone.
    try {
      tables.load(kit.rom(), kit.symbols());
      ADD_FAILURE() << "no error for " << c.absent;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), std::string("missing ROM symbol: ") + c.absent);
    }
  }
}

// SINTAB and COSTAB resolve here, so a load that stored tables as it found them could replace the
// byte tables before it failed on SINTAB16.
TEST(TrigTables, FailedLoadKeepsTheTables) {
  TrigTables tables = loaded(trig_kit());
  testing::CartridgeKit empty;
  empty.symbol("SINTAB", 0x018000).symbol("COSTAB", 0x018000);  // no SINTAB16
  EXPECT_THROW(tables.load(empty.rom(), empty.symbols()), std::runtime_error);
  EXPECT_EQ(tables.sin8(127), 127);
  EXPECT_EQ(tables.sin_q15(0x4000), sine16_entry(64));
}

// Even with no rotation the diagonal is not 32767: c x c = 32767 x 32767 >> 15 = 32766.
TEST(TrigTables, RotationMatrixOfZeroAngles) {
  const TrigTables tables = loaded(trig_kit());
  const int16_t s = sine16_entry(0), c = sine16_entry(64);
  const MatrixQ15 m = rotation_matrix_q15(tables, 0, 0, 0);
  EXPECT_EQ(m[5], -s);
  EXPECT_EQ(m[8], multiply_q15(c, c));
  EXPECT_EQ(m[0], add16(multiply_q15(c, c), multiply_q15(multiply_q15(s, s), s)));
  EXPECT_EQ(m[4], multiply_q15(c, c));
}

TEST(TrigTables, RotationMatrixFollowsTheCartridgeFormula) {
  const TrigTables tables = loaded(trig_kit());
  // Every product is shifted down on its own, so the nesting below matters: q(q(sz, sy), sx) and
  // q(sz, q(sy, sx)) can differ in the last bit.
  const auto q = multiply_q15;
  const struct {
    int16_t x, y, z;
  } cases[] = {{0x1234, -0x2000, 0x4000}, {-1, 0x7FFF, -0x8000}, {0x0080, 0x0040, 0x0020}};
  for (const auto& c : cases) {
    // Angles are stored signed but looked up unsigned, so -0x2000 becomes 0xE000, the same
    // direction.
    const int16_t sx = tables.sin_q15(static_cast<uint16_t>(c.x));
    const int16_t cx = tables.cos_q15(static_cast<uint16_t>(c.x));
    const int16_t sy = tables.sin_q15(static_cast<uint16_t>(c.y));
    const int16_t cy = tables.cos_q15(static_cast<uint16_t>(c.y));
    const int16_t sz = tables.sin_q15(static_cast<uint16_t>(c.z));
    const int16_t cz = tables.cos_q15(static_cast<uint16_t>(c.z));
    const MatrixQ15 expected = {add16(q(cz, cy), q(q(sz, sy), sx)),
                                subtract16(q(q(cz, sy), sx), q(sz, cy)),
                                q(sy, cx),
                                q(sz, cx),
                                q(cz, cx),
                                wrap16(-sx),
                                subtract16(q(q(sz, cy), sx), q(cz, sy)),
                                add16(q(q(cz, cy), sx), q(sz, sy)),
                                q(cy, cx)};
    EXPECT_EQ(rotation_matrix_q15(tables, c.x, c.y, c.z), expected)
        << c.x << " " << c.y << " " << c.z;
  }
}

TEST(TrigTables, QuarterTurnAboutXRotatesYIntoZ) {
  const TrigTables tables = loaded(trig_kit());
  // x = 0x4000: sx = 32767, cx = 0; the matrix maps the row vector (0, 1, 0) near (0, 0, 1).
  const MatrixQ15 m = rotation_matrix_q15(tables, 0x4000, 0, 0);
  const VectorQ15 v = transform_q15(m, {0, 32767, 0});
  EXPECT_NEAR(v[0], 0, 2);
  EXPECT_NEAR(v[1], 0, 2);
  // Only the size of z is checked here; its sign comes from element 5, which the formula test
  // fixes as -sx.
  EXPECT_NEAR(std::abs(v[2]), 32766, 2);
}

}  // namespace
}  // namespace zorvane::simulation
