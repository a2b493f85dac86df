// The image stages of the effects kernel: tone (1), chromatic aberration (2), model smoothing (3), anti-aliasing (5), model lighting (6), bloom (7 to 12), the 2D filter (13, 14) and the layer splits (16, 17).
// Not built yet: the chain refuses settings that ask for them, so no dispatch reaches here.

bool run_image_stage() {
  return false;
}
