// IEEE 754 binary64 arithmetic on pairs of 32-bit words, for the passes that must reproduce the
// CPU's double-precision results bit for bit on devices without (or without trusted) doubles.
//
// A double is a uvec2: x the low word, y the high word (sign in bit 31, exponent in bits 20-30,
// the top 20 bits of the fraction below). Every operation rounds to nearest, ties to even,
// keeps subnormal results exact, overflows to infinity and returns NaNs as x86-64 does (the
// first NaN operand, quietened; invalid operations give the default NaN 0xFFF8000000000000).
// A result counts as valid (`d64_valid`) only when it is a normal number or zero: callers test
// that before they trust a value.
//
// Internally a significand is a 64-bit word with its leading bit at bit 62 and ten bits below
// the last kept bit for rounding; its exponent e means the value sig x 2^(e - 1084).
#ifndef ZORVANE_EMULATED_DOUBLE_GLSL
#define ZORVANE_EMULATED_DOUBLE_GLSL

const uvec2 D64_ZERO = uvec2(0u, 0u);
const uvec2 D64_DEFAULT_NAN = uvec2(0u, 0xFFF80000u);
const uint D64_QUIET_BIT = 0x00080000u;

// ---- 64-bit unsigned words (x low, y high) --------------------------------------------------

uvec2 u64_add(uvec2 a, uvec2 b) {
  uint carry;
  uint low = uaddCarry(a.x, b.x, carry);
  return uvec2(low, a.y + b.y + carry);
}

uvec2 u64_sub(uvec2 a, uvec2 b) {
  uint borrow;
  uint low = usubBorrow(a.x, b.x, borrow);
  return uvec2(low, a.y - b.y - borrow);
}

bool u64_less(uvec2 a, uvec2 b) {
  return a.y < b.y || (a.y == b.y && a.x < b.x);
}

bool u64_is_zero(uvec2 a) {
  return (a.x | a.y) == 0u;
}

// GLSL leaves shifts by 32 or more undefined: every shift below stays under 32.
uvec2 u64_shift_left(uvec2 a, uint n) {
  if (n == 0u) return a;
  if (n >= 64u) return D64_ZERO;
  if (n >= 32u) return uvec2(0u, a.x << (n - 32u));
  return uvec2(a.x << n, (a.y << n) | (a.x >> (32u - n)));
}

uvec2 u64_shift_right(uvec2 a, uint n) {
  if (n == 0u) return a;
  if (n >= 64u) return D64_ZERO;
  if (n >= 32u) return uvec2(a.y >> (n - 32u), 0u);
  return uvec2((a.x >> n) | (a.y << (32u - n)), a.y >> n);
}

// Shifts right and keeps a 1 in bit 0 when any bit shifted out was set (the sticky bit).
uvec2 u64_shift_right_sticky(uvec2 a, uint n) {
  if (n == 0u) return a;
  if (n >= 64u) return uvec2(u64_is_zero(a) ? 0u : 1u, 0u);
  uvec2 shifted = u64_shift_right(a, n);
  if (u64_shift_left(shifted, n) != a) shifted.x |= 1u;
  return shifted;
}

uint u32_shift_right_sticky(uint a, uint n) {
  if (n == 0u) return a;
  if (n >= 32u) return a != 0u ? 1u : 0u;
  return (a >> n) | ((a << (32u - n)) != 0u ? 1u : 0u);
}

uint u64_leading_zeros(uvec2 a) {
  if (a.y != 0u) return 31u - uint(findMSB(a.y));
  if (a.x != 0u) return 63u - uint(findMSB(a.x));
  return 64u;
}

