/*
 * Draws an overlay's row spans on the GPU and reads the picture back. The callback and the raster
 * pass record on one command buffer, which is submitted and waited for before read_output copies
 * the pixels. The pixel counter lets a test tell a drawn picture from a blank one.
 */
#include "tests/render/gpu/geometry/overlay_kit.h"

#include <gtest/gtest.h>

#include "tests/render/gpu/geometry/projection_kit.h"

namespace zorvane::render::testing {

Picture gpu_overlay(SDL_GPUDevice* device, uint32_t width, uint32_t height, uint32_t scale,
                    const OverlaySpans& record) {
  GpuRasterOutput output;
  submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
    const auto [spans, count] = record(commands);
    ASSERT_NE(spans, nullptr) << model_projection().status();
    EXPECT_EQ(model_projection().status(), "Grid spans GPU resident");
    // The raster works in physical pixels: 64 x 56 at scale 2 is drawn as 128 x 112.
    output = span_raster().enqueue_row_spans(device, commands,
                                             {.spans = spans,
                                              .span_count = count,
                                              .width = width * scale,
                                              .height = height * scale,
                                              .mark_drawn = true});
    EXPECT_NE(output.pixels, nullptr) << span_raster().status();
  });
  return read_output(device, output, scale);
}

size_t drawn_pixels(const Picture& picture) {
  size_t drawn = 0;
  for (const uint8_t index : picture.frame.pixels) drawn += index != 0 ? 1 : 0;
  return drawn;
}

}  // namespace zorvane::render::testing
