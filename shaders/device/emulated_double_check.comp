#version 450
// Runs every operation of the emulated-double library over a table of operand pairs, so a test
// can compare each result word for word with the CPU's doubles.
#extension GL_GOOGLE_include_directive : require
#include "emulated_double.glsl"

layout(local_size_x = 64) in;

// Per case: a (low, high), b (low, high).
layout(set = 0, binding = 0, std430) readonly buffer Operands { uvec4 operands[]; };
// Per case, 18 words: a + b, a - b, a x b, a / b (two words each), float(a) bits, int(a),
// double(float bits a.low), double(int a.low), double(uint a.low) (two words each), the flags
// below and a spare word.
layout(set = 1, binding = 0, std430) writeonly buffer Results { uint results[]; };
layout(set = 2, binding = 0) uniform Count { uint case_count; };

const uint kWords = 18u;

void store(uint base, uint word, uvec2 value) {
  results[base + word] = value.x;
  results[base + word + 1u] = value.y;
}

void main() {
  uint index = gl_GlobalInvocationID.x;
  if (index >= case_count) return;
  uvec2 a = operands[index].xy;
  uvec2 b = operands[index].zw;
  uint base = index * kWords;
  uvec2 sum = d64_add(a, b);
  uvec2 difference = d64_sub(a, b);
  uvec2 product = d64_mul(a, b);
  uvec2 quotient = d64_div(a, b);
  store(base, 0u, sum);
  store(base, 2u, difference);
  store(base, 4u, product);
  store(base, 6u, quotient);
  results[base + 8u] = d64_to_float_bits(a);
  results[base + 9u] = uint(d64_to_int(a));
  store(base, 10u, d64_from_float_bits(a.x));
  store(base, 12u, d64_from_int(int(a.x)));
  store(base, 14u, d64_from_uint(a.x));
  uint flags = (d64_less(a, b) ? 1u : 0u) | (d64_less_equal(a, b) ? 2u : 0u) |
               (d64_equal(a, b) ? 4u : 0u) | (d64_valid(a) ? 8u : 0u) |
               (d64_valid(sum) ? 16u : 0u) | (d64_valid(difference) ? 32u : 0u) |
               (d64_valid(product) ? 64u : 0u) | (d64_valid(quotient) ? 128u : 0u);
  results[base + 16u] = flags;
  results[base + 17u] = 0u;
}
