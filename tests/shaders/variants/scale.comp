#version 450
#extension GL_GOOGLE_include_directive : require
// Scales words by SCALE (a compile definition of each variant) and adds OFFSET (one definition
// of the whole shader).
layout(local_size_x = 64) in;

#include "dispatch_rows.glsl"

layout(set = 0, binding = 0, std430) readonly buffer Source { uint source_words[]; };
layout(set = 1, binding = 0, std430) writeonly buffer Destination { uint destination_words[]; };
layout(set = 2, binding = 0, std140) uniform Parameters { uint word_count; };

void main() {
  uint index = row_dispatch_index();
  if (index < word_count) destination_words[index] = source_words[index] * SCALE + OFFSET;
}
