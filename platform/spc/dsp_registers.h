// S-DSP register addresses ($F2 index) and the 16-bit saturation the chip applies in its sums.
#ifndef ZORVANE_PLATFORM_SPC_DSP_REGISTERS_H
#define ZORVANE_PLATFORM_SPC_DSP_REGISTERS_H

#include <algorithm>

namespace tavi_spc {

// Voice registers: voice * $10 + index.
constexpr int kVolumeLeft = 0x0;  // VOL (R) follows
constexpr int kPitchLow = 0x2;
constexpr int kPitchHigh = 0x3;
constexpr int kSourceNumber = 0x4;
constexpr int kAdsr1 = 0x5;
constexpr int kAdsr2 = 0x6;
constexpr int kGain = 0x7;
constexpr int kEnvx = 0x8;
constexpr int kOutx = 0x9;

// Global registers.
constexpr int kMainVolumeLeft = 0x0C;  // MVOL (R) at $1C
constexpr int kEchoVolumeLeft = 0x2C;  // EVOL (R) at $3C
constexpr int kKon = 0x4C;
constexpr int kKoff = 0x5C;
constexpr int kFlg = 0x6C;
constexpr int kEndx = 0x7C;
constexpr int kEchoFeedback = 0x0D;
constexpr int kPmon = 0x2D;
constexpr int kNon = 0x3D;
constexpr int kEon = 0x4D;
constexpr int kDir = 0x5D;
constexpr int kEsa = 0x6D;
constexpr int kEdl = 0x7D;
constexpr int kFirFirst = 0x0F;  // tap n at $nF

inline int clamp16(int value) {
  return std::clamp(value, -0x8000, 0x7FFF);
}

}  // namespace tavi_spc

#endif
