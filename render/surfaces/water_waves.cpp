/*
 * Evaluates the three water waves and searches for the surface point whose refracted light reaches
 * a receiver. water_caustic_sample calls wave_slopes afresh at each step, since the landing error
 * needs the slopes and its Jacobian needs their derivatives. No state is kept between calls.
 */
#include "render/surfaces/water_waves.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render::caustics_detail {

namespace {

// 1 / ((k f)^4 + 1): fades a feature of spatial frequency k.
float fade(float k, float footprint) {
  const float x = k * footprint;
  const float x2 = x * x;
  return 1.0F / (x2 * x2 + 1.0F);
}

}  // namespace

WaveSlopes wave_slopes(float a, float b, float time, float footprint) {
  const float phase_c = -0.8F * time + 0.018F * a + 0.011F * b;
  const float phase_d = 1.2F * time + 0.047F * a - 0.025F * b;
  const float phase_e = -0.65F * time + 0.022F * b - 0.009F * a;
  const float c = std::cos(phase_c), sin_c = std::sin(phase_c);
  const float d = std::cos(phase_d), sin_d = std::sin(phase_d);
  const float e = std::cos(phase_e), sin_e = std::sin(phase_e);
  const float w054 = fade(0.054F, footprint);
  const float w024 = fade(0.024F, footprint);
  const float w022 = fade(0.022F, footprint);
  WaveSlopes s;
  s.a = 0.025F * d * w054 + 0.055F * c * w022;
  s.b = -0.02F * d * w054 + 0.045F * e * w024;
  // d cos(phase) = -sin(phase) d phase.
  s.da_du = 0.025F * w054 * (-0.047F * sin_d) + 0.055F * w022 * (-0.018F * sin_c);
  // The wave of phase_c tilts only a and that of phase_e only b, so da_dv and db_du differ in
  // general and both are needed. Amplitudes and weights here must match those of the slopes above.
  s.da_dv = 0.025F * w054 * (0.025F * sin_d) + 0.055F * w022 * (-0.011F * sin_c);
  s.db_du = -0.02F * w054 * (-0.047F * sin_d) + 0.045F * w024 * (0.009F * sin_e);
  s.db_dv = -0.02F * w054 * (0.025F * sin_d) + 0.045F * w024 * (-0.022F * sin_e);
  return s;
}

CausticSample water_caustic_sample(float u, float v, float time, float depth, float footprint) {
  if (!(depth > 0)) return {0, u, v};
  footprint = std::max(footprint, 0.0F);
  // Starts right above the receiver, which is already the answer for flat water.
  float pu = u, pv = v;
  float det = 1;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const WaveSlopes s = wave_slopes(pu, pv, time, footprint);
    // Light along the depth axis through slopes s lands displaced by depth x q(A) x s, with
    // A = |s|^2, B = sqrt(1 + 0.4375 A) and q = (0.75 - B) / (B + 0.75 A).
    const float area = s.a * s.a + s.b * s.b;
    const float root = std::sqrt(1.0F + 0.4375F * area);
    const float denominator = root + kWaterIndex * area;
    // For small slopes q is about -0.25: at depth 640 a slope of 0.08 shifts the light by about
    // -12.8 units. The denominator is at least 1.
    const float q = (kWaterIndex - root) / denominator;
    const float droot = 0.4375F / (2.0F * root);
    const float dq = (-droot * denominator - (kWaterIndex - root) * (droot + kWaterIndex)) /
                     (denominator * denominator);
    const float darea_du = 2.0F * (s.a * s.da_du + s.b * s.db_du);
    const float darea_dv = 2.0F * (s.a * s.da_dv + s.b * s.db_dv);
    const float fu = pu + depth * q * s.a - u;
    const float fv = pv + depth * q * s.b - v;
    const float j00 = 1.0F + depth * (q * s.da_du + s.a * dq * darea_du);
    const float j01 = depth * (q * s.da_dv + s.a * dq * darea_dv);
    const float j10 = depth * (q * s.db_du + s.b * dq * darea_du);
    const float j11 = 1.0F + depth * (q * s.db_dv + s.b * dq * darea_dv);
    const float signed_det = j00 * j11 - j01 * j10;
    det = std::abs(signed_det);
    // Leaves before dividing by a nearly zero determinant; below 0.08 the gain is at its cap of 6
    // anyway.
    if (det < kFocusedDeterminant) break;
    // Cramer's rule needs the determinant's sign, while the brightness uses only its size.
    const float du = (j11 * fu - j01 * fv) / signed_det;
    const float dv = (j00 * fv - j10 * fu) / signed_det;
    pu -= std::clamp(du, -kNewtonStepLimit, kNewtonStepLimit);
    pv -= std::clamp(dv, -kNewtonStepLimit, kNewtonStepLimit);
  }
  // A determinant of 0.5 doubles the light and 2 halves it.
  const float gain = std::min(1.0F / std::max(det, 1.0F / 6.0F), 6.0F);
  return {caustic_fade(depth) * gain, pu, pv};
}

}  // namespace zorvane::render::caustics_detail
