#include "render/glow/channel_curve.h"

#include <cstring>

#include "render/software/pixel_class.h"

namespace zorvane::render {

void apply_channel_curve_rows(const std::array<uint8_t, 256>& curve, const Framebuffer& frame,
                              uint8_t* rgba, bool skip_transparent, uint32_t first, uint32_t end) {
  // The curve as words already in each channel's byte, so a pixel is three loads and two ors;
  // kept on the stack so that writing the frame cannot be taken to change it.
  uint32_t red[256], green[256], blue[256];
  for (int i = 0; i < 256; ++i) {
    red[i] = curve[i];
    green[i] = uint32_t{curve[i]} << 8;
    blue[i] = uint32_t{curve[i]} << 16;
  }
  const uint8_t* tags = frame.layer_tags.data();
  const auto hud = static_cast<uint8_t>(PixelLayer::Overlay);
  // A pixel like the one before it (pixels repeat across each logical pixel at scales above 1,
  // and across flat areas) takes its result without the lookups.
  uint32_t last = 0, last_out = 0;
  uint8_t last_tag = 0;
  bool known = false;
  // Bounds in locals: stores through the frame's bytes could otherwise be taken to change them.
  const size_t stop = size_t{end} * frame.width;
  for (size_t i = size_t{first} * frame.width; i < stop; ++i) {
    uint32_t p;
    std::memcpy(&p, rgba + 4 * i, sizeof p);
    if (!known || p != last || tags[i] != last_tag) {
      const uint32_t curved =
          red[p & 0xFF] | green[(p >> 8) & 0xFF] | blue[(p >> 16) & 0xFF] | (p & 0xFF000000U);
      // A select rather than a branch: which pixels are HUD follows the picture.
      const bool keep = tags[i] == hud || (skip_transparent && (p >> 24) == 0);
      last_out = keep ? p : curved;
      last = p;
      last_tag = tags[i];
      known = true;
    }
    std::memcpy(rgba + 4 * i, &last_out, sizeof last_out);
  }
}

}  // namespace zorvane::render
