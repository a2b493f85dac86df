#include "platform/spc/dsp_brr.h"

namespace tavi_spc {

std::int32_t decode_brr_sample(int nybble, std::uint8_t header, std::int32_t previous,
                               std::int32_t older) {
  const int shift = header >> 4;
  // Range 0-12 shifts the nybble left (the result is at half scale); 13-15 are invalid ranges
  // that give -2048 for negative nybbles and 0 otherwise.
  int sample = (nybble * (1 << shift)) >> 1;
  if (shift >= 13) sample = nybble < 0 ? -0x800 : 0;

  const int p1 = previous;
  const int p2 = older >> 1;
  switch ((header >> 2) & 3) {
    case 1:  // s + p1 * 15/16
      sample += p1 >> 1;
      sample += (-p1) >> 5;
      break;
    case 2:  // s + p1 * 61/32 - p2 * 15/16
      sample += p1 - p2;
      sample += p2 >> 4;
      sample += (p1 * -3) >> 6;
      break;
    case 3:  // s + p1 * 115/64 - p2 * 13/16
      sample += p1 - p2;
      sample += (p1 * -13) >> 7;
      sample += (p2 * 3) >> 4;
      break;
    default:
      break;
  }
  if (sample > 0x7FFF) sample = 0x7FFF;
  if (sample < -0x8000) sample = -0x8000;
  return static_cast<std::int16_t>(sample * 2);
}

}  // namespace tavi_spc
