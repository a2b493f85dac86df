// SSE2 building blocks of the fast frame-style rows: eight 16-bit lanes per register, one pixel
// per lane, the channels in registers of their own. The integer styles stay exact: products are
// kept below 2^16 and every division by a constant is a multiply-high whose exactness over the
// lane's range is proven when the program is compiled.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace zorvane::render::lanes {

using V = __m128i;

inline V splat(int v) {
  return _mm_set1_epi16(static_cast<int16_t>(v));
}
inline V zero() {
  return _mm_setzero_si128();
}
inline V add(V a, V b) {
  return _mm_add_epi16(a, b);
}
inline V sub(V a, V b) {
  return _mm_sub_epi16(a, b);
}
// The low 16 bits of the product: exact while the product fits the lane.
inline V mul(V a, V b) {
  return _mm_mullo_epi16(a, b);
}
inline V mul(V a, int b) {
  return _mm_mullo_epi16(a, splat(b));
}
inline V add(V a, int b) {
  return _mm_add_epi16(a, splat(b));
}
inline V sub(int a, V b) {
  return _mm_sub_epi16(splat(a), b);
}
// Signed minimum and maximum (every lane value here lies within -32768..32767).
inline V min(V a, V b) {
  return _mm_min_epi16(a, b);
}
inline V max(V a, V b) {
  return _mm_max_epi16(a, b);
}
inline V min(V a, int b) {
  return _mm_min_epi16(a, splat(b));
}
inline V max(V a, int b) {
  return _mm_max_epi16(a, splat(b));
}
inline V clamp_byte(V a) {
  return max(min(a, 255), 0);
}
inline V abs(V a) {
  const V sign = _mm_srai_epi16(a, 15);
  return _mm_sub_epi16(_mm_xor_si128(a, sign), sign);
}
template <int N>
inline V shr(V a) {
  return _mm_srli_epi16(a, N);
}
template <int N>
inline V shl(V a) {
  return _mm_slli_epi16(a, N);
}
inline V bits(V a, int mask) {
  return _mm_and_si128(a, splat(mask));
}
// Masks: every bit of a lane set or clear.
inline V gt(V a, V b) {
  return _mm_cmpgt_epi16(a, b);
}
inline V gt(V a, int b) {
  return _mm_cmpgt_epi16(a, splat(b));
}
inline V lt(V a, int b) {
  return _mm_cmplt_epi16(a, splat(b));
}
inline V eq(V a, V b) {
  return _mm_cmpeq_epi16(a, b);
}
inline V eq(V a, int b) {
  return _mm_cmpeq_epi16(a, splat(b));
}
inline V both(V a, V b) {
  return _mm_and_si128(a, b);
}
inline V either(V a, V b) {
  return _mm_or_si128(a, b);
}
inline V negate(V mask) {
  return _mm_xor_si128(mask, _mm_set1_epi32(-1));
}
// `yes` where the mask is set, `no` elsewhere.
inline V select(V mask, V yes, V no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline V select(V mask, int yes, V no) {
  return select(mask, splat(yes), no);
}
inline V select(V mask, V yes, int no) {
  return select(mask, yes, splat(no));
}
// The value where the mask is set, 0 elsewhere.
inline V only(V mask, V value) {
  return _mm_and_si128(mask, value);
}
inline V only(V mask, int value) {
  return _mm_and_si128(mask, splat(value));
}
// The value where the mask is clear, 0 elsewhere.
inline V unless(V mask, V value) {
  return _mm_andnot_si128(mask, value);
}
inline bool none(V mask) {
  return _mm_movemask_epi8(mask) == 0;
}

// Multiply-high constants for floor(x / D) over 0 <= x <= Max: floor(x m / 2^(16 + Shift)).
struct Reciprocal {
  uint32_t multiplier = 0;
  int shift = -1;
};

constexpr Reciprocal find_reciprocal(uint32_t divisor, uint32_t max) {
  for (int shift = 0; shift < 16; ++shift) {
    const uint64_t scale = uint64_t{1} << (16 + shift);
    const uint64_t m = (scale + divisor - 1) / divisor;
    if (m > 0xFFFF) break;
    bool exact = true;
    for (uint64_t x = 0; x <= max && exact; ++x) exact = (x * m) / scale == x / divisor;
    if (exact) return {static_cast<uint32_t>(m), shift};
  }
  return {};
}

// floor(x / D) for lanes holding 0..Max (at most 65535, read as unsigned).
template <uint32_t D, uint32_t Max>
inline V div(V x) {
  if constexpr (D == 1) {
    return x;
  } else if constexpr ((D & (D - 1)) == 0) {
    return _mm_srli_epi16(x, __builtin_ctz(D));
  } else {
    constexpr Reciprocal r = find_reciprocal(D, Max);
    static_assert(r.shift >= 0, "no exact multiply-high for this divisor and range");
    const V high = _mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<int16_t>(r.multiplier)));
    return _mm_srli_epi16(high, r.shift);
  }
}

// Division truncating toward zero, as C++'s `/`, for lanes holding -Max..Max.
template <uint32_t D, uint32_t Max>
inline V div_signed(V x) {
  const V sign = _mm_srai_epi16(x, 15);
  const V q = div<D, Max>(_mm_sub_epi16(_mm_xor_si128(x, sign), sign));
  return _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
}

// x mod D for lanes holding 0..Max.
template <uint32_t D, uint32_t Max>
inline V mod(V x) {
  return sub(x, mul(div<D, Max>(x), static_cast<int>(D)));
}