// The full 128-bit product: high and low 64-bit halves.
void u64_multiply(uvec2 a, uvec2 b, out uvec2 high, out uvec2 low) {
  uint p00h, p00l, p01h, p01l, p10h, p10l, p11h, p11l;
  umulExtended(a.x, b.x, p00h, p00l);
  umulExtended(a.x, b.y, p01h, p01l);
  umulExtended(a.y, b.x, p10h, p10l);
  umulExtended(a.y, b.y, p11h, p11l);
  uint c0, c1, c2, c3, c4;
  uint word1 = uaddCarry(p00h, p01l, c0);
  word1 = uaddCarry(word1, p10l, c1);
  uint word2 = uaddCarry(p01h, p10h, c2);
  word2 = uaddCarry(word2, p11l, c3);
  word2 = uaddCarry(word2, c0 + c1, c4);
  low = uvec2(p00l, word1);
  high = uvec2(word2, p11h + c2 + c3 + c4);
}

// ---- fields ---------------------------------------------------------------------------------

uint d64_sign(uvec2 a) {
  return a.y >> 31;
}

int d64_exponent_field(uvec2 a) {
  return int((a.y >> 20) & 0x7FFu);
}

uvec2 d64_fraction(uvec2 a) {
  return uvec2(a.x, a.y & 0xFFFFFu);
}

bool d64_is_nan(uvec2 a) {
  return d64_exponent_field(a) == 0x7FF && !u64_is_zero(d64_fraction(a));
}

bool d64_is_zero(uvec2 a) {
  return ((a.y & 0x7FFFFFFFu) | a.x) == 0u;
}

// Normal or zero: infinities, NaNs and subnormal numbers are not valid results.
bool d64_valid(uvec2 a) {
  int e = d64_exponent_field(a);
  if (e == 0x7FF) return false;
  return e != 0 || u64_is_zero(d64_fraction(a));
}

uvec2 d64_signed_zero(uint sign) {
  return uvec2(0u, sign << 31);
}

uvec2 d64_infinity(uint sign) {
  return uvec2(0u, (sign << 31) | 0x7FF00000u);
}

uvec2 d64_quiet(uvec2 a) {
  return uvec2(a.x, a.y | D64_QUIET_BIT);
}

uvec2 d64_negate(uvec2 a) {
  return uvec2(a.x, a.y ^ 0x80000000u);
}

uvec2 d64_abs(uvec2 a) {
  return uvec2(a.x, a.y & 0x7FFFFFFFu);
}

// ---- rounding -------------------------------------------------------------------------------

// Adds rather than ORs the fields, so a significand that rounds up into bit 53 carries into the
// exponent (and a subnormal one into the smallest normal exponent).
uvec2 d64_pack(uint sign, int exponent, uvec2 significand) {
  return u64_add(uvec2(0u, (sign << 31) | (uint(exponent) << 20)), significand);
}

uvec2 d64_round_pack(uint sign, int exponent, uvec2 sig) {
  uint round_bits = sig.x & 0x3FFu;
  if (uint(exponent) >= 0x7FDu) {  // negative, or at the top of the range
    if (exponent < 0) {
      sig = u64_shift_right_sticky(sig, uint(-exponent));
      exponent = 0;
      round_bits = sig.x & 0x3FFu;
    } else if (exponent > 0x7FD ||
               !u64_less(u64_add(sig, uvec2(0x200u, 0u)), uvec2(0u, 0x80000000u))) {
      return d64_infinity(sign);
    }
  }
  sig = u64_shift_right(u64_add(sig, uvec2(0x200u, 0u)), 10u);
  if (round_bits == 0x200u) sig.x &= ~1u;  // a tie goes to the even neighbour
  if (u64_is_zero(sig)) exponent = 0;
  return d64_pack(sign, exponent, sig);
}

// Rounds a significand whose leading bit may sit anywhere below bit 63.
uvec2 d64_normalize_round_pack(uint sign, int exponent, uvec2 sig) {
  uint shift = u64_leading_zeros(sig) - 1u;
  exponent -= int(shift);
  if (shift >= 10u && uint(exponent) < 0x7FDu) {
    // Nothing below the kept bits: exact.
    return d64_pack(sign, u64_is_zero(sig) ? 0 : exponent, u64_shift_left(sig, shift - 10u));
  }
  return d64_round_pack(sign, exponent, u64_shift_left(sig, shift));
}

