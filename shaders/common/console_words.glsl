// The coprocessor's 16-bit word arithmetic on 32-bit integers, as simulation/math/fixed_point.h
// writes it on the CPU: every sum and product keeps its low 16 bits as a signed value.
#ifndef CONSOLE_WORDS_GLSL
#define CONSOLE_WORDS_GLSL

// The low 16 bits of `value`, sign-extended.
int wrap16(int value) {
  return bitfieldExtract(value, 0, 16);
}

// (a x b) >> 15 wrapped: a Q15 product of two words (the shift is arithmetic).
int multiply_q15(int a, int b) {
  return wrap16((wrap16(a) * wrap16(b)) >> 15);
}

#endif
