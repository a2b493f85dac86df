// Where each eye goes in a packed stereo picture, for the formats that put both eyes side by side
// or one above the other (and mono, the left eye alone). Pure: shared by the GPU texture pack and
// by the window's stereo layout.
#pragma once

#include <cstdint>
#include <optional>

#include "render/gpu/scene/stereo_output.h"

namespace zorvane::render {

// Eye sizes whose doubled extent still fits a 32-bit rectangle field.
inline constexpr uint64_t kStereoPackExtentLimit = uint64_t{1} << 31;

struct StereoPackRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;

  bool operator==(const StereoPackRect&) const = default;
};

// Where each eye goes; no second rectangle for mono.
struct StereoPackLayout {
  StereoPackRect left;
  std::optional<StereoPackRect> right;

  bool operator==(const StereoPackLayout&) const = default;
};

// The rectangles of eyes of width x height in `format`; nothing for the overlay formats (5 to 7),
// a value past the last, an odd or too small side that a half format splits, or a side that a
// full format cannot double.
constexpr std::optional<StereoPackLayout> stereo_pack_layout(StereoOutput format, uint32_t width,
                                                             uint32_t height) {
  switch (format) {
    case StereoOutput::off:
      return StereoPackLayout{{0, 0, width, height}, std::nullopt};
    case StereoOutput::half_side_by_side:
      if (width % 2 != 0 || width < 2) return std::nullopt;
      return StereoPackLayout{{0, 0, width / 2, height},
                              StereoPackRect{width / 2, 0, width / 2, height}};
    case StereoOutput::full_side_by_side:
    case StereoOutput::sr_platform:
      if (width >= kStereoPackExtentLimit) return std::nullopt;
      return StereoPackLayout{{0, 0, width, height}, StereoPackRect{width, 0, width, height}};
    case StereoOutput::crossview:
      if (width >= kStereoPackExtentLimit) return std::nullopt;
      return StereoPackLayout{{width, 0, width, height}, StereoPackRect{0, 0, width, height}};
    case StereoOutput::half_top_bottom:
      if (height % 2 != 0 || height < 2) return std::nullopt;
      return StereoPackLayout{{0, 0, width, height / 2},
                              StereoPackRect{0, height / 2, width, height / 2}};
    case StereoOutput::full_top_bottom:
      if (height >= kStereoPackExtentLimit) return std::nullopt;
      return StereoPackLayout{{0, 0, width, height}, StereoPackRect{0, height, width, height}};
    default:  // the overlay formats and anything past the last
      return std::nullopt;
  }
}

}  // namespace zorvane::render
