// A size in pixels as FSR1 upscaling takes it.
#pragma once

#include <cstdint>

namespace zorvane::render {

struct Fsr1Extent {
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const Fsr1Extent&) const = default;
};

}  // namespace zorvane::render
