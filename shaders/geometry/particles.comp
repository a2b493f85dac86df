#version 450
#extension GL_GOOGLE_include_directive : require
// One owner's particles interpolated between two ticks and projected in doubles, one thread per
// particle. CPU reference: render/overlays/particle_renderer.cpp:ParticleRenderer::draw_particles.
layout(local_size_x = 64) in;

#include "console_words.glsl"
#include "emulated_double.glsl"

// current = (x, y, z, streak flag << 8 | colour), previous = (x, y, z, 0), in words.
struct Particle {
  ivec4 current;
  ivec4 previous;
};
layout(set = 0, binding = 0, std430) readonly buffer Particles {
  Particle particles[];
};
// current: (x, y, colour, 1 dot, 3 streak from previous, 0 not drawn); previous: (x, y, 0, 1).
layout(set = 1, binding = 0, std430) writeonly buffer Projected {
  ivec4 projected[];
};
// render/gpu/geometry/projection_records.h: ParticleSettings.
layout(set = 2, binding = 0, std140) uniform Settings {
  uvec2 owner_x;  // doubles
  uvec2 owner_y;
  uvec2 owner_z;
  uvec2 alpha;
  uint width;  // logical
  uint height;
  uint count;
  uint padding;
  float eye_x;
  float convergence;
  uvec2 reserved;
};

const int kStreakFlag = 256;

// The pixel of (x, y, z), or false when it is too near, not a number or off the frame (with a
// pixel of margin on the right and bottom for the 2 x 2 block).
bool project_particle(uvec2 x, uvec2 y, uvec2 z, out ivec2 pixel) {
  pixel = ivec2(0);
  if (!d64_valid(z) || d64_sign(z) != 0u || d64_less(z, d64_from_int(256))) return false;
  if (!d64_valid(x) || !d64_valid(y)) return false;
  uvec2 k = d64_from_int(256);
  uvec2 sx = d64_div(d64_mul(x, k), z);
  if (eye_x != 0.0 && convergence > 0.0) {
    uvec2 one = d64_from_int(1);
    uvec2 parallax = d64_sub(d64_div(one, d64_from_float(convergence)), d64_div(one, z));
    sx = d64_add(sx, d64_mul(d64_from_float(256.0 * eye_x), parallax));
  }
  uvec2 sy = d64_div(d64_mul(y, k), z);
  pixel = ivec2(int(width / 2u) + d64_to_int(sx), int(height / 2u) + d64_to_int(sy));
  return pixel.x >= 0 && pixel.y >= 0 && pixel.x < int(width) - 1 && pixel.y < int(height) - 1;
}

// owner + (previous + (current - previous, wrapped to 16 bits) x alpha) on one axis.
uvec2 interpolated(uvec2 owner, int current, int previous) {
  uvec2 move = d64_mul(d64_from_float(float(wrap16(current - previous))), alpha);
  return d64_add(owner, d64_add(d64_from_float(float(previous)), move));
}

void main() {
  uint index = gl_GlobalInvocationID.x;
  if (index >= count) return;
  Particle p = particles[index];
  projected[2u * index] = ivec4(0);
  projected[2u * index + 1u] = ivec4(0);
  ivec2 at;
  if (!project_particle(interpolated(owner_x, p.current.x, p.previous.x),
                        interpolated(owner_y, p.current.y, p.previous.y),
                        interpolated(owner_z, p.current.z, p.previous.z), at)) {
    return;
  }
  int colour = p.current.w & 0xFF;
  if ((p.current.w & kStreakFlag) == 0) {
    projected[2u * index] = ivec4(at, colour, 1);
    return;
  }
  ivec2 from;
  if (!project_particle(d64_add(d64_from_float(float(p.previous.x)), owner_x),
                        d64_add(d64_from_float(float(p.previous.y)), owner_y),
                        d64_add(d64_from_float(float(p.previous.z)), owner_z), from)) {
    return;
  }
  projected[2u * index] = ivec4(at, colour, 3);
  projected[2u * index + 1u] = ivec4(from, 0, 1);
}
