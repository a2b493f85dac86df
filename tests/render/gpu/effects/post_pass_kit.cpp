/*
 * Compares two images channel by channel and turns the result into text a test can print. One pass
 * counts the differing pixels and remembers the first; the message is built only when there is
 * one.
 */
#include "tests/render/gpu/effects/post_pass_kit.h"

#include <cstdlib>
#include <sstream>

namespace zorvane::render::test {

std::string pixel_difference(std::span<const uint8_t> expected, std::span<const uint8_t> actual,
                             uint32_t width, uint32_t tolerance) {
  // Checked first, because the loop indexes both images by the size of the expected one.
  if (expected.size() != actual.size()) {
    return "sizes differ: expected " + std::to_string(expected.size()) + " bytes, got " +
           std::to_string(actual.size());
  }
  const size_t pixels = expected.size() / 4;
  size_t differing = 0;
  size_t first = pixels;
  for (size_t k = 0; k < pixels; ++k) {
    for (size_t c = 0; c < 4; ++c) {
      // Bytes are promoted to int before the subtraction, so 3 - 5 is -2 and counts as 2 instead
      // of wrapping.
      if (static_cast<uint32_t>(std::abs(expected[4 * k + c] - actual[4 * k + c])) > tolerance) {
        if (differing++ == 0) first = k;
        // One channel is enough, so a pixel is counted once however many channels differ.
        break;
      }
    }
  }
  if (differing == 0) return {};
  const auto bytes = [&](std::span<const uint8_t> image) {
    std::ostringstream text;
    text << "(" << int{image[4 * first]} << ", " << int{image[4 * first + 1]} << ", "
         << int{image[4 * first + 2]} << ", " << int{image[4 * first + 3]} << ")";
    return text.str();
  };
  std::ostringstream out;
  out << differing << " of " << pixels << " pixels differ by more than " << tolerance
      << "; first at (" << first % width << ", " << first / width << "): expected "
      << bytes(expected) << ", got " << bytes(actual);
  return out.str();
}

}  // namespace zorvane::render::test
