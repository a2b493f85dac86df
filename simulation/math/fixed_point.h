// The cartridge's 16-bit fixed-point arithmetic, reproduced bit for bit: two's-complement words
// that wrap, Q15 fractions (0x7FFF is just under 1.0) and row-major 3x3 Q15 matrices.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::simulation {

class TrigTables;

// Row-major: element 3r + c is row r, column c.
using MatrixQ15 = std::array<int16_t, 9>;
using VectorQ15 = std::array<int16_t, 3>;

constexpr int16_t wrap16(int64_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu));
}

constexpr int16_t add16(int16_t a, int16_t b) {
  return wrap16(int64_t{a} + b);
}

constexpr int16_t subtract16(int16_t a, int16_t b) {
  return wrap16(int64_t{a} - b);
}

// Sign-filling shift that rounds toward minus infinity; shifts of 31 or more leave only the sign.
constexpr int32_t arithmetic_shift_right(int32_t value, uint32_t shift) {
  if (shift == 0) return value;
  if (shift >= 31) return value < 0 ? -1 : 0;
  return value >> shift;
}

// The 32-bit product fits: the largest magnitude is (-32768)^2 = 2^30.
constexpr int16_t multiply_q15(int16_t a, int16_t b) {
  return wrap16(arithmetic_shift_right(int32_t{a} * b, 15));
}

constexpr int16_t multiply_q14(int16_t a, int16_t b) {
  return wrap16(arithmetic_shift_right(int32_t{a} * b, 14));
}

MatrixQ15 rotation_matrix_q15(const TrigTables& tables, int16_t x, int16_t y, int16_t z);

// The sine and the cosine of one angle.
struct SineCosineQ15 {
  int16_t sine = 0;
  int16_t cosine = 0;
};

// The same matrix from sines and cosines found elsewhere (the coprocessor reads its own table).
MatrixQ15 rotation_matrix_q15(SineCosineQ15 x, SineCosineQ15 y, SineCosineQ15 z);

MatrixQ15 transpose_q15(const MatrixQ15& m);

// A x B as the cartridge computes it: each product shifted on its own, the sum wrapped.
MatrixQ15 multiply_matrix_q15(const MatrixQ15& a, const MatrixQ15& b);

// A x B for presentation only: the sums saturate, so an overflow never flips a model.
MatrixQ15 multiply_presentation_matrix_q15(const MatrixQ15& a, const MatrixQ15& b);

// The row vector v x M (the vector multiplies the matrix from the left).
VectorQ15 transform_q15(const MatrixQ15& m, const VectorQ15& v);

// Spherical blend of two rotations for drawing between logic ticks; not cartridge-exact.
MatrixQ15 interpolate_rotation_matrix_q15(const MatrixQ15& a, const MatrixQ15& b, double t);

}  // namespace zorvane::simulation
