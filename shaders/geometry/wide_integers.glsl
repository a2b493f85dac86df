// Signed 64-bit integers as pairs of 32-bit words (x the low word, y the high word, two's
// complement) for the few raster rules whose CPU form computes in 64 bits: a damaged command must
// pick the same texel (or none) on both roads. Addition, subtraction and the unsigned order are
// the emulated-double library's u64_add, u64_sub and u64_less. Most operands fit in 32 bits; the
// divisions take the 32-bit road then.
#ifndef WIDE_INTEGERS_GLSL
#define WIDE_INTEGERS_GLSL

#include "emulated_double.glsl"

uvec2 wide_from_int(int value) {
  return uvec2(uint(value), value < 0 ? 0xFFFFFFFFu : 0u);
}

uvec2 wide_from_uint(uint value) {
  return uvec2(value, 0u);
}

bool wide_negative(uvec2 a) {
  return (a.y >> 31) != 0u;
}

uvec2 wide_negate(uvec2 a) {
  return u64_sub(uvec2(0u), a);
}

// |a| as an unsigned value (the most negative value gives 2^63).
uvec2 wide_magnitude(uvec2 a) {
  return wide_negative(a) ? wide_negate(a) : a;
}

bool wide_less(uvec2 a, uvec2 b) {
  return int(a.y) < int(b.y) || (a.y == b.y && a.x < b.x);
}

// a + b; true when the signed sum leaves 64 bits.
bool wide_add_overflows(uvec2 a, uvec2 b, out uvec2 sum) {
  sum = u64_add(a, b);
  return wide_negative(a) == wide_negative(b) && wide_negative(sum) != wide_negative(a);
}

// a x b; true when the signed product leaves 64 bits.
bool wide_multiply_overflows(uvec2 a, uvec2 b, out uvec2 product) {
  uvec2 high;
  uvec2 magnitude;
  u64_multiply(wide_magnitude(a), wide_magnitude(b), high, magnitude);
  bool negative = wide_negative(a) != wide_negative(b);
  product = negative ? wide_negate(magnitude) : magnitude;
  if (!u64_is_zero(high)) return true;
  // 2^63 fits only as a negative value.
  if ((magnitude.y >> 31) == 0u) return false;
  return !(negative && magnitude.y == 0x80000000u && magnitude.x == 0u);
}

// (high x 2^32 + low) / d for high < d: long division in two 16-bit digits after normalising d
// (the divlu of Hacker's Delight), each digit's estimate corrected at most twice. No loop: the
// software device runs every instruction of a shader for every thread.
uint divide_two_words(uint high, uint low, uint d) {
  const uint B = 65536u;
  int shift = 31 - findMSB(d);
  d <<= uint(shift);
  uint un32 = shift == 0 ? high : (high << uint(shift)) | (low >> uint(32 - shift));
  uint un10 = low << uint(shift);
  uint vn1 = d >> 16;
  uint vn0 = d & 0xFFFFu;
  uint un1 = un10 >> 16;
  uint un0 = un10 & 0xFFFFu;
  uint q1 = un32 / vn1;
  uint rhat = un32 - q1 * vn1;
  for (int again = 0; again < 2; ++again) {
    if (rhat < B && (q1 >= B || q1 * vn0 > B * rhat + un1)) {
      --q1;
      rhat += vn1;
    }
  }
  uint un21 = un32 * B + un1 - q1 * d;
  uint q0 = un21 / vn1;
  rhat = un21 - q0 * vn1;
  for (int again = 0; again < 2; ++again) {
    if (rhat < B && (q0 >= B || q0 * vn0 > B * rhat + un0)) {
      --q0;
      rhat += vn1;
    }
  }
  return q1 * B + q0;
}

// Unsigned n / d for 0 < d < 2^32.
uvec2 wide_unsigned_divide(uvec2 n, uint d) {
  return uvec2(divide_two_words(n.y % d, n.x, d), n.y / d);
}

// Signed n / d truncated toward zero, for 0 < d < 2^32.
uvec2 wide_divide(uvec2 n, uint d) {
  uvec2 quotient = wide_unsigned_divide(wide_magnitude(n), d);
  return wide_negative(n) ? wide_negate(quotient) : quotient;
}

// The raster sampling of a jittered frame (the raster pass and the projected text):
// floor(((position x 256 - J) x size) / (output x 256)), J = (jitter - 0.5) x 256 rounded: the
// output pixel's centre moved by minus the jitter, in steps of 1/256 pixel. -1 outside.
int jittered_position(uint position, float jitter, uint size, uint output_size) {
  int shift = int(roundEven((jitter - 0.5) * 256.0));
  uvec2 numerator;
  wide_multiply_overflows(u64_sub(wide_from_uint(position * 256u), wide_from_int(shift)),
                          wide_from_uint(size), numerator);
  uvec2 denominator = wide_from_uint(output_size * 256u);
  uvec2 quotient = wide_divide(numerator, output_size * 256u);
  uvec2 back;
  wide_multiply_overflows(quotient, denominator, back);
  if (wide_negative(numerator) && back != numerator) quotient = u64_sub(quotient, uvec2(1u, 0u));
  if (wide_negative(quotient) || quotient.y != 0u || quotient.x >= size) return -1;
  return int(quotient.x);
}

#endif  // WIDE_INTEGERS_GLSL
