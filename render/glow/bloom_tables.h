// The bloom pass's two tables, shared by its plain and its fast form.
#pragma once

#include <algorithm>
#include <array>

namespace zorvane::render {

// (c / 255) squared.
inline constexpr std::array<float, 256> kBloomLinear = [] {
  std::array<float, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const float v = static_cast<float>(c) / 255.0f;
    table[c] = v * v;
  }
  return table;
}();

// The share of its light a pixel gives by its largest channel: a soft threshold at 0.4 in linear
// light with a knee of 0.15 on either side.
inline constexpr std::array<float, 256> kBloomContribution = [] {
  std::array<float, 256> table{};
  for (int m = 1; m < 256; ++m) {
    const float l = kBloomLinear[m];
    const float knee = std::clamp(l - 0.25f, 0.0f, 0.3f);
    const float soft = knee * knee / 0.6f;
    table[m] = std::max(soft, l - 0.4f) / l;
  }
  return table;
}();

}  // namespace zorvane::render
