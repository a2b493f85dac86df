// IEEE doubles held as two 32-bit words (SDL's shaders have no 64-bit types), low word first.
#ifndef DOUBLE_WORDS_GLSL
#define DOUBLE_WORDS_GLSL

// The float nearest to the double (ties to even), as a C++ static_cast<float> rounds: overflow
// gives infinity of the double's sign, values below the float range round through the
// subnormals, and every NaN becomes the quiet NaN 0x7FC00000.
float double_words_to_float(uint low, uint high) {
  const uint sign = high & 0x80000000u;
  const uint exponent = (high >> 20) & 0x7FFu;
  const uint fraction_high = high & 0xFFFFFu;
  if (exponent == 0x7FFu) {
    return uintBitsToFloat((fraction_high | low) != 0u ? 0x7FC00000u : sign | 0x7F800000u);
  }
  // Zero and the double subnormals lie far below half the smallest float subnormal.
  if (exponent == 0u) return uintBitsToFloat(sign);
  const int biased = int(exponent) - 1023 + 127;
  if (biased >= 255) return uintBitsToFloat(sign | 0x7F800000u);
  // The 53-bit significand (21 bits in the high word) keeps 24 bits for a normal float, fewer
  // for a subnormal one.
  const uint significand_high = fraction_high | 0x100000u;
  const int shift = biased >= 1 ? 29 : 30 - biased;
  if (shift > 54) return uintBitsToFloat(sign);
  uint kept;
  bool above_half;
  bool tie;
  if (shift < 32) {
    kept = (significand_high << (32 - shift)) | (low >> shift);
    const uint rest = low & ((1u << shift) - 1u);
    const uint halfway = 1u << (shift - 1);
    above_half = rest > halfway;
    tie = rest == halfway;
  } else if (shift == 32) {
    kept = significand_high;
    above_half = low > 0x80000000u;
    tie = low == 0x80000000u;
  } else {
    const int high_shift = shift - 32;
    kept = significand_high >> high_shift;
    const uint rest = significand_high & ((1u << high_shift) - 1u);
    const uint halfway = 1u << (high_shift - 1);
    above_half = rest > halfway || (rest == halfway && low != 0u);
    tie = rest == halfway && low == 0u;
  }
  // A normal float's kept bits include the implicit one, which the exponent field absorbs; a
  // carry out of the fraction moves into the exponent, up to infinity.
  uint bits = biased >= 1 ? (uint(biased - 1) << 23) + kept : kept;
  if (above_half || (tie && (kept & 1u) != 0u)) ++bits;
  return uintBitsToFloat(sign | bits);
}

#endif
