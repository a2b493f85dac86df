#version 450
// Toolchain check: out[i] = in[i] * 3 + 1 over one storage buffer pair.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0, std430) readonly buffer Source { uint source_words[]; };
layout(set = 1, binding = 0, std430) writeonly buffer Destination { uint destination_words[]; };

void main() {
  uint index = gl_GlobalInvocationID.x;
  if (index < source_words.length()) {
    destination_words[index] = source_words[index] * 3u + 1u;
  }
}
