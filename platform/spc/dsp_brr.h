// BRR sample decoding: 9-byte blocks of a header (range in bits 4-7, filter in bits 2-3, loop in
// bit 1, end in bit 0) and sixteen signed 4-bit samples, high nybble first.
#ifndef ZORVANE_PLATFORM_SPC_DSP_BRR_H
#define ZORVANE_PLATFORM_SPC_DSP_BRR_H

#include <cstdint>

namespace tavi_spc {

// Decodes one nybble (-8..7). Samples are kept as the hardware keeps them: the 15-bit result
// doubled and wrapped to 16 bits. previous and older are the two samples before, in that form.
std::int32_t decode_brr_sample(int nybble, std::uint8_t header, std::int32_t previous,
                               std::int32_t older);

}  // namespace tavi_spc

#endif
