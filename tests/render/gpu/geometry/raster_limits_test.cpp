// The sizes a raster draw may have: every buffer a pass binds fits one storage binding of
// 128 MiB (a binding exactly that large is accepted, one element more refused), and the counts
// are taken in 64 bits. The size checks are tested without drawing; the refusals of the draws
// themselves on the device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "render/gpu/geometry/raster_limits.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr const char* kCommandMessage = "Invalid native raster dimensions";

TEST(RasterLimits, OutputBuffersUpToOneBindingAreAccepted) {
  // Pixel words of 4 bytes: 33,554,432 pixels fill 128 MiB.
  EXPECT_NO_THROW(require_raster_outputs(33554432, false, false, kCommandMessage));
  EXPECT_THAT([] { require_raster_outputs(33554433, false, false, kCommandMessage); },
              ThrowsMessage<std::runtime_error>(StrEq(kCommandMessage)));
  // Surface samples of 16 bytes: 8,388,608 pixels fill it.
  EXPECT_NO_THROW(require_raster_outputs(8388608, true, true, kCommandMessage));
  EXPECT_THAT([] { require_raster_outputs(8388609, true, false, kCommandMessage); },
              ThrowsMessage<std::runtime_error>(StrEq(kCommandMessage)));
  // 8000 x 2240 (32:9 at render scale 10) with surfaces is 286 MB.
  EXPECT_THROW(require_raster_outputs(8000 * 2240, true, false, kCommandMessage),
               std::runtime_error);
}

TEST(RasterLimits, ASpanGridUpToOneBindingIsAccepted) {
  // 96-byte records: 1,398,101 of them fit 128 MiB, one more does not.
  EXPECT_NO_THROW(require_span_grid(1398101, 1));
  EXPECT_NO_THROW(require_span_grid(1, 1398101));
  EXPECT_THAT([] { require_span_grid(1398102, 1); },
              ThrowsMessage<std::runtime_error>(StrEq("Invalid GPU row-span dimensions")));
  // 65,536 x 65,536 records wrap to 0 in 32 bits.
  EXPECT_THROW(require_span_grid(65536, 65536), std::runtime_error);
}

TEST(RasterLimits, UploadPartsUpToOneBindingAreAccepted) {
  EXPECT_NO_THROW(require_upload_part(134217728));
  EXPECT_THAT([] { require_upload_part(134217729); },
              ThrowsMessage<std::runtime_error>(StrEq("Native raster commands too large")));
}

TEST(RasterLimits, BinEntriesAreCountedInSixtyFourBits) {
  // 257 commands covering a 32767-square list: 257 x 32767 rows x 512 tiles, past 2^32.
  RasterCommands list(32767, 32767);
  for (int i = 0; i < 257; ++i) list.add({.left = 0, .top = 0, .right = 32767, .bottom = 32767});
  const uint64_t entries = gpu_bin_entries(list);
  EXPECT_EQ(entries, uint64_t{257} * 32767 * 512);
  const uint64_t bins = uint64_t{list.tiles_per_row()} * list.height;
  EXPECT_THAT([&] { gpu_bin_words(bins, entries); },
              ThrowsMessage<std::runtime_error>(StrEq("GPU raster bin capacity exceeded")));
  // Exactly one binding of entries and cursors is accepted.
  EXPECT_NO_THROW(gpu_bin_words(1024, 33554432 - 1024));
  EXPECT_THROW(gpu_bin_words(1024, 33554432 - 1023), std::runtime_error);
}

class RasterLimitsOnTheDevice : public zorvane::testing::GpuDeviceTest {};

TEST_F(RasterLimitsOnTheDevice, OutputsPastOneBindingAreRefusedWithTheDimensionMessage) {
  // 8000 x 2240 (32:9 at render scale 10) with surfaces: the caller falls back to the CPU replay.
  GpuRaster& raster = testing::resident_raster();
  EXPECT_FALSE(raster.render_resident(device(), RasterCommands(8000, 2240), true, false));
  EXPECT_EQ(raster.status(), kCommandMessage);

  const uint8_t bytes[16] = {};
  const testing::UploadedBuffer spans(device(), bytes, sizeof bytes);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const GpuRowSpans frame{.spans = nullptr, .width = 8000, .height = 2240, .want_surfaces = true};
  EXPECT_EQ(testing::span_raster().enqueue_row_spans(device(), commands, frame), GpuRasterOutput{});
  EXPECT_EQ(testing::span_raster().status(), "Invalid GPU row-span dimensions");
  testing::submit_and_wait_commands(device(), commands);
  EXPECT_TRUE(raster.render_resident(device(), RasterCommands(80, 22), true, false))
      << raster.status();
  EXPECT_TRUE(raster.wait_for_completion());
}

TEST_F(RasterLimitsOnTheDevice, CountsPastOneBindingAreRefused) {
  // 8,193 commands over an 8192 x 4096 list (its pixel words fill one binding exactly): past
  // 2^32 bin entries, with GPU bins and with CPU bins.
  GpuRaster& raster = testing::resident_raster();
  RasterCommands many(8192, 4096);
  for (int i = 0; i < 8193; ++i) many.add({.left = 0, .top = 0, .right = 8192, .bottom = 4096});
  EXPECT_FALSE(raster.render_resident(device(), many, false, true));
  EXPECT_EQ(raster.status(), "GPU raster bin capacity exceeded");
  EXPECT_FALSE(raster.render_resident(device(), many, false, false));
  EXPECT_EQ(raster.status(), "Native raster commands too large");

  const uint8_t bytes[16] = {};
  const testing::UploadedBuffer spans(device(), bytes, sizeof bytes);
  // 1,000 spans of 1,400 rows: a 134 MB grid; 65,536 spans of 65,536 rows: 0 records in 32 bits.
  const GpuRowSpans grid{.spans = spans.get(), .span_count = 1000, .width = 64, .height = 1400};
  const GpuRowSpans wrapping{
      .spans = spans.get(), .span_count = 65536, .width = 64, .height = 65536};
  for (const GpuRowSpans& draw : {grid, wrapping}) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    EXPECT_EQ(testing::span_raster().enqueue_row_spans(device(), commands, draw), GpuRasterOutput{})
        << draw.span_count << " spans of " << draw.height << " rows";
    EXPECT_EQ(testing::span_raster().status(), "Invalid GPU row-span dimensions");
    testing::submit_and_wait_commands(device(), commands);
  }
}

}  // namespace
}  // namespace zorvane::render
