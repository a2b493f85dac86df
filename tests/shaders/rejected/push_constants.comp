#version 450
layout(local_size_x = 64) in;
layout(push_constant) uniform Parameters { uint scale; };
layout(set = 1, binding = 0, std430) buffer Words { uint words[]; };
void main() { words[0] = scale; }
