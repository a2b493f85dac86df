#version 450
#extension GL_GOOGLE_include_directive : require
// The parallel clear before span emission: one thread per span command (its rectangle made empty)
// and per coverage-mask word after the caller's prefix, so that the span threads need not clear
// their own rows. CPU reference: none (the span stage's clear rule, written in the span tests).
layout(local_size_x = 128) in;

// 24 words per span command; the first four are its rectangle.
layout(set = 1, binding = 0, std430) buffer Commands {
  uint command_words[];
};
layout(set = 1, binding = 1, std430) buffer Masks {
  uint mask_words[];
};
layout(set = 2, binding = 0, std140) uniform ClearSettings {
  uint row_count;
  uint mask_word_count;
  uint mask_offset;
  uint dispatch_row_stride;
};

void main() {
  const uint i = gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * dispatch_row_stride;
  if (i < row_count) {
    for (uint w = 0u; w < 4u; ++w) command_words[i * 24u + w] = 0u;
  }
  if (i < mask_word_count) mask_words[mask_offset / 4u + i] = 0u;
}
