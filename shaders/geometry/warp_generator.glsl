// The colour-warp generator of the GPU model road, shared by the stages that draw descriptors.
// CPU reference: render/software/colour_warp.h:ColourWarp::next.

const uint kWarpNone = 0xFFFFFFFFu;

// The next descriptor of the generator state (carry, value). Values whose top bits read 0b10
// are refused, 32 times at most; then the last one with bit 15 cleared.
uint warp_next(inout uint carry, inout uint value) {
  uint v = value;
  for (uint attempt = 0u; attempt < 32u; ++attempt) {
    const uint swapped = ((v & 0xFFu) << 8) | (v >> 8);
    const uint t = ((carry << 15) | (swapped >> 1)) + v;
    const uint u = (t & 0xFFFFu) + v + (t > 0xFFFFu ? 1u : 0u);
    carry = u > 0xFFFFu ? 1u : 0u;
    v = (u + 1u) & 0xFFFFu;
    if ((v & 0xC000u) != 0x8000u) {
      value = v;
      return v;
    }
  }
  value = v;
  return v & 0x7FFFu;
}
