/*
 * Reads the offset table once and then answers for any column, inside the table or beyond it. With
 * the wide rule a fitted line replaces even the stored entries; otherwise only columns outside the
 * table are computed.
 */
#include "render/layers/column_offsets.h"

#include <cmath>

namespace zorvane::render {

ColumnOffsets::ColumnOffsets(const Vram& vram, const Rules& rules)
    : negative_halves_towards_zero_(rules.negative_halves_towards_zero), wide_(rules.wide) {
  int64_t first = -1, last = -1;
  for (uint32_t j = 0; j < kEntries; ++j) {
    const uint32_t at = kTableAddress + 2 * j;
    entries_[j] = static_cast<uint16_t>(vram[at] | (vram[at + 1] << 8));
    if (!applies(j)) continue;
    ++applying_;
    if (first < 0) first = j;
    last = j;
  }
  if (applying_ >= 2) {
    // Takes the short way round the 13-bit range: from 8190 to 2 is +4, not -8188. With fewer than
    // two applying entries distance_ stays 0 and the extrapolation is flat.
    difference_ =
        sign_extend13(raw(static_cast<uint32_t>(last)) - raw(static_cast<uint32_t>(first)));
    distance_ = last - first;
  }
  least_squares_ = rules.wide && applying_ > 0;
  if (least_squares_) fit_line(rules.unwrap_range, rules.sign_extend_first);
}

// Needs at least one applying entry, or the intercept divides by zero. With range 512, 510
// followed by 2 is unwrapped to 514, so the line sees a rise of 4.
void ColumnOffsets::fit_line(uint32_t range, bool sign_extend_first) {
  const int64_t r = range;
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  int64_t previous_raw = 0, y = 0;
  for (uint32_t j = 0; j < kEntries; ++j) {
    if (!applies(j)) continue;
    if (n == 0) {
      y = sign_extend_first ? sign_extend13(raw(j)) : wrap_to(raw(j), r);
    } else {
      // The step from the previous entry, taken into [-range / 2, range / 2).
      y += wrap_to(raw(j) - previous_raw + r / 2, r) - r / 2;
    }
    previous_raw = raw(j);
    const double x = j + 1.0;
    n += 1, sx += x, sy += double(y), sxx += x * x, sxy += x * double(y);
  }
  const double denominator = n * sxx - sx * sx;
  slope_ = (n < 2 || denominator == 0) ? 0.0 : (n * sxy - sx * sy) / denominator;
  intercept_ = (sy - slope_ * sx) / n;
}

int32_t ColumnOffsets::value(int64_t k) const {
  if (least_squares_) {
    const double exact = slope_ * double(k) / 8.0 + intercept_;
    double rounded = std::round(exact);  // halves away from zero
    // -2.5 was rounded to -3 and becomes -2.
    if (negative_halves_towards_zero_ && exact < 0 && rounded - exact == -0.5) rounded += 1;
    return static_cast<int32_t>(wrap_to(static_cast<int64_t>(rounded), 8192));
  }
  // Entry 0 serves k = 8 to 15. Flooring puts k = -1 in column -1, not 0.
  const int64_t t = floor_divide(k, 8);
  auto step = [&](int64_t n) { return distance_ == 0 ? 0 : difference_ * n / distance_; };
  if (t >= 1 && t <= int64_t{kEntries}) {
    const auto j = static_cast<uint32_t>(t - 1);
    return applies(j) ? static_cast<int32_t>(raw(j)) : kNone;
  }
  if (t <= 0) {
    if (!applies(0)) return kNone;
    // Without the wide rule, t = 0 and -1 repeat entry 0, and -2 is the first step outwards.
    const int64_t n = wide_ ? t - 1 : (t < -1 ? t + 1 : 0);
    return static_cast<int32_t>(wrap_to(raw(0) + step(n), 8192));
  }
  if (!applies(kEntries - 1)) return kNone;
  return static_cast<int32_t>(wrap_to(raw(kEntries - 1) + step(t - kEntries), 8192));
}

}  // namespace zorvane::render
