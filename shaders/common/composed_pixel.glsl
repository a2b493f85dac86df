// The composed pixel word the compositor leaves for the passes after it: palette index in bits
// 0-7, layer tag in bits 8-15, surface palette index in bits 16-23, surface present in bit 24,
// scene coverage in bit 25 and two flags carried from the shown value in bits 27 and 28. A world
// pixel is one of the 3D scene: tag 0 (models), 3 (dust), 4 (textured spans) or 5 (alternate
// layer); tag 1 is the HUD and 2D overlays, tag 2 background layer 2.
#ifndef COMPOSED_PIXEL_GLSL
#define COMPOSED_PIXEL_GLSL

const uint kTagHud = 1u;
const uint kTagBackground = 2u;
const uint kSurfaceBits = 0x01FF0000u;  // bits 16-24
const uint kSceneCoverageBit = 1u << 25u;
const uint kShownFlag27 = 1u << 27u;
const uint kShownFlag28 = 1u << 28u;

uint pixel_tag(uint word) {
  return (word >> 8u) & 0xFFu;
}

bool world_tag(uint tag) {
  return tag == 0u || tag == 3u || tag == 4u || tag == 5u;
}

bool world_pixel(uint word) {
  return world_tag(pixel_tag(word));
}

// Finite by the bits, so that no compiler folds the test away.
bool finite_value(float value) {
  return (floatBitsToUint(value) & 0x7F800000u) != 0x7F800000u;
}

#endif
