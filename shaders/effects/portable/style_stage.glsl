// The style stages of the effects kernel: the frame styles (4).
// Not built yet: the chain refuses settings that ask for them, so no dispatch reaches here.

bool run_style_stage() {
  return false;
}
