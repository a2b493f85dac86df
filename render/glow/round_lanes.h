// Rounding of float lanes to whole numbers as std::round does (halves away from zero), for lanes
// that are never negative and below 2^23: the light passes' channel values.
#pragma once

#include <emmintrin.h>

namespace zorvane::render {

// Adding a half and truncating is std::round for every such lane from 0.5 up. Below 0.5 the sum
// itself can round up to 1 (from 0.5 - 2^-25 on), where std::round gives 0: those lanes are 0.
[[gnu::always_inline]] inline __m128i round_unsigned_lanes(__m128 v) {
  const __m128 half = _mm_set1_ps(0.5F);
  const __m128i sum = _mm_cvttps_epi32(_mm_add_ps(v, half));
  return _mm_andnot_si128(_mm_castps_si128(_mm_cmplt_ps(v, half)), sum);
}

}  // namespace zorvane::render
