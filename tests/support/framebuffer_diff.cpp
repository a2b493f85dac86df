/*
 * Compares two framebuffers, or two surface buffers, and reports either the first mismatch as one
 * readable line or the number of mismatching pixels; it also makes repeatable filler bytes to
 * compare with. Sizes come first, then contents in storage order, and a position is turned back
 * into (x, y) with the expected buffer's width. The functions keep no state between calls.
 */
#include "tests/support/framebuffer_diff.h"

#include <array>
#include <sstream>

namespace zorvane::render::testing {

// `limit` must not be 0, since it is a divisor. With seed 0 and the defaults the first state is
// 87628868, so r is 342300; that divides by 5 and the first byte is 0.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed, uint32_t limit,
                                   uint32_t zero_every) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = seed * 2654435761U + 12345U;
  for (uint8_t& b : bytes) {
    state = state * 1664525U + 1013904223U;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    const uint32_t r = state >> 8;
    // Testing `zero_every` against 0 first avoids a division by zero and lets 0 switch the forced
    // zeros off.
    b = (zero_every != 0 && r % zero_every == 0) ? 0 : static_cast<uint8_t>((r >> 4) % limit);
  }
  return bytes;
}

std::string first_difference(const Framebuffer& expected, const Framebuffer& actual) {
  std::ostringstream out;
  if (expected.width != actual.width || expected.height != actual.height) {
    out << "size " << expected.width << "x" << expected.height << " vs " << actual.width << "x"
        << actual.height;
    return out.str();
  }
  // Returns true once it has written a mismatch to `out`, so the `||` chain below stops at the
  // first differing plane.
  const auto plane = [&](const char* name, const auto& a, const auto& b) {
    if (a.size() != b.size()) {
      out << name << " plane size " << a.size() << " vs " << b.size();
      return true;
    }
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) {
        // The unary plus promotes byte values to int; without it they would print as characters.
        out << name << " at (" << i % expected.width << ", " << i / expected.width << "): expected "
            << +a[i] << ", got " << +b[i];
        return true;
      }
    }
    return false;
  };
  if (plane("pixel", expected.pixels, actual.pixels) ||
      plane("tag", expected.layer_tags, actual.layer_tags) ||
      plane("dither pair", expected.dither_pairs, actual.dither_pairs) ||
      plane("coverage", expected.coverage, actual.coverage)) {
    return out.str();
  }
  return {};
}

size_t count_differences(const Framebuffer& expected, const Framebuffer& actual) {
  const size_t count = expected.pixels.size();
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.layer_tags.size() != actual.layer_tags.size() ||
      expected.dither_pairs.size() != actual.dither_pairs.size() ||
      expected.coverage.size() != actual.coverage.size()) {
    return count;
  }
  // The plane sizes were found equal above, so one emptiness test covers both sides.
  const auto differs = [](const auto& a, const auto& b, size_t i) {
    return !a.empty() && a[i] != b[i];
  };
  size_t differing = 0;
  for (size_t i = 0; i < count; ++i) {
    if (expected.pixels[i] != actual.pixels[i] ||
        differs(expected.layer_tags, actual.layer_tags, i) ||
        differs(expected.dither_pairs, actual.dither_pairs, i) ||
        differs(expected.coverage, actual.coverage, i)) {
      ++differing;
    }
  }
  return differing;
}

std::string first_surface_difference(const SurfaceBuffer& expected, const SurfaceBuffer& actual) {
  std::ostringstream out;
  if (expected.samples.size() != actual.samples.size()) {
    out << "sample count " << expected.samples.size() << " vs " << actual.samples.size();
    return out.str();
  }
  for (size_t i = 0; i < expected.samples.size(); ++i) {
    const SurfaceSample& e = expected.samples[i];
    const SurfaceSample& a = actual.samples[i];
    if (e != a) {
      out << "sample at (" << i % expected.width << ", " << i / expected.width
          << "): expected index " << +e.index << " written " << +e.written << " depth "
          << e.attributes[3] << ", got index " << +a.index << " written " << +a.written << " depth "
          << a.attributes[3];
      return out.str();
    }
  }
  // Reached when the samples match, so a rectangle message means that just the bounds differ.
  const std::array<uint32_t, 4> e = {expected.dirty_x0, expected.dirty_y0, expected.dirty_x1,
                                     expected.dirty_y1};
  const std::array<uint32_t, 4> a = {actual.dirty_x0, actual.dirty_y0, actual.dirty_x1,
                                     actual.dirty_y1};
  if (e != a) {
    out << "dirty rectangle " << e[0] << "," << e[1] << "," << e[2] << "," << e[3] << " vs " << a[0]
        << "," << a[1] << "," << a[2] << "," << a[3];
  }
  return out.str();
}

}  // namespace zorvane::render::testing
