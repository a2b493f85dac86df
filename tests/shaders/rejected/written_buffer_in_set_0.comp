#version 450
layout(local_size_x = 64) in;
layout(set = 0, binding = 0, std430) buffer Words { uint words[]; };
void main() { words[gl_GlobalInvocationID.x] = 1u; }
