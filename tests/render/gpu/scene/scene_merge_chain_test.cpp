// A recorded frame of raster batches and indexed layers drawn the way the scene encoder draws
// it: each batch and each layer's own commands rasterised on the GPU, then merged over the frame
// so far (the layers through their placement), all on one command buffer inside one batch. The
// result read back equals the recording's software replay in pixels, tags and dither pairs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "render/gpu/geometry/gpu_raster.h"
#include "render/scene/scene_recording.h"
#include "render/software/raster_commands.h"
#include "tests/render/gpu/scene/scene_merge_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {
namespace {

using zorvane::testing::GpuDeviceTest;

class SceneMergeChain : public GpuDeviceTest {
 protected:
  static GpuRaster& chain_raster() {
    static GpuRaster raster;
    return raster;
  }

  // Every record of `recording` (raster batches and indexed layers only) rasterised and merged
  // in list order on one command buffer; the last merge's output read back.
  RasterPlanes draw_on_gpu(const GpuSceneRecording& recording) {
    SceneMerge& merge = shared_scene_merge();
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    EXPECT_NE(commands, nullptr) << SDL_GetError();
    if (commands == nullptr) return {};
    GpuRasterOutput frame{};
    merge.begin_batch();
    for (const GpuDrawRecord& record : recording.draws) {
      const auto* raster = std::get_if<GpuRasterDraw>(&record);
      const auto* layer = std::get_if<GpuIndexedLayerDraw>(&record);
      const RasterCommands& list = raster != nullptr ? *raster->commands : *layer->commands;
      const GpuRasterOutput drawn = chain_raster().enqueue_commands(
          device(), commands, list, raster != nullptr, true, {0, 0}, {0, 0}, false);
      EXPECT_NE(drawn.pixels, nullptr) << chain_raster().status();
      frame = merge.enqueue({.command_buffer = commands,
                             .front = drawn,
                             .back = frame.pixels != nullptr ? &frame : nullptr,
                             .layer = layer,
                             .width = recording.width,
                             .height = recording.height});
    }
    merge.end_batch();
    zorvane::testing::submit_and_wait(device(), commands);
    return read_merge_output(device(), frame);
  }
};

// A layer of logical `width` x `height` at `scale`, drawn with its own recorder: rows of indices
// with holes under tags 1 to 3.
RasterCommands chain_layer(uint32_t width, uint32_t height, uint32_t scale) {
  Framebuffer layer(width, height, scale);
  layer.enable_layer_tags(true);
  RasterCommands commands(layer.width, layer.height);
  layer.recorder = &commands;
  for (uint32_t y = 0; y < height; ++y) {
    layer.current_tag = static_cast<uint8_t>(1 + y % 3);
    std::vector<uint8_t> row(width);
    for (uint32_t x = 0; x < width; ++x) row[x] = (x + y) % 4 == 0 ? 0 : uint8_t(40 + x + 7 * y);
    layer.set_indexed_row(0, static_cast<int32_t>(y), row);
  }
  return commands;
}

TEST_F(SceneMergeChain, RasterBatchesAndIndexedLayersEqualTheSoftwareReplay) {
  struct Row {
    const char* name;
    uint32_t frame_scale;
    uint32_t layer_scale;
    LayerCompositeSettings placement;
  };
  const Row rows[] = {
      {"1 to 1", 2, 2, {.offset_x = 3, .offset_y = -1}},
      {"2 to 3", 3, 2, {.offset_x = -2, .offset_y = 4, .clip_right = 15}},
      {"3 to 1", 1, 3, {.offset_x = 5, .offset_y = 2}},
      {"mosaic", 2, 1, {.offset_x = 1, .mosaic = 0x21, .mosaic_layer = 1, .origin_y = 1}},
  };
  constexpr uint32_t kLogicalWidth = 24;
  constexpr uint32_t kLogicalHeight = 16;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Framebuffer frame(kLogicalWidth, kLogicalHeight, row.frame_scale);
    frame.enable_layer_tags(true);
    RasterCommands recorder(frame.width, frame.height);
    frame.recorder = &recorder;
    GpuSceneRecording recording;
    recording.reset(frame.width, frame.height);
    for (int32_t y = 0; y < 16; y += 2) {
      frame.set_solid_indexed_row(y / 2, y, 12, static_cast<uint8_t>(100 + y));
    }
    recording.append_indexed_layer(recorder, chain_layer(11, 9, row.layer_scale), row.placement,
                                   row.layer_scale, row.frame_scale);
    frame.current_tag = 2;
    for (int32_t y = 1; y < 16; y += 3) frame.set_solid_indexed_row(y, y, 6, 7);
    frame.current_tag = kNoTag;
    LayerCompositeSettings second = row.placement;
    second.offset_x += 6;
    recording.append_indexed_layer(recorder, chain_layer(7, 5, row.layer_scale), second,
                                   row.layer_scale, row.frame_scale);
    frame.set(20, 3, 9);
    recording.finish(recorder);
    ASSERT_EQ(recording.draws.size(), 5U);

    Framebuffer expected(kLogicalWidth, kLogicalHeight, row.frame_scale);
    expected.enable_layer_tags(true);
    recording.replay(expected, nullptr);
    if (row.frame_scale >= 2) expected.enable_dither_pairs(true);
    const Framebuffer actual = merge_frame_of(draw_on_gpu(recording), row.frame_scale);
    EXPECT_EQ(first_difference(expected, actual), "")
        << count_differences(expected, actual) << " pixels differ";
  }
}

}  // namespace
}  // namespace zorvane::render::testing