// floor(numerator / divisor) lane by lane for numerators below 2^24 read as unsigned 16-bit and
// divisors 1..255: the single-float quotient is correctly rounded, and below 2^24 it never
// rounds across a whole number.
inline V divide(V numerator, V divisor) {
  const V z = zero();
  const auto half = [](V n, V d) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
  };
  const V low = half(_mm_unpacklo_epi16(numerator, z), _mm_unpacklo_epi16(divisor, z));
  const V high = half(_mm_unpackhi_epi16(numerator, z), _mm_unpackhi_epi16(divisor, z));
  return _mm_packs_epi32(low, high);
}

// Single-float reciprocals of eight divisors 1..255, to divide several numerators by one divisor
// with one division: (1 + 2^-20) / divisor, rounded. The reciprocal is at least 1 / divisor, so a
// multiple of the divisor never falls below its quotient; for numerators below 2^16 the excess
// stays below 2^-3 / divisor, so no product reaches the next whole number.
struct Reciprocals {
  __m128 low, high;
};

inline Reciprocals reciprocals(V divisor) {
  const V z = zero();
  const __m128 above_one = _mm_set1_ps(1.0f + 0x1p-20f);
  return {_mm_div_ps(above_one, _mm_cvtepi32_ps(_mm_unpacklo_epi16(divisor, z))),
          _mm_div_ps(above_one, _mm_cvtepi32_ps(_mm_unpackhi_epi16(divisor, z)))};
}

// floor(numerator / divisor) lane by lane for numerators 0..65535 (read as unsigned), with the
// divisors' reciprocals; quotients past 32767 saturate.
inline V divide(V numerator, const Reciprocals& divisor) {
  const V z = zero();
  const auto half = [](V n, __m128 r) {
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), r));
  };
  return _mm_packs_epi32(half(_mm_unpacklo_epi16(numerator, z), divisor.low),
                         half(_mm_unpackhi_epi16(numerator, z), divisor.high));
}

// The mean of `count` (1..12) samples of 0..255 whose sum is `sum`, rounded down, for the three
// channels at once: the sums times the rounded reciprocal of the count. For these counts the
// reciprocal rounds up and the product stays below the next whole number.
inline void mean_of(const V sums[3], V count, V out[3]) {
  const V z = zero();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 low = _mm_div_ps(one, _mm_cvtepi32_ps(_mm_unpacklo_epi16(count, z)));
  const __m128 high = _mm_div_ps(one, _mm_cvtepi32_ps(_mm_unpackhi_epi16(count, z)));
  for (int k = 0; k < 3; ++k) {
    const V l = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(sums[k], z)), low));
    const V h = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(sums[k], z)), high));
    out[k] = _mm_packs_epi32(l, h);
  }
}

// Eight RGBA pixels (two registers of four) as channel lanes, and back. Channels are 0..255.
struct Pixels8 {
  V r, g, b, a;
};

inline Pixels8 split(V low, V high) {
  const V byte = _mm_set1_epi32(0xFF);
  const auto channel = [&](int shift) {
    const V l = _mm_and_si128(_mm_srli_epi32(low, shift), byte);
    const V h = _mm_and_si128(_mm_srli_epi32(high, shift), byte);
    return _mm_packs_epi32(l, h);
  };
  return {channel(0), channel(8), channel(16),
          _mm_packs_epi32(_mm_srli_epi32(low, 24), _mm_srli_epi32(high, 24))};
}

inline Pixels8 load8(const uint8_t* rgba) {
  return split(_mm_loadu_si128(reinterpret_cast<const V*>(rgba)),
               _mm_loadu_si128(reinterpret_cast<const V*>(rgba + 16)));
}

// Stores red, green and blue (0..255) as colour words; the fourth byte is 0.
inline void store8(uint32_t* out, V r, V g, V b) {
  const V rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
  _mm_storeu_si128(reinterpret_cast<V*>(out), _mm_unpacklo_epi16(rg, b));
  _mm_storeu_si128(reinterpret_cast<V*>(out + 4), _mm_unpackhi_epi16(rg, b));
}

inline V load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const V*>(p));
}

// Eight bytes as lanes.
inline V load_bytes8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(p)), zero());
}

// The luma sum S = 77 R + 150 G + 29 B (0..65280, read as unsigned) and L = S >> 8.
inline V luma_sum(const Pixels8& p) {
  return add(add(mul(p.r, 77), mul(p.g, 150)), mul(p.b, 29));
}
inline V luma(const Pixels8& p) {
  return shr<8>(luma_sum(p));
}

// The luma sums S of four RGBA pixels as 32-bit lanes: red and blue, and green, taken as 16-bit
// pairs and weighed with one multiply-add each.
inline V luma_sums4(V pixels) {
  const V red_blue = _mm_and_si128(pixels, _mm_set1_epi32(0x00FF00FF));
  const V green_alpha = _mm_srli_epi16(pixels, 8);
  return _mm_add_epi32(_mm_madd_epi16(red_blue, _mm_set1_epi32(77 | 29 << 16)),
                       _mm_madd_epi16(green_alpha, _mm_set1_epi32(150)));
}

// L of sixteen RGBA pixels, as bytes.
inline void store_lumas16(const uint8_t* rgba, uint8_t* out) {
  const auto four = [&](int q) { return _mm_srli_epi32(luma_sums4(load16(rgba + 16 * q)), 8); };
  const V low = _mm_packs_epi32(four(0), four(1));
  const V high = _mm_packs_epi32(four(2), four(3));
  _mm_storeu_si128(reinterpret_cast<V*>(out), _mm_packus_epi16(low, high));
}

}  // namespace zorvane::render::lanes

#endif