// A finite non-zero operand's 53-bit significand (implicit bit at 52) and exponent field,
// subnormal numbers normalised to an exponent below 1.
void d64_unpack_normalized(uvec2 a, out int exponent, out uvec2 sig) {
  exponent = d64_exponent_field(a);
  sig = d64_fraction(a);
  if (exponent == 0) {
    uint shift = u64_leading_zeros(sig) - 11u;
    sig = u64_shift_left(sig, shift);
    exponent = 1 - int(shift);
  }
  sig.y |= 0x100000u;
}

// ---- arithmetic -----------------------------------------------------------------------------

uvec2 d64_add(uvec2 a, uvec2 b) {
  uint sign_a = d64_sign(a), sign_b = d64_sign(b);
  int exp_a = d64_exponent_field(a), exp_b = d64_exponent_field(b);
  if (exp_a == 0x7FF || exp_b == 0x7FF) {
    if (d64_is_nan(a)) return d64_quiet(a);
    if (d64_is_nan(b)) return d64_quiet(b);
    if (exp_a == 0x7FF && exp_b == 0x7FF && sign_a != sign_b) return D64_DEFAULT_NAN;
    return exp_a == 0x7FF ? a : b;
  }
  uvec2 sig_a = u64_shift_left(d64_fraction(a), 10u);
  uvec2 sig_b = u64_shift_left(d64_fraction(b), 10u);
  // Subnormal numbers share the smallest normal exponent, without the implicit bit.
  if (exp_a != 0) sig_a.y |= 0x40000000u; else exp_a = 1;
  if (exp_b != 0) sig_b.y |= 0x40000000u; else exp_b = 1;
  if (exp_a < exp_b || (exp_a == exp_b && u64_less(sig_a, sig_b))) {
    uint sign_t = sign_a; sign_a = sign_b; sign_b = sign_t;
    int exp_t = exp_a; exp_a = exp_b; exp_b = exp_t;
    uvec2 sig_t = sig_a; sig_a = sig_b; sig_b = sig_t;
  }
  sig_b = u64_shift_right_sticky(sig_b, uint(exp_a - exp_b));
  uvec2 sig;
  if (sign_a == sign_b) {
    sig = u64_add(sig_a, sig_b);
    if ((sig.y & 0x80000000u) != 0u) {
      sig = u64_shift_right_sticky(sig, 1u);
      exp_a += 1;
    }
  } else {
    sig = u64_sub(sig_a, sig_b);
    if (u64_is_zero(sig)) return D64_ZERO;  // x - x is +0 when rounding to nearest
  }
  return d64_normalize_round_pack(sign_a, exp_a - 1, sig);
}

uvec2 d64_sub(uvec2 a, uvec2 b) {
  // Negating a NaN second operand would change the NaN returned: keep it as given.
  return d64_add(a, d64_is_nan(b) ? b : d64_negate(b));
}

uvec2 d64_mul(uvec2 a, uvec2 b) {
  uint sign = d64_sign(a) ^ d64_sign(b);
  if (d64_exponent_field(a) == 0x7FF || d64_exponent_field(b) == 0x7FF) {
    if (d64_is_nan(a)) return d64_quiet(a);
    if (d64_is_nan(b)) return d64_quiet(b);
    if (d64_is_zero(a) || d64_is_zero(b)) return D64_DEFAULT_NAN;
    return d64_infinity(sign);
  }
  if (d64_is_zero(a) || d64_is_zero(b)) return d64_signed_zero(sign);
  int exp_a, exp_b;
  uvec2 sig_a, sig_b;
  d64_unpack_normalized(a, exp_a, sig_a);
  d64_unpack_normalized(b, exp_b, sig_b);
  // Leading bits at 62 and 63: the product's high half leads at bit 61 or 62.
  uvec2 high, low;
  u64_multiply(u64_shift_left(sig_a, 10u), u64_shift_left(sig_b, 11u), high, low);
  if (!u64_is_zero(low)) high.x |= 1u;
  int exponent = exp_a + exp_b - 0x3FF;
  if ((high.y & 0x40000000u) == 0u) {
    exponent -= 1;
    high = u64_shift_left(high, 1u);
  }
  return d64_round_pack(sign, exponent, high);
}

