// The water's wave field and the caustic search over it. The GPU water kernels evaluate the
// same formulas in f32 with these constants; every power is a product of squares, so both roads
// round alike.
#pragma once

#include <cmath>

namespace zorvane::render::caustics_detail {

// Relative refractive index from air into water.
inline constexpr float kWaterIndex = 0.75F;
// Depth over which the caustics fade by 1/e.
inline constexpr float kCausticFadeDepth = 1600.0F;
inline constexpr int kNewtonSteps = 4;
inline constexpr float kFocusedDeterminant = 0.08F;  // the light is focused below this
inline constexpr float kNewtonStepLimit = 24.0F;

// The slopes of the surface along its two horizontal axes at (a, b), with their derivatives.
struct WaveSlopes {
  float a = 0;  // along u_axis
  float b = 0;  // along v_axis
  float da_du = 0;
  float da_dv = 0;
  float db_du = 0;
  float db_dv = 0;
};

// Three cosine waves, each faded by 1 / ((k f)^4 + 1) for its spatial frequency k as the
// footprint f (the world size one sample stands for) grows.
WaveSlopes wave_slopes(float a, float b, float time, float footprint);

inline float caustic_fade(float depth) {
  return std::exp(-depth / kCausticFadeDepth);
}

struct CausticSample {
  float intensity = 0;
  float u = 0;  // the surface point whose refracted light reaches the receiver
  float v = 0;
};

// The light falls straight down through the surface; a Newton search (at most four steps, each
// clamped to 24 units) finds the surface point whose refracted light lands on the receiver at
// (u, v), `depth` below the surface. The intensity grows where the map from surface to floor
// focuses (a small Jacobian determinant): exp(-depth / 1600) x min(1 / max(det, 1/6), 6).
// A depth that is not positive gives intensity 0 at (u, v).
CausticSample water_caustic_sample(float u, float v, float time, float depth, float footprint);

}  // namespace zorvane::render::caustics_detail
