#version 450
layout(local_size_x = 64) in;
layout(set = 1, binding = 0, std430) buffer Words { uint words[]; };
layout(set = 2, binding = 0, std140) uniform Parameters { uint scale; };
void main() { words[0] = uint(double(words[1]) * double(scale)); }
