// Hardware tables of the S-DSP: the Gaussian interpolation ROM and the rate counter table.
#ifndef ZORVANE_PLATFORM_SPC_DSP_TABLES_H
#define ZORVANE_PLATFORM_SPC_DSP_TABLES_H

#include <cstdint>

namespace tavi_spc {

extern const std::int16_t kGaussianTable[512];
extern const std::int32_t kCounterPeriods[32];
extern const std::int32_t kCounterOffsets[32];

// The global counter steps down once per sample through 30720 values (a multiple of every
// period), then wraps.
constexpr std::int32_t kCounterRange = 30720;

// True when a rate's event falls on this counter value (rate 0 never fires).
inline bool counter_fires(int rate, std::int32_t counter) {
  const std::int32_t period = kCounterPeriods[rate];
  return period != 0 && (counter + kCounterOffsets[rate]) % period == 0;
}

}  // namespace tavi_spc

#endif
