#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, std430) readonly buffer Source { uint source_words[]; };
layout(set = 0, binding = 1) uniform sampler2D picture;
layout(set = 1, binding = 0, std430) writeonly buffer Words { uint words[]; };
void main() { words[0] = source_words[0] + uint(texture(picture, vec2(0.5)).r); }