uvec2 d64_div(uvec2 a, uvec2 b) {
  uint sign = d64_sign(a) ^ d64_sign(b);
  if (d64_exponent_field(a) == 0x7FF) {
    if (d64_is_nan(a)) return d64_quiet(a);
    if (d64_is_nan(b)) return d64_quiet(b);
    if (d64_exponent_field(b) == 0x7FF) return D64_DEFAULT_NAN;
    return d64_infinity(sign);
  }
  if (d64_exponent_field(b) == 0x7FF) {
    if (d64_is_nan(b)) return d64_quiet(b);
    return d64_signed_zero(sign);
  }
  if (d64_is_zero(b)) return d64_is_zero(a) ? D64_DEFAULT_NAN : d64_infinity(sign);
  if (d64_is_zero(a)) return d64_signed_zero(sign);
  int exp_a, exp_b;
  uvec2 sig_a, sig_b;
  d64_unpack_normalized(a, exp_a, sig_a);
  d64_unpack_normalized(b, exp_b, sig_b);
  int exponent = exp_a - exp_b + 0x3FE;
  if (u64_less(sig_a, sig_b)) {
    exponent -= 1;
    sig_a = u64_shift_left(sig_a, 1u);
  }
  // Long division, one quotient bit per step: 53 kept bits, two more and the remainder as the
  // sticky bit are all that rounding needs.
  uvec2 remainder = sig_a;
  uvec2 quotient = D64_ZERO;
  for (int step = 0; step < 55; ++step) {
    quotient = u64_shift_left(quotient, 1u);
    if (!u64_less(remainder, sig_b)) {
      remainder = u64_sub(remainder, sig_b);
      quotient.x |= 1u;
    }
    remainder = u64_shift_left(remainder, 1u);
  }
  quotient = u64_shift_left(quotient, 8u);
  if (!u64_is_zero(remainder)) quotient.x |= 1u;
  return d64_round_pack(sign, exponent, quotient);
}

// ---- comparison -----------------------------------------------------------------------------

// Unordered comparisons (a NaN operand) are false; +0 equals -0.
bool d64_equal(uvec2 a, uvec2 b) {
  if (d64_is_nan(a) || d64_is_nan(b)) return false;
  return a == b || (d64_is_zero(a) && d64_is_zero(b));
}

bool d64_less(uvec2 a, uvec2 b) {
  if (d64_is_nan(a) || d64_is_nan(b)) return false;
  uint sign_a = d64_sign(a);
  if (sign_a != d64_sign(b)) return sign_a != 0u && !(d64_is_zero(a) && d64_is_zero(b));
  // One sign: the bit patterns order the magnitudes.
  return a != b && (sign_a != 0u ? u64_less(b, a) : u64_less(a, b));
}

bool d64_less_equal(uvec2 a, uvec2 b) {
  return d64_less(a, b) || d64_equal(a, b);
}

// ---- conversions ----------------------------------------------------------------------------

