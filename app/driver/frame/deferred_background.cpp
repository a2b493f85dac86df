/*
 * Puts a recorded background behind a finished picture and colours the columns beside the
 * 256-column game area. Restoring replays the recording into a scratch frame, fills that frame's
 * margins if asked, then copies pixels and layer tags wherever the mask allows. The front-end fill
 * works on the target itself and needs no recording.
 */
#include "app/driver/frame/deferred_background.h"

#include <array>
#include <stdexcept>

namespace zorvane::app {
namespace {

uint8_t logical_pixel(const render::Framebuffer& frame, uint32_t x, uint32_t y) {
  // The top-left physical pixel stands for its whole scale by scale block.
  return frame.pixels[static_cast<size_t>(y) * frame.scale * frame.width + x * frame.scale];
}

uint8_t most_common_in_column(const render::Framebuffer& frame, uint32_t column) {
  std::array<uint32_t, 256> counts{};
  for (uint32_t y = 0; y < frame.logical_height(); ++y) ++counts[logical_pixel(frame, column, y)];
  uint8_t best = 0;
  for (size_t i = 1; i < counts.size(); ++i) {
    // The strict comparison leaves a tie with the lower index.
    if (counts[i] > counts[best]) best = static_cast<uint8_t>(i);
  }
  return best;
}

void fill_logical(render::Framebuffer& frame, uint32_t x, uint32_t y, uint8_t index) {
  for (uint32_t dy = 0; dy < frame.scale; ++dy) {
    const size_t row = (static_cast<size_t>(y) * frame.scale + dy) * frame.width;
    for (uint32_t dx = 0; dx < frame.scale; ++dx) frame.pixels[row + x * frame.scale + dx] = index;
  }
}

// The uncovered margins of an edge-filled holder take the game area's first pixel.
void fill_margins_with_edge(render::Framebuffer& frame, uint32_t margin) {
  if (margin * frame.scale >= frame.width) return;
  const uint8_t fill = frame.pixels[static_cast<size_t>(margin) * frame.scale];
  for (uint32_t y = 0; y < frame.logical_height(); ++y) {
    for (uint32_t x = 0; x < frame.logical_width(); ++x) {
      if (x >= margin && x < margin + 256) continue;
      // Index 0 counts as uncovered here, so margin pixels with any other index keep their colour.
      if (logical_pixel(frame, x, y) == 0) fill_logical(frame, x, y, fill);
    }
  }
}

}  // namespace

void restore_background(const DeferredBackground& background, render::Framebuffer& target,
                        std::span<const uint8_t> mask) {
  if (!mask.empty() && mask.size() != target.pixels.size()) {
    throw std::invalid_argument("background restore mask size differs");
  }
  render::Framebuffer scratch(target.logical_width(), target.logical_height(), target.scale);
  // Tags and coverage must be on before the replay, since both are read back per pixel below.
  scratch.enable_layer_tags(true);
  scratch.begin_write_coverage();
  background.recording.replay(scratch, nullptr);
  if (background.margin != 0 && background.edge_fill) {
    fill_margins_with_edge(scratch, background.margin);
  }
  const bool tags = target.tags_enabled && !target.layer_tags.empty();
  for (size_t i = 0; i < target.pixels.size(); ++i) {
    if (!mask.empty() && mask[i] != 0) continue;
    target.pixels[i] = scratch.pixels[i];
    if (!tags) continue;
    // The margin fill writes pixels without marking coverage, so a pixel it alone coloured gets
    // the uncovered tag.
    const bool covered = scratch.coverage.size() > i && scratch.coverage[i] != 0;
    target.layer_tags[i] = covered ? scratch.layer_tags[i] : background.uncovered_tag;
  }
}

void fill_frontend_margins(render::Framebuffer& target, uint32_t margin, bool one_colour) {
  const uint32_t width = target.logical_width();
  // With margin 72 the canvas must be at least 328 columns wide; a narrower one has no room for
  // the game area and stays unchanged.
  if (margin == 0 || margin + 256 > width) return;
  const uint8_t right = most_common_in_column(target, margin + 255);
  const uint8_t left = one_colour ? right : most_common_in_column(target, margin);
  for (int32_t y = 0; y < static_cast<int32_t>(target.logical_height()); ++y) {
    for (uint32_t x = 0; x < margin; ++x) target.set(static_cast<int32_t>(x), y, left);
    for (uint32_t x = margin + 256; x < width; ++x) target.set(static_cast<int32_t>(x), y, right);
  }
}

}  // namespace zorvane::app
