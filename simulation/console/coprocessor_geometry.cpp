// Native replacements of the coprocessor's geometry routines: the arctangent, the initial dust
// cloud, the world matrix and the point rotation. Each reads its inputs from coprocessor RAM
// and leaves 16-bit fixed-point results there, bit for bit what the game's code expects back.
#include <algorithm>
#include <cstdint>

#include "assets/rom_image.h"
#include "simulation/console/bridge_impl.h"
#include "simulation/math/fixed_point.h"
#include "simulation/math/trig_tables.h"

namespace zorvane::simulation {
namespace {

constexpr uint16_t kDustSeed = 0x19F8;
constexpr uint32_t kDustWords = 360;  // 120 points of x, y and z

uint16_t magnitude16(uint16_t value) {
  // $8000 stays $8000 and counts as 32,768.
  return (value & 0x8000) != 0 ? static_cast<uint16_t>(0x10000 - value) : value;
}

// "SINTAB16" holds one turn in 256 signed steps; the angle's low byte interpolates between two.
int16_t table_sine(const assets::RomImage& rom, uint32_t table, unsigned step, unsigned fraction) {
  const auto entry = [&](unsigned k) { return rom.read_i16(table + 2 * (k & 0xFF)); };
  return interpolate_sine_q15(entry(step), entry(step + 1), fraction);
}

SineCosineQ15 table_sine_cosine(const assets::RomImage& rom, uint32_t table, uint16_t angle) {
  const unsigned step = angle >> 8;
  const unsigned fraction = angle & 0xFF;
  const int16_t sine = table_sine(rom, table, step, fraction);
  return {sine, table_sine(rom, table, step + 64, fraction)};
}

}  // namespace

void Wdc65816::Impl::calculate_arctangent16() {
  const uint16_t x = coprocessor_word(sym.m_x1);
  const uint16_t y = coprocessor_word(sym.m_y1);
  const uint32_t ax = magnitude16(x);
  const uint32_t ay = magnitude16(y);
  uint16_t angle;
  if (y == 0) {
    angle = 0x4000;
  } else if (ax == ay) {
    angle = 0x2000;
  } else {
    const uint32_t ratio = std::min(ax, ay) * 16384 / std::max(ax, ay);
    const uint16_t t = rom.read16(sym.arctantab + ((ratio >> 5) & 0x7FE));
    angle = ay > ax ? t : static_cast<uint16_t>(0x4000 - t);
  }
  uint16_t result = ((x ^ y) & 0x8000) == 0 ? angle : static_cast<uint16_t>(-angle);
  if ((y & 0x8000) != 0) result ^= 0x8000;
  set_coprocessor_word(sym.m_cnt, result);
}

void Wdc65816::Impl::initialize_dust() {
  set_coprocessor_word(sym.m_rand, kDustSeed);
  uint32_t r = kDustSeed;
  uint32_t carry = 0;
  for (uint32_t i = 0; i < kDustWords; ++i) {
    // The coprocessor's generator: a rotate through carry of the byte-swapped seed, then two
    // adds with carry.
    const uint32_t swapped = ((r & 0xFF) << 8) | (r >> 8);
    const uint32_t s = ((carry << 15) | (swapped >> 1)) & 0xFFFF;
    const uint32_t t = s + r;
    const uint32_t u = (t & 0xFFFF) + r + (t > 0xFFFF ? 1 : 0);
    carry = u > 0xFFFF ? 1 : 0;
    r = (u + 1) & 0xFFFF;
    set_coprocessor_word(sym.m_dustpnts + 2 * i, static_cast<uint16_t>(r));
  }
}

void Wdc65816::Impl::calculate_world_matrix() {
  const auto angle = [this](uint32_t symbol) {
    return table_sine_cosine(rom, sym.sintab16, coprocessor_word(symbol));
  };
  const SineCosineQ15 x = angle(sym.m_rotx);
  const SineCosineQ15 y = angle(sym.m_roty);
  const SineCosineQ15 z = angle(sym.m_rotz);
  const MatrixQ15 matrix = rotation_matrix_q15(x, y, z);
  for (uint32_t i = 0; i < matrix.size(); ++i) {
    set_coprocessor_word(sym.m_wmat11 + 2 * i, static_cast<uint16_t>(matrix[i]));
  }
}

void Wdc65816::Impl::rotate_world_point() {
  MatrixQ15 matrix{};
  for (uint32_t i = 0; i < matrix.size(); ++i) {
    matrix[i] = static_cast<int16_t>(coprocessor_word(sym.m_wmat11 + 2 * i));
  }
  const VectorQ15 point = {static_cast<int16_t>(coprocessor_word(sym.m_x1)),
                           static_cast<int16_t>(coprocessor_word(sym.m_y1)),
                           static_cast<int16_t>(coprocessor_word(sym.m_z1))};
  // The row vector times the matrix: the transposed matrix applied to the point.
  const VectorQ15 rotated = transform_q15(matrix, point);
  for (uint32_t i = 0; i < rotated.size(); ++i) {
    set_coprocessor_word(sym.m_bigx + 2 * i, static_cast<uint16_t>(rotated[i]));
  }
}

}  // namespace zorvane::simulation
