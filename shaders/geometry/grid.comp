#version 450
#extension GL_GOOGLE_include_directive : require
// The ground grid's 15 x 15 lattice points projected in the coprocessor's words, one thread per
// point. CPU reference: render/overlays/ground_grid.cpp:DustRenderer::project_source_grid.
layout(local_size_x = 64) in;

#include "console_words.glsl"
#include "unfolded_uniforms.glsl"

// Per lattice point: {screen x, y, depth, 1 drawn}, or {0, 0, depth, 0}.
layout(set = 1, binding = 0, std430) writeonly buffer Projected {
  ivec4 projected[];
};
struct GridValues {
  ivec4 origin;  // the lattice's first point, then one cell along x and along z, in words
  ivec4 x_step;
  ivec4 z_step;
  uint width;  // logical
  uint height;
  float eye_x;
  float convergence;
};
// Read at an index the software device cannot fold (unfolded_uniforms.glsl): the stereo branch
// would otherwise cost a compilation every frame.
layout(set = 2, binding = 0, std140) uniform Grid {
  GridValues grid_rows[1];
};

const uint kGridSide = 15u;
const int kNearestDepth = 256;
const int kFarDepth = 12287;

void main() {
  const GridValues grid = grid_rows[unfolded_uniform_row()];
  const ivec4 origin = grid.origin;
  const ivec4 x_step = grid.x_step;
  const ivec4 z_step = grid.z_step;
  const uint width = grid.width;
  const uint height = grid.height;
  const float eye_x = grid.eye_x;
  const float convergence = grid.convergence;
  const uint index = gl_GlobalInvocationID.x;
  if (index >= kGridSide * kGridSide) return;
  const ivec3 p = origin.xyz + x_step.xyz * int(index % kGridSide) +
                  z_step.xyz * int(index / kGridSide);
  const int z = wrap16(p.z);
  projected[index] = ivec4(0, 0, z, 0);
  if (z <= kNearestDepth) return;
  const int far = min(z, kFarDepth);
  const int r = wrap16(0x7FFF00 / (far & ~1));
  int x = wrap16(multiply_q15(p.x, r) + int(width / 2u));
  const int y = wrap16(multiply_q15(p.y, r) + int(height / 2u));
  if (eye_x != 0.0 && convergence > 0.0) {
    // The stereo eye's parallax, in single precision.
    precise const float shifted = float(x) + 256.0 * eye_x * (1.0 / convergence - 1.0 / float(far));
    x = int(floor(shifted + 0.5));
  }
  if (x >= 0 && x < int(width) && y >= 0 && y < int(height)) projected[index] = ivec4(x, y, z, 1);
}
