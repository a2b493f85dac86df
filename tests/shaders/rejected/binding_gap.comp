#version 450
layout(local_size_x = 64) in;
layout(set = 0, binding = 1, std430) readonly buffer Source { uint source_words[]; };
layout(set = 1, binding = 0, std430) writeonly buffer Words { uint words[]; };
void main() { words[gl_GlobalInvocationID.x] = source_words[0]; }
