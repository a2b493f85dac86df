#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, rgba8) uniform readonly image2D picture;
layout(set = 1, binding = 0, std430) writeonly buffer Words { uint words[]; };
void main() { words[0] = uint(imageLoad(picture, ivec2(0)).r); }
