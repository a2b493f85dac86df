// The colour-warp generator of the GPU model road, shared by the stages that draw descriptors.
// CPU reference: render/software/colour_warp.h:ColourWarp::next.
//
// These stages run on one thread, and the software device ends a shader's loops once their
// iterations, counted together, pass 65,535: long runs go in blocks whose inner loops it unrolls
// or in steps of four written out, and the generator's retries are unrolled.

const uint kWarpNone = 0xFFFFFFFFu;

// The generator state: the carry and the last value.
uint warp_carry = 0u;
uint warp_value = 0u;

void warp_start(uint seed) {
  warp_carry = 0u;
  warp_value = seed & 0xFFFFu;
}

// One step: bytes swapped, rotated right through the carry, the old value added twice (the
// second time with the first sum's carry), plus one.
void warp_step() {
  const uint v = warp_value;
  const uint swapped = ((v & 0xFFu) << 8) | (v >> 8);
  const uint t = ((warp_carry << 15) | (swapped >> 1)) + v;
  const uint u = (t & 0xFFFFu) + v + (t > 0xFFFFu ? 1u : 0u);
  warp_carry = u > 0xFFFFu ? 1u : 0u;
  warp_value = (u + 1u) & 0xFFFFu;
}

bool warp_refused(uint value) {
  return (value & 0xC000u) == 0x8000u;
}

// The next descriptor. Values whose top bits read 0b10 are refused, 32 times at most; then the
// last one with bit 15 cleared.
uint warp_next() {
  warp_step();
  // A fixed count without an exit, so that the software device unrolls it.
  for (uint attempt = 1u; attempt < 32u; ++attempt) {
    if (warp_refused(warp_value)) warp_step();
  }
  return warp_refused(warp_value) ? warp_value & 0x7FFFu : warp_value;
}