// Exact: every float is a double.
uvec2 d64_from_float_bits(uint f) {
  uint sign = f >> 31;
  uint exponent = (f >> 23) & 0xFFu;
  uint fraction = f & 0x7FFFFFu;
  if (exponent == 0xFFu) {
    if (fraction == 0u) return d64_infinity(sign);
    return uvec2(fraction << 29, (sign << 31) | 0x7FF00000u | D64_QUIET_BIT | (fraction >> 3));
  }
  if (exponent == 0u) {
    if (fraction == 0u) return d64_signed_zero(sign);
    // A subnormal float is a normal double: move its leading bit up to the implicit place.
    uint msb = uint(findMSB(fraction));
    fraction = (fraction << (23u - msb)) & 0x7FFFFFu;
    uint field = msb + 1023u - 149u;  // the value is 1.fraction x 2^(msb - 149)
    return uvec2(fraction << 29, (sign << 31) | (field << 20) | (fraction >> 3));
  }
  return uvec2(fraction << 29, (sign << 31) | ((exponent + 896u) << 20) | (fraction >> 3));
}

uvec2 d64_from_float(float f) {
  return d64_from_float_bits(floatBitsToUint(f));
}

uvec2 d64_from_magnitude(uint sign, uint magnitude) {
  if (magnitude == 0u) return D64_ZERO;
  uint msb = uint(findMSB(magnitude));
  uvec2 sig = u64_shift_left(uvec2(magnitude, 0u), 52u - msb);
  return uvec2(sig.x, (sig.y & 0xFFFFFu) | (sign << 31) | ((1023u + msb) << 20));
}

uvec2 d64_from_uint(uint value) {
  return d64_from_magnitude(0u, value);
}

uvec2 d64_from_int(int value) {
  uint sign = value < 0 ? 1u : 0u;
  uint bits = uint(value);
  return d64_from_magnitude(sign, sign != 0u ? ~bits + 1u : bits);
}

// Rounds to nearest, ties to even, with float subnormal results and overflow to infinity.
uint d64_to_float_bits(uvec2 a) {
  uint sign = d64_sign(a);
  int exponent = d64_exponent_field(a);
  uvec2 fraction = d64_fraction(a);
  if (exponent == 0x7FF) {
    if (u64_is_zero(fraction)) return (sign << 31) | 0x7F800000u;
    return (sign << 31) | 0x7FC00000u | (fraction.y << 3) | (fraction.x >> 29);
  }
  // 30 significant bits: the implicit bit at 30, the float's 23 and 7 rounding bits.
  uint sig = u64_shift_right_sticky(fraction, 22u).x;
  if (exponent == 0 && sig == 0u) return sign << 31;
  sig |= 0x40000000u;
  exponent -= 0x381;
  uint round_bits = sig & 0x7Fu;
  if (uint(exponent) >= 0xFDu) {
    if (exponent < 0) {
      sig = u32_shift_right_sticky(sig, uint(-exponent));
      exponent = 0;
      round_bits = sig & 0x7Fu;
    } else if (exponent > 0xFD || sig + 0x40u >= 0x80000000u) {
      return (sign << 31) | 0x7F800000u;
    }
  }
  sig = (sig + 0x40u) >> 7;
  if (round_bits == 0x40u) sig &= ~1u;
  if (sig == 0u) exponent = 0;
  return (sign << 31) + (uint(exponent) << 23) + sig;
}

float d64_to_float(uvec2 a) {
  return uintBitsToFloat(d64_to_float_bits(a));
}

// Truncates toward zero; from an exponent of 31 on (infinities and NaNs too) the result
// saturates to 2,147,483,647 in magnitude, so the negative limit is -2,147,483,647.
int d64_to_int(uvec2 a) {
  uint sign = d64_sign(a);
  int exponent = d64_exponent_field(a) - 1023;
  if (exponent > 30) return sign != 0u ? -2147483647 : 2147483647;
  if (exponent < 0) return 0;
  uvec2 sig = uvec2(a.x, (a.y & 0xFFFFFu) | 0x100000u);
  int magnitude = int(u64_shift_right(sig, uint(52 - exponent)).x);
  return sign != 0u ? -magnitude : magnitude;
}

#endif  // ZORVANE_EMULATED_DOUBLE_GLSL
