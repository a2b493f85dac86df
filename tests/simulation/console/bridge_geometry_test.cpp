/*
 * Tests the bridge's planet geometry routines by writing inputs into cartridge RAM, running a
 * routine and reading its results back. geometry_kit binds the symbols to addresses and lays
 * tables and textures into ROM; shared_kit keeps one built copy, from which tests make fresh rigs.
 * Drawing tests decode the bit-planed bitmap into a Picture and compare it with one computed here,
 * either by a plain loop over the pixels or by reference_sphere. Failure tests compare the
 * exception's text, which names the first texel read outside the image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/simulation/console/bridge_rig.h"
#include "tests/simulation/console/coprocessor_rig.h"

namespace zorvane::simulation::bridge_test {
namespace {

// The addresses from here to kGeometryBitmap are cartridge RAM and reach the routines through the
// names bound in geometry_kit. Arrays need their room: the nine matrix words end at $700041, below
// kBigX, and the 360 dust words at $7003CF.
constexpr uint32_t kX1 = 0x700010;
constexpr uint32_t kY1 = 0x700012;
constexpr uint32_t kZ1 = 0x700014;
constexpr uint32_t kCount = 0x700016;
constexpr uint32_t kRand = 0x700018;
constexpr uint32_t kRotX = 0x700020;
constexpr uint32_t kRotY = 0x700022;
constexpr uint32_t kRotZ = 0x700024;
constexpr uint32_t kMatrix = 0x700030;
constexpr uint32_t kBigX = 0x700050;
constexpr uint32_t kBigY = 0x700052;
constexpr uint32_t kBigZ = 0x700054;
constexpr uint32_t kSprite = 0x700060;
constexpr uint32_t kPalette = 0x700062;
constexpr uint32_t kCentreX = 0x700064;
constexpr uint32_t kCentreY = 0x700066;
constexpr uint32_t kRadius = 0x700068;
constexpr uint32_t kSpriteSize = 0x70006A;
constexpr uint32_t kSpriteScale = 0x70006C;
constexpr uint32_t kLightX = 0x700070;
constexpr uint32_t kLightY = 0x700072;
constexpr uint32_t kLightZ = 0x700074;
constexpr uint32_t kScale = 0x700076;
constexpr uint32_t kDust = 0x700100;
constexpr uint32_t kGeometryBitmap = 0x702000;
constexpr uint32_t kArcTangents = 0x008000;
constexpr uint32_t kSines = 0x008400;
constexpr uint32_t kTextureTable = 0x008800;

// Textures: 32 rows of 256 bytes.
constexpr uint32_t kTextureBytes = 32 * 256;
constexpr uint32_t kPlainTexture = 0x018000;    // every byte $30
constexpr uint32_t kPatternTexture = 0x01A000;  // row i, column j: (i & 15) << 4 | (j & 15)
constexpr uint32_t kNoiseTexture = 0x01C000;    // seeded noise
// Rows 0-15 lie below $8000 of bank 4 (reading as zeroes), rows 16 onward beyond the image.
constexpr uint32_t kStraddleTexture = 0x047000;
// The straddling texture reaches this address at row 16: $47000 + 16 * 256 = $48000.
constexpr uint32_t kBeyondImage = 0x048000;

// The low nibble gives the column and the high nibble the row, so a picture shows which one was
// read. Both are 0 at multiples of 16, which gives sprites transparent texels as well.
uint8_t pattern_texel(uint32_t row, uint32_t column) {
  return static_cast<uint8_t>(((row & 15) << 4) | (column & 15));
}

testing::CartridgeKit geometry_kit() {
  testing::CartridgeKit kit;
  const std::pair<const char*, uint32_t> names[] = {
      {"M_X1", kX1},
      {"M_Y1", kY1},
      {"M_Z1", kZ1},
      {"M_CNT", kCount},
      {"M_RAND", kRand},
      {"M_DUSTPNTS", kDust},
      {"M_ROTX", kRotX},
      {"M_ROTY", kRotY},
      {"M_ROTZ", kRotZ},
      {"M_WMAT11", kMatrix},
      {"M_BIGX", kBigX},
      {"M_BIGY", kBigY},
      {"M_BIGZ", kBigZ},
      {"MSPRITE", kSprite},
      {"MSPR_PAL", kPalette},
      {"M_XC", kCentreX},
      {"M_YC", kCentreY},
      {"M_RADIUS", kRadius},
      {"M_SPRSIZE", kSpriteSize},
      {"M_SPRXSCALE", kSpriteScale},
      {"M_LXPOS", kLightX},
      {"M_LYPOS", kLightY},
      {"M_LZPOS", kLightZ},
      {"M_SCALE", kScale},
      {"BITMAP1", kGeometryBitmap},
      {"ARCTANTAB", kArcTangents},
      {"SINTAB16", kSines},
      {"TEXTUREADDRTAB", kTextureTable},
  };
  for (const auto& [name, address] : names) kit.symbol(name, address);
  // Arctangent entry k is $0100 + k, easy to recognise.
  for (uint16_t k = 0; k < 256; ++k) kit.word(kArcTangents + 2 * k, 0x0100 + k);
  // One turn in 256 steps: entry 64 is 32767, and entry 192 is -32767, stored as $8001 by the
  // 16-bit cast.
  for (uint32_t k = 0; k < 256; ++k) {
    const double sine = std::sin(2 * std::numbers::pi * k / 256);
    kit.word(kSines + 2 * k, static_cast<uint16_t>(std::lround(32767 * sine)));
  }
  const auto texture_entry = [&kit](uint32_t entry, uint32_t address) {
    kit.bytes(kTextureTable + 3 * entry,
              {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
               static_cast<uint8_t>(address >> 16)});
  };
  texture_entry(0, kPlainTexture);
  texture_entry(1, kPatternTexture);
  texture_entry(2, kNoiseTexture);
  texture_entry(3, kStraddleTexture);
  texture_entry(4, kBeyondImage);
  // Entries 5, 53 and 54 serve the sprite numbers that draw a sphere, after the number is cut to
  // seven bits: $85 gives 5, $35 is 53 and $136 gives $36, or 54.
  texture_entry(5, kPlainTexture);
  texture_entry(53, kPlainTexture);
  texture_entry(54, kPlainTexture);
  // mt19937 yields a fixed sequence for a fixed seed, so the noise is the same in every run.
  std::mt19937 noise(1234);
  for (uint32_t offset = 0; offset < kTextureBytes; ++offset) {
    kit.byte(kPlainTexture + offset, 0x30);
    kit.byte(kPatternTexture + offset, pattern_texel(offset >> 8, offset & 0xFF));
    kit.byte(kNoiseTexture + offset, static_cast<uint8_t>(noise()));
  }
  return kit;
}

const testing::CartridgeKit& shared_kit() {
  // Built on first use and then shared read-only. A test that needs other contents must build its
  // own kit with geometry_kit.
  static const testing::CartridgeKit kit = geometry_kit();
  return kit;
}

// The colour of pixel (x, y) of the 8bpp planet picture: 8 by 8 tiles of 64 bytes, 16 tiles per
// column of tiles, bit planes at row base + 0, 1, 16, 17, 32, 33, 48, 49.
uint8_t geometry_pixel(const CoprocessorRig& rig, int32_t x, int32_t y) {
  constexpr std::array<uint32_t, 8> kPlanes = {0, 1, 16, 17, 32, 33, 48, 49};
  // Tiles run down a column first, so a step of one tile in x skips 16. Pixel (20, 20) is in tile
  // 2 * 16 + 2 = 34, row 4, at byte 34 * 64 + 8. Nothing is bounds-checked: x and y must lie in 0
  // to 127.
  const uint32_t base = kGeometryBitmap + ((x >> 3) * 16 + (y >> 3)) * 64 + (y & 7) * 2;
  uint8_t colour = 0;
  for (uint32_t plane = 0; plane < 8; ++plane) {
    if ((rig.byte(base + kPlanes[plane]) & (0x80 >> (x & 7))) != 0) colour |= 1 << plane;
  }
  return colour;
}

using Picture = std::array<std::array<uint8_t, 128>, 128>;  // [y][x]

Picture picture(const CoprocessorRig& rig) {
  Picture out{};
  for (int32_t y = 0; y < 128; ++y) {
    for (int32_t x = 0; x < 128; ++x) out[y][x] = geometry_pixel(rig, x, y);
  }
  return out;
}

// The first pixel where two pictures differ, for a readable failure.
std::string first_difference(const Picture& actual, const Picture& expected) {
  for (int32_t y = 0; y < 128; ++y) {
    for (int32_t x = 0; x < 128; ++x) {
      if (actual[y][x] != expected[y][x]) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
               "): " + std::to_string(actual[y][x]) + " instead of " +
               std::to_string(expected[y][x]);
      }
    }
  }
  return "";
}

std::string thrown_message(const std::function<void()>& action) {
  try {
    // Only out_of_range becomes text; another exception leaves the helper and fails the test.
    action();
  } catch (const std::out_of_range& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

// ---- Arctangent, dust, matrix, rotation ----

TEST(BridgeGeometry, ArctangentOfEveryOctant) {
  struct Case {
    int16_t x, y;
    uint16_t angle;
  };
  // Angles start at the positive y axis, 65536 to a turn, and the smaller magnitude is divided by
  // the larger. For (50, 100), q = 50 * 16384 / 100 = 8192, and 8192 / 64 picks entry 128, $0180.
  // A negative y takes that from $8000, giving $7E80, and a negative x negates it, giving $FE80.
  // Equal magnitudes yield $2000, which is not a table value.
  const Case cases[] = {
      {100, 0, 0x4000},    {-100, 0, 0xC000},  {0, 0, 0x4000},
      {50, 50, 0x2000},    {-50, -50, 0xA000}, {100, 50, 0x3E80},  // 0x4000 - entry 128
      {50, 100, 0x0180},   {-50, 100, 0xFE80}, {50, -100, 0x7E80},
      {-32768, 1, 0xC100},  // |$8000| is 32,768: q = 0, 0x4000 - entry 0, negated
      {1, 3, 0x0155},       // q = 5461: entry 85
  };
  for (const Case& c : cases) {
    CoprocessorRig rig(shared_kit());
    rig.set_word(kX1, static_cast<uint16_t>(c.x));
    rig.set_word(kY1, static_cast<uint16_t>(c.y));
    rig.impl->calculate_arctangent16();
    EXPECT_EQ(rig.word(kCount), c.angle) << "x " << c.x << " y " << c.y;
  }
}

TEST(BridgeGeometry, DustCloudFromTheFixedSeed) {
  CoprocessorRig rig(shared_kit());
  // This marker sits just past the 360th word and catches a loop that runs one word too far.
  rig.set_word(kDust + 720, 0x5555);
  rig.set_word(kRand, 0x1234);
  rig.impl->initialize_dust();
  const uint16_t first[] = {0xAFFD, 0xDED3, 0x2797, 0x1AC2, 0x1692, 0xF630};
  for (uint32_t i = 0; i < std::size(first); ++i) {
    EXPECT_EQ(rig.word(kDust + 2 * i), first[i]) << "word " << i;
  }
  EXPECT_EQ(rig.word(kRand), 0x19F8);
  EXPECT_NE(rig.word(kDust + 718), 0) << "360 words";
  EXPECT_EQ(rig.word(kDust + 720), 0x5555) << "and no more";
}

TEST(BridgeGeometry, WorldMatrixFromTheSineTable) {
  // The high byte of an angle indexes the sine table, so $4000 is entry 64. Products drop 15 bits:
  // 32767 * 32767 >> 15 is 32766, which is why the unrotated diagonal is not 32767. In the half
  // step, 0 and 804 average to 402, and 402 * 32767 >> 15 is 401. $FE6F is -401, so the sign is
  // applied after rounding.
  struct Case {
    const char* name;
    uint16_t x, y, z;
    std::array<uint16_t, 9> matrix;
  };
  // T[0] = 0, T[1] = 804, T[64] = 32767, T[65] = 32757.
  const Case cases[] = {
      {"still", 0, 0, 0, {32766, 0, 0, 0, 32766, 0, 0, 0, 32766}},
      {"quarter turn about x", 0x4000, 0, 0, {32766, 0, 0, 0, 0, 0x8001, 0, 32765, 0}},
      // Half a step about z: sin 402 and cos 32762 by interpolation.
      {"half step about z", 0, 0, 0x0080, {32761, 0xFE6F, 0, 401, 32761, 0, 0, 0, 32766}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoprocessorRig rig(shared_kit());
    rig.set_word(kRotX, c.x);
    rig.set_word(kRotY, c.y);
    rig.set_word(kRotZ, c.z);
    rig.impl->calculate_world_matrix();
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(rig.word(kMatrix + 2 * i), c.matrix[i]) << i;
  }
}

TEST(BridgeGeometry, PointRotationRoundsEachTermDown) {
  struct Case {
    const char* name;
    std::array<uint16_t, 9> matrix;
    std::array<int16_t, 3> point, rotated;
  };
  // Dropping 15 bits rounds toward minus infinity: 100 * 32767 gives 99 but -100 * 32767 gives
  // -100. In the second case the outputs are 60 * -16384 >> 15 = -30 and 100 * 16384 >> 15 = 50.
  const Case cases[] = {
      {"identity", {0x7FFF, 0, 0, 0, 0x7FFF, 0, 0, 0, 0x7FFF}, {100, -100, 0}, {99, -100, 0}},
      // The point multiplies the matrix from the left: m1 feeds the second output.
      {"transposed", {0, 0x4000, 0, 0xC000, 0, 0, 0, 0, 0x7FFF}, {100, 60, -7}, {-30, 50, -7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoprocessorRig rig(shared_kit());
    for (uint32_t i = 0; i < 9; ++i) rig.set_word(kMatrix + 2 * i, c.matrix[i]);
    rig.set_word(kX1, static_cast<uint16_t>(c.point[0]));
    rig.set_word(kY1, static_cast<uint16_t>(c.point[1]));
    rig.set_word(kZ1, static_cast<uint16_t>(c.point[2]));
    rig.impl->rotate_world_point();
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(static_cast<int16_t>(rig.word(kBigX + 2 * i)), c.rotated[i]) << i;
    }
  }
}

// ---- The planet picture ----

TEST(BridgeGeometry, PlotSetsAndClearsEachBitPlane) {
  struct Case {
    int32_t x, y;
    uint8_t colour;
    uint32_t byte;  // offset from "BITMAP1" of the plane byte checked
    uint8_t value;
  };
  // The last case is tile 255 at $3FC0; row 7 adds 14 and plane 2 adds 16, giving $3FDE, and x & 7
  // = 7 selects bit $01.
  const Case cases[] = {
      {0, 0, 0x01, 0x000, 0x80},   // plane 0 of tile 0, row 0
      {9, 10, 0x80, 0x475, 0x40},  // tile 17, row 2, plane 7 at +49, bit $80 >> 1
      {127, 127, 0x04, 0x3FDE, 0x01},
  };
  for (const Case& c : cases) {
    CoprocessorRig rig(shared_kit());
    // Filling all eight planes first forces the second plot to clear the planes its colour lacks,
    // not just to set the others.
    rig.impl->plot_planet_pixel(c.x, c.y, 0xFF);
    rig.impl->plot_planet_pixel(c.x, c.y, c.colour);
    EXPECT_EQ(rig.byte(kGeometryBitmap + c.byte), c.value) << c.x << ", " << c.y;
    EXPECT_EQ(geometry_pixel(rig, c.x, c.y), c.colour);
  }
  CoprocessorRig rig(shared_kit());
  rig.impl->plot_planet_pixel(128, 0, 0xFF);
  rig.impl->plot_planet_pixel(-1, 5, 0xFF);
  EXPECT_EQ(picture(rig), Picture{}) << "off the picture nothing is drawn";
}

// Inputs in the units of the RAM words: a scale of $8000 is full brightness, and angles count
// 65536 to a turn. Sprite 2 selects the noise texture, which the caller of reference_sphere has to
// pass separately. The designated initialisers below depend on the order of the fields.
struct SphereInputs {
  int16_t xc, yc, radius;
  uint16_t sprite = 2;
  std::array<int16_t, 3> light = {0, 0, 100};
  uint16_t scale = 0x6000;
  std::array<uint16_t, 3> angles = {0, 0, 0};
};

void set_sphere(CoprocessorRig& rig, const SphereInputs& in) {
  rig.set_word(kSprite, in.sprite);
  rig.set_word(kCentreX, static_cast<uint16_t>(in.xc));
  rig.set_word(kCentreY, static_cast<uint16_t>(in.yc));
  rig.set_word(kRadius, static_cast<uint16_t>(in.radius));
  rig.set_word(kLightX, static_cast<uint16_t>(in.light[0]));
  rig.set_word(kLightY, static_cast<uint16_t>(in.light[1]));
  rig.set_word(kLightZ, static_cast<uint16_t>(in.light[2]));
  rig.set_word(kScale, in.scale);
  rig.set_word(kRotX, in.angles[0]);
  rig.set_word(kRotY, in.angles[1]);
  rig.set_word(kRotZ, in.angles[2]);
}

// The sphere as the coprocessor walked it: every pixel of the circle, on the picture or not,
// the dither state stepping from each row's seed. Small radii only.
Picture reference_sphere(const SphereInputs& in, const assets::RomImage& rom, uint32_t texture) {
  Picture out{};
  // A radius below 1 counts as 1. The light is then scaled to unit length, so a zero vector must
  // not be passed in: it would divide by zero.
  const int64_t r = std::max<int64_t>(1, in.radius);
  double lx = in.light[0], ly = in.light[1], lz = in.light[2];
  const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
  lx /= length, ly /= length, lz /= length;
  const double k = std::min(1.0, in.scale / 32768.0);
  const auto angle = [](uint16_t a) { return a * 2 * std::numbers::pi / 65536; };
  const double ax = angle(in.angles[0]), ay = angle(in.angles[1]), az = angle(in.angles[2]);
  // The u values weigh q, p and s for the texture row, the v values p, q and s for the column.
  // Without rotation only u0 and v0 remain, both 1, so the row follows q and the column p.
  const double u0 = std::cos(ax) * std::cos(az), u1 = std::sin(az) * std::cos(ax);
  const double u2 = -std::sin(ax);
  const double v0 = std::sin(ay) * std::sin(az) * std::sin(ax) + std::cos(ay) * std::cos(az);
  const double v1 = std::sin(ay) * std::cos(az) * std::sin(ax) - std::cos(ay) * std::sin(az);
  const double v2 = std::cos(ax) * std::sin(ay);
  for (int64_t i = -r; i <= r; ++i) {
    const int64_t y = in.yc + i;
    // The seed is taken modulo 65536. For centre (64, 64) and radius 40 the top row is y = 24, and
    // 24 * 10240 + 24 = 245784 leaves $C018.
    uint16_t p_state = static_cast<uint16_t>(y * 10240 + in.xc - r);
    for (int64_t j = -r; j <= r; ++j) {
      // Pixels outside the circle are skipped before the dither step, but those outside the
      // picture go through it. Skipping the latter here too would shift the dither of the visible
      // pixels after them.
      if (j * j + i * i > r * r) continue;
      const int64_t x = in.xc + j;
      const double p = static_cast<double>(j) / r, q = static_cast<double>(-i) / r;
      // s is the height of the unit sphere above (p, q). The max keeps a rounding error at the rim
      // from giving the square root a negative number.
      const double s = std::sqrt(std::max(0.0, 1 - p * p - q * q));
      // The mask wraps the texture: a rotated coordinate of -1 gives -32 + 16 = -16, which becomes
      // row 16 of 32 but column 48 of 64.
      const auto row = static_cast<int64_t>(std::floor((u2 * s + u1 * p + u0 * q) * 32 + 16)) & 31;
      const auto column =
          static_cast<int64_t>(std::floor((v2 * s + v0 * p + v1 * q) * 32 + 16)) & 63;
      const uint8_t texel = rom.read8(texture + static_cast<uint32_t>(row * 256 + column));
      p_state = static_cast<uint16_t>((p_state << 1) ^ ((p_state & 0x8000) ? 0xA63D : 0));
      const long b = std::lround((p * lx + q * ly + s * lz) * k * 32768);
      // The dither adds 0 to 2040 before eight bits are dropped. Full light without dither, 32768,
      // becomes 128 and wraps to -128 as a signed byte; a is then 128 and the shade stays 0.
      const auto u8 = static_cast<int8_t>(((b + 8 * (p_state & 0xFF)) >> 8) & 0xFF);
      const int a = std::abs(static_cast<int>(u8));
      uint8_t shade = 0;
      if (a < 127) {
        // Shades fall as a grows. Bands 0 and $10 both end as $E0; without the special case, band
        // 0 would become $F0.
        const int t = (2 * a) & 0xF0;
        shade = static_cast<uint8_t>(t == 0 ? 0xE0 : t ^ 0xF0);
      }
      const auto colour = static_cast<uint8_t>(shade | (texel >> 4));
      if (x >= 0 && x <= 127 && y >= 0 && y <= 127 && colour != 0) out[y][x] = colour;
    }
  }
  return out;
}

TEST(BridgeGeometry, SphereMatchesTheWholeCircleWalk) {
  const SphereInputs cases[] = {
      {.xc = 64, .yc = 64, .radius = 40},
      {.xc = -20, .yc = 50, .radius = 50, .light = {-300, 200, 50}, .angles = {0x1000, 0, 0}},
      {.xc = 120, .yc = 110, .radius = 30, .light = {100, -40, -10}, .angles = {0, 0x3456, 0x9000}},
      {.xc = -100, .yc = -90, .radius = 160, .scale = 0x9000, .angles = {0x8123, 0x4321, 0x0777}},
      {.xc = 64, .yc = 200, .radius = 90, .light = {0, 0, 0}},
      {.xc = 30, .yc = 30, .radius = -5},
  };
  for (const SphereInputs& in : cases) {
    SCOPED_TRACE(std::to_string(in.xc) + ", " + std::to_string(in.yc) + " radius " +
                 std::to_string(in.radius));
    CoprocessorRig rig(shared_kit());
    set_sphere(rig, in);
    rig.impl->draw_planet_sphere();
    SphereInputs reference = in;
    // The routine is expected to treat a zero light as one pointing straight ahead, so the
    // reference gets that vector instead.
    if (in.light == std::array<int16_t, 3>{0, 0, 0}) reference.light = {0, 0, 1};
    const Picture expected = reference_sphere(reference, rig.rom, kNoiseTexture);
    EXPECT_EQ(first_difference(picture(rig), expected), "");
  }
}

TEST(BridgeGeometry, SmallestSphereIsTheCentreAndItsNeighbours) {
  for (const int16_t radius : {0, 1}) {
    CoprocessorRig rig(shared_kit());
    // At scale 0 only the dither is left, at most 2040 >> 8 = 7. Doubled that is 14, which the
    // mask turns into 0, so the shade is $E0 whatever the dither. Radius 0 is raised to 1, hence
    // the same five pixels.
    set_sphere(rig, {.xc = 64, .yc = 64, .radius = radius, .sprite = 0, .scale = 0});
    rig.impl->draw_planet_sphere();
    Picture expected{};
    for (const auto& [x, y] : {std::pair{64, 63}, {63, 64}, {64, 64}, {65, 64}, {64, 65}}) {
      expected[y][x] = 0xE3;  // no light: shade $E0 over the texel's high nibble 3
    }
    EXPECT_EQ(first_difference(picture(rig), expected), "") << "radius " << radius;
  }
}

TEST(BridgeGeometry, HalfLightShadesTheCentre) {
  CoprocessorRig rig(shared_kit());
  // Half brightness straight on: 16384 plus any dither stays in the $70 band.
  set_sphere(rig, {.xc = 64, .yc = 64, .radius = 10, .sprite = 0, .scale = 0x4000});
  rig.impl->draw_planet_sphere();
  // 16384 >> 8 is 64, or up to 71 with dither; doubled and masked that is $80, and $80 ^ $F0 is
  // $70. The texel $30 supplies the 3.
  EXPECT_EQ(geometry_pixel(rig, 64, 64), 0x73);
}

TEST(BridgeGeometry, HugeSphereIsClippedToThePicture) {
  // The first circle covers the whole picture. The others have their rim inside it: -30000 + 30060
  // puts the right edge at x = 60, and -32700 + 32767 the bottom near y = 67.
  struct Case {
    int16_t xc, yc, radius;
  };
  // A damaged radius once meant billions of pixels; only the picture is visited now.
  for (const Case c : {Case{64, 64, 0x7FFF}, Case{-30000, 64, 30060}, Case{200, -32700, 32767}}) {
    SCOPED_TRACE(std::to_string(c.xc) + ", " + std::to_string(c.yc));
    CoprocessorRig rig(shared_kit());
    set_sphere(rig, {.xc = c.xc, .yc = c.yc, .radius = c.radius, .sprite = 0, .scale = 0});
    rig.impl->draw_planet_sphere();
    Picture expected{};
    for (int64_t y = 0; y < 128; ++y) {
      for (int64_t x = 0; x < 128; ++x) {
        const int64_t dx = x - c.xc, dy = y - c.yc;
        if (dx * dx + dy * dy <= int64_t{c.radius} * c.radius) expected[y][x] = 0xE3;
      }
    }
    EXPECT_EQ(first_difference(picture(rig), expected), "");
  }
}

TEST(BridgeGeometry, SphereTextureBeyondTheImageThrowsEvenOffThePicture) {
  // The first texel read is the top of the circle: row 16, column 16 with no rotation.
  const std::string expected =
      "LoROM address $49010 exceeds the supplied image (texture sprite=$4, source=$48000, "
      "offset=$1010)";
  // Sprite $84 uses entry 4, as bit $80 is dropped. With xc = -32768 the circle ends at x = -1 and
  // touches no pixel of the picture, yet the same texel must be reported.
  for (const int16_t xc : {64, 1000, -32768}) {
    CoprocessorRig rig(shared_kit());
    set_sphere(rig, {.xc = xc, .yc = 64, .radius = 0x7FFF, .sprite = 0x84});
    EXPECT_EQ(thrown_message([&rig] { rig.impl->draw_planet_sphere(); }), expected) << xc;
  }
}

TEST(BridgeGeometry, PublicSphereStoresTheSprite) {
  BridgeRig rig(shared_kit());
  rig.bridge.write16(kCentreX, 20);
  rig.bridge.write16(kCentreY, 20);
  rig.bridge.write16(kRadius, 3);
  rig.bridge.draw_planet_sphere(0x0085);
  // The sprite word is stored whole, bit $80 included, although texture 5 is drawn. The sprite
  // routines in the next test store $0085 as 5 instead.
  EXPECT_EQ(rig.bridge.peek_ram16(kSprite), 0x0085);
  // Texture 5 is plain $30 and "M_SCALE" 0 gives no light: $E3 on x 17-23 of row 20 (tile 34,
  // row 4), so plane 0 holds bits 1-7 there.
  EXPECT_EQ(rig.bridge.peek_ram8(kGeometryBitmap + 34 * 64 + 4 * 2), 0x7F);
}

// ---- Sprites ----

TEST(BridgeGeometry, PlanetSpritesDrawTheSphereInstead) {
  struct Case {
    uint16_t sprite, stored;
    bool scaled;
  };
  for (const Case c : {Case{0x0035, 0x0035, false}, Case{0x0085, 0x0005, false},
                       Case{0x0136, 0x0036, true}, Case{0x1285, 0x0005, true}}) {
    SCOPED_TRACE(c.sprite);
    CoprocessorRig rig(shared_kit());
    set_sphere(rig, {.xc = 20, .yc = 20, .radius = 2, .sprite = c.sprite, .scale = 0});
    rig.set_word(kSpriteSize, 32);
    rig.set_word(kSpriteScale, 32);
    if (c.scaled) {
      rig.impl->draw_planet_scaled_sprite();
    } else {
      rig.impl->draw_planet_sprite32();
    }
    EXPECT_EQ(rig.word(kSprite), c.stored);
    EXPECT_EQ(geometry_pixel(rig, 20, 20), 0xE3)
        << "the plain texture through entry " << (c.stored);
    // A 32-pixel sprite centred on x = 20 would reach this pixel, and for entries 53 and 54 the
    // high nibble of $30 would colour it. The sphere ends at x = 22.
    EXPECT_EQ(geometry_pixel(rig, 23, 20), 0) << "a circle of radius 2, not a sprite";
  }
}

TEST(BridgeGeometry, Sprite32DrawsNibblesInThePalette) {
  struct Case {
    uint16_t sprite;  // entry 1 is the pattern texture; bit 5 picks the high nibble
    int16_t xc, yc;
  };
  for (const Case c : {Case{1, 64, 64}, Case{0x21, 64, 64}, Case{1, 0, 130}, Case{1, 120, -10}}) {
    SCOPED_TRACE(std::to_string(c.sprite) + " at " + std::to_string(c.xc) + ", " +
                 std::to_string(c.yc));
    testing::CartridgeKit kit = geometry_kit();
    kit.bytes(kTextureTable + 3 * 0x21, {0x00, 0xA0, 0x01});  // entry $21: the pattern too
    CoprocessorRig rig(kit);
    rig.set_word(kSprite, c.sprite);
    // Only the low nibble counts: $5B puts $B in the upper half of each colour.
    rig.set_byte(kPalette, 0x5B);
    rig.set_word(kCentreX, static_cast<uint16_t>(c.xc));
    rig.set_word(kCentreY, static_cast<uint16_t>(c.yc));
    rig.impl->draw_planet_sprite32();
    Picture expected{};
    const uint32_t shift = (c.sprite & 0x20) != 0 ? 4 : 0;
    for (int32_t i = 0; i < 32; ++i) {
      for (int32_t j = 0; j < 32; ++j) {
        const int32_t x = c.xc - 16 + j, y = c.yc - 16 + i;
        // Sprite 1 shows the column nibble and sprite $21, with bit 5 set, the row nibble. A
        // nibble of 0 is transparent.
        const uint8_t nibble = (pattern_texel(i, j) >> shift) & 15;
        if (x < 0 || y < 0 || x > 127 || y > 127 || nibble == 0) continue;
        expected[y][x] = static_cast<uint8_t>(0xB0 | nibble);
      }
    }
    EXPECT_EQ(first_difference(picture(rig), expected), "");
  }
}

TEST(BridgeGeometry, ScaledSpriteSamplesTheTexture) {
  struct Case {
    const char* name;
    int16_t size, scale, xc, yc;
  };
  const Case cases[] = {
      {"halved", 32, 16, 64, 64},
      {"quadrupled", 8, 32, 64, 64},
      {"one pixel", -5, 0, 10, 10},
      {"partly off", 32, 48, 120, 5},
      {"damaged scale", 32, 0x7FFF, 64, 64},
      {"damaged scale off the picture", 32, 0x7FFF, -32768, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoprocessorRig rig(shared_kit());
    rig.set_word(kSprite, 1);
    rig.set_byte(kPalette, 0x02);
    rig.set_word(kSpriteSize, static_cast<uint16_t>(c.size));
    rig.set_word(kSpriteScale, static_cast<uint16_t>(c.scale));
    rig.set_word(kCentreX, static_cast<uint16_t>(c.xc));
    rig.set_word(kCentreY, static_cast<uint16_t>(c.yc));
    rig.impl->draw_planet_scaled_sprite();
    // u is the span of texels sampled and n the width drawn, each at least 1. Halved, 32 texels
    // over 16 pixels take every second one; quadrupled, 8 texels over 32 pixels show each one four
    // times.
    const int64_t u = std::max<int64_t>(c.size, 1), n = c.scale < 2 ? 1 : c.scale;
    Picture expected{};
    for (int64_t y = 0; y < 128; ++y) {
      for (int64_t x = 0; x < 128; ++x) {
        const int64_t i = y - (c.yc - n / 2), k = x - (c.xc - n / 2);
        if (i < 0 || k < 0 || i >= n || k >= n) continue;
        // At n = 32767 centred on 64, k is x + 16319, so x = 64 samples column 32 * 16383 / 32767
        // = 15 and x = 65 column 16. The picture shows just these two columns, the second
        // transparent because its low nibble is 0.
        const uint8_t nibble =
            pattern_texel(static_cast<uint32_t>(std::min<int64_t>(u * i / n, 31)),
                          static_cast<uint32_t>(std::min<int64_t>(u * k / n, 31))) &
            15;
        if (nibble != 0) expected[y][x] = static_cast<uint8_t>(0x20 | nibble);
      }
    }
    EXPECT_EQ(first_difference(picture(rig), expected), "");
  }
}

TEST(BridgeGeometry, SpriteTextureFailuresNameTheFirstTexelRead) {
  // The error must name the first texel in scan order that the image lacks, even when the sprite
  // misses the picture altogether, as with xc = 30000 or -500.
  struct Case {
    const char* name;
    uint16_t sprite;
    int16_t size, scale, xc;
    std::string message;
  };
  const Case cases[] = {
      {"sprite beyond the image", 4, 32, 32, 64,
       "LoROM address $48000 exceeds the supplied image (texture sprite=$4, source=$48000, "
       "offset=$0)"},
      {"damaged scale, off the picture", 4, 32, 0x7FFF, 30000,
       "LoROM address $48000 exceeds the supplied image (texture sprite=$4, source=$48000, "
       "offset=$0)"},
      // Rows 0-15 are in the image; scaled by 11/32 the rows read are 0, 2, 5, ... 14, 17.
      {"straddling, scaled", 3, 32, 11, 64,
       "LoROM address $48100 exceeds the supplied image (texture sprite=$3, source=$47000, "
       "offset=$1100)"},
      {"straddling, off the picture", 3, 32, 32, -500,
       "LoROM address $48000 exceeds the supplied image (texture sprite=$3, source=$47000, "
       "offset=$1000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoprocessorRig rig(shared_kit());
    rig.set_word(kSprite, c.sprite);
    rig.set_word(kSpriteSize, static_cast<uint16_t>(c.size));
    rig.set_word(kSpriteScale, static_cast<uint16_t>(c.scale));
    rig.set_word(kCentreX, static_cast<uint16_t>(c.xc));
    rig.set_word(kCentreY, 64);
    EXPECT_EQ(thrown_message([&rig] { rig.impl->draw_planet_scaled_sprite(); }), c.message);
    // Size 32 at scale 32 reads one texel per pixel, like the fixed 32-pixel routine, so both must
    // give the same message.
    if (c.scale == 32) {
      EXPECT_EQ(thrown_message([&rig] { rig.impl->draw_planet_sprite32(); }), c.message);
    }
  }
}

TEST(BridgeGeometry, AbsentSymbolsUseOffsetZero) {
  // The planet picture: 16 by 16 tiles of 64 bytes from "BITMAP1".
  constexpr uint32_t kPictureBytes = 256 * 64;
  // The number in each entry is the byte size of the routine's output: one word for the angle, 120
  // dust points of three words, nine matrix words, three coordinates, then the whole picture.
  const AbsentSymbolsCase cases[] = {
      {"arctangent", [](Wdc65816::Impl& impl) { impl.calculate_arctangent16(); }, 2},
      {"dust cloud", [](Wdc65816::Impl& impl) { impl.initialize_dust(); }, 120 * 6},
      {"world matrix", [](Wdc65816::Impl& impl) { impl.calculate_world_matrix(); }, 9 * 2},
      {"point rotation", [](Wdc65816::Impl& impl) { impl.rotate_world_point(); }, 3 * 2},
      // Colour-0 textures may leave the picture as it was.
      {"sphere", [](Wdc65816::Impl& impl) { impl.draw_planet_sphere(); }, kPictureBytes, false},
      {"sprite", [](Wdc65816::Impl& impl) { impl.draw_planet_sprite32(); }, kPictureBytes, false},
      {"scaled sprite", [](Wdc65816::Impl& impl) { impl.draw_planet_scaled_sprite(); },
       kPictureBytes, false},
  };
  for (const AbsentSymbolsCase& c : cases) expect_offset_zero_use(c);
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
