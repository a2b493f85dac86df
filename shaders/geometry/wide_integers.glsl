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

// Unsigned n / d for d > 0, by long division unless both fit in 32 bits.
uvec2 wide_unsigned_divide(uvec2 n, uvec2 d) {
  if (n.y == 0u && d.y == 0u) return uvec2(n.x / d.x, 0u);
  uvec2 quotient = uvec2(0u);
  uvec2 remainder = uvec2(0u);
  for (int bit = 63; bit >= 0; --bit) {
    remainder = uvec2(remainder.x << 1, (remainder.y << 1) | (remainder.x >> 31));
    uint next = bit >= 32 ? (n.y >> uint(bit - 32)) & 1u : (n.x >> uint(bit)) & 1u;
    remainder.x |= next;
    if (!u64_less(remainder, d)) {
      remainder = u64_sub(remainder, d);
      if (bit >= 32) {
        quotient.y |= 1u << uint(bit - 32);
      } else {
        quotient.x |= 1u << uint(bit);
      }
    }
  }
  return quotient;
}

// Signed n / d truncated toward zero, d non-zero (never the most negative value by -1 here).
uvec2 wide_divide(uvec2 n, uvec2 d) {
  uvec2 quotient = wide_unsigned_divide(wide_magnitude(n), wide_magnitude(d));
  return wide_negative(n) != wide_negative(d) ? wide_negate(quotient) : quotient;
}

#endif  // WIDE_INTEGERS_GLSL
