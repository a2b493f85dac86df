// The host side of span emission: every refusal with its message, the command and mask sizes at
// and one past one storage binding, and the sizes of the mask buffer a call leaves.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/geometry/gpu_clip.h"
#include "render/gpu/geometry/span_order.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

using testing::UploadedBuffer;

// One span call's arguments, changed row by row.
struct SpanCall {
  // Null by default, so each test has to set it before its calls can be accepted.
  SDL_GPUBuffer* materials = nullptr;
  uint32_t render_scale = 1;
  const GpuSpanOrder* order = nullptr;
  SDL_GPUBuffer* prefix = nullptr;
  uint32_t prefix_bytes = 0;
  // False passes a null mask pointer, so the call asks for no mask buffer.
  bool masks = true;
  // Both zero asks for no custom size; one nonzero entry is enough to make it one, as the (0, 5)
  // row shows.
  std::array<uint32_t, 2> raster_size{};
  uint32_t samples = 0;
};

// A clip of `count` polygons without corners (nothing to draw) on a raster of the given size.
class SpanLimits : public zorvane::testing::GpuDeviceTest {
 protected:
  // Feeds `count` all-zero polygon records, one point, one zero corner and one visibility word
  // through the clip, so the sizes that span emission checks come from `count`, `width` and
  // `height` and not from shapes. Inside, `clip` is the parameter, which hides the method's name.
  SDL_GPUBuffer* clip(GpuClip& clip, uint32_t count, int32_t width, int32_t height) {
    const std::array<int32_t, 4> point{10, 10, 100, 0};
    const std::array<uint32_t, 4> corner{};
    const std::vector<std::array<uint32_t, 4>> polygons(count, {0, 0, 0, 0});
    const uint32_t visible = 1;
    const UploadedBuffer points(device(), &point, 16);
    const UploadedBuffer corners(device(), &corner, 16);
    const UploadedBuffer polygon_buffer(device(), polygons.data(), polygons.size() * 16);
    const UploadedBuffer visibility(device(), &visible, 4);
    NativeClipSettings settings{.polygon_count = count,
                                .point_count = 1,
                                .corner_count = 1,
                                .visibility_count = 1,
                                .width = width,
                                .height = height};
    SDL_GPUBuffer* clipped = nullptr;
    // The uploaded buffers die when this function returns, so the GPU has to be done with them
    // before that.
    testing::submit_and_wait(device(), [&](SDL_GPUCommandBuffer* commands) {
      clipped =
          clip.enqueue(device(), commands, points.get(), corners.get(), polygon_buffer.get(),
                       visibility.get(), settings, false, nullptr, 0, nullptr, 0, 1, 1, {0, 0});
    });
    // Not an ASSERT, which needs a void function; a null result is reported and still returned.
    EXPECT_NE(clipped, nullptr) << clip.status();
    return clipped;
  }

  // The call on a fresh command buffer, submitted; the span buffer or null.
  SDL_GPUBuffer* spans(GpuClip& clip, const SpanCall& call, SDL_GPUBuffer** masks_out = nullptr) {
    // A non-null marker that is never dereferenced. A refused call has to overwrite it with null:
    // left alone, it would make the check below compare false with true and fail.
    SDL_GPUBuffer* masks = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{1});
    SDL_GPUBuffer* result = nullptr;
    testing::submit_and_wait(device(), [&](SDL_GPUCommandBuffer* commands) {
      result = clip.enqueue_spans(commands, call.materials, false, call.render_scale, call.order, 1,
                                  call.prefix, call.prefix_bytes, call.masks ? &masks : nullptr,
                                  call.raster_size, false, call.samples, false);
    });
    if (call.masks) {
      EXPECT_EQ(masks == nullptr, result == nullptr);
      if (masks_out != nullptr) *masks_out = masks;
    }
    return result;
  }
};

// Starts with a clip object that has clipped nothing, then reuses it for the rows below. `good` is
// the accepted call, and each row spoils a copy of it in one respect, so the message belongs to
// that change.
TEST_F(SpanLimits, RefusedCallsSayWhy) {
  GpuClip fresh;
  const std::vector<RasterCommand> material_records(4);
  const UploadedBuffer materials(device(), material_records.data(), 4 * sizeof(RasterCommand));
  SpanCall good;
  good.materials = materials.get();
  EXPECT_EQ(spans(fresh, good), nullptr);
  EXPECT_EQ(fresh.status(), "Solid span emission requires clipped polygons and materials");

  GpuClip& held = fresh;
  // This buffer, the span commands and the masks are kept for the aliasing rows, which hand the
  // object's own storage back to it as an input.
  SDL_GPUBuffer* const clipped = clip(held, 4, 256, 224);
  SDL_GPUBuffer* masks = nullptr;
  SDL_GPUBuffer* const commands = spans(held, good, &masks);
  ASSERT_NE(commands, nullptr) << held.status();
  EXPECT_EQ(held.status(), "Native clipping and spans GPU resident");

  const std::vector<uint32_t> order_faces = {0, 1, 2, 3};
  const std::array<uint32_t, 2> order_result{4, 0};
  const UploadedBuffer faces(device(), order_faces.data(), 16);
  const UploadedBuffer results(device(), order_result.data(), 8);
  const UploadedBuffer prefix(device(), order_faces.data(), 16);
  const GpuSpanOrder no_count{faces.get(), results.get(), 0, 0, 0};
  // One face more than 65,536.
  const GpuSpanOrder too_many{faces.get(), results.get(), 0, 65537, 0};
  const GpuSpanOrder no_faces{nullptr, results.get(), 0, 4, 0};
  // Start plus count runs past 32 bits: 4,294,967,293 + 4 wraps round to 1, which would look like
  // a small, valid range.
  const GpuSpanOrder wrapping{faces.get(), results.get(), UINT32_MAX - 2, 4, 0};
  const GpuSpanOrder aliased{commands, results.get(), 0, 4, 0};
  const GpuSpanOrder valid{faces.get(), results.get(), 0, 4, 0};

  struct Row {
    const char* name;
    std::function<void(SpanCall&)> change;
    const char* message;
  };
  // The lambdas hold references to the orders and buffers above, so the rows have to be used
  // within this scope.
  const std::vector<Row> rows = {
      {"render scale 0", [](SpanCall& c) { c.render_scale = 0; }, "Invalid span render scale"},
      {"render scale 11", [](SpanCall& c) { c.render_scale = 11; }, "Invalid span render scale"},
      {"3 samples", [](SpanCall& c) { c.samples = 3; }, "Invalid span sample count"},
      {"samples without masks",
       [](SpanCall& c) {
         // Four is an accepted count, so the refusal comes from the missing masks.
         c.samples = 4;
         c.masks = false;
       },
       "MSAA span samples require mask storage"},
      {"no materials", [](SpanCall& c) { c.materials = nullptr; },
       "Solid span emission requires clipped polygons and materials"},
      {"materials are the clipped polygons", [&](SpanCall& c) { c.materials = clipped; },
       "Solid span materials alias scratch data"},
      {"materials are the span commands", [&](SpanCall& c) { c.materials = commands; },
       "Solid span materials alias scratch data"},
      {"order of no faces", [&](SpanCall& c) { c.order = &no_count; },
       "Invalid or aliased BSP span order"},
      {"order of 65,537 faces", [&](SpanCall& c) { c.order = &too_many; },
       "Invalid or aliased BSP span order"},
      {"order without faces", [&](SpanCall& c) { c.order = &no_faces; },
       "Invalid or aliased BSP span order"},
      {"order past 32 bits", [&](SpanCall& c) { c.order = &wrapping; },
       "Invalid or aliased BSP span order"},
      {"order in the span commands", [&](SpanCall& c) { c.order = &aliased; },
       "Invalid or aliased BSP span order"},
      {"raster size (0, 5)",
       [](SpanCall& c) {
         c.raster_size = {0, 5};
       },
       "Custom raster size requires continuous geometry and two positive dimensions"},
      {"raster size on word geometry",
       [](SpanCall& c) {
         // Both dimensions are positive here; what is refused is a custom size on a clip of word
         // points.
         c.raster_size = {300, 200};
       },
       "Custom raster size requires continuous geometry and two positive dimensions"},
      {"prefix of 6 bytes",
       [&](SpanCall& c) {
         c.prefix = prefix.get();
         // The source is a real 16-byte buffer, so the length causes the refusal: 6 bytes is not a
         // whole number of 32-bit words.
         c.prefix_bytes = 6;
       },
       "Invalid or oversized span mask storage"},
      {"prefix without a source", [](SpanCall& c) { c.prefix_bytes = 8; },
       "Invalid or oversized span mask storage"},
      {"prefix from the mask buffer",
       [&](SpanCall& c) {
         // The prefix goes at the front of the mask buffer, so this would make one buffer both
         // source and target.
         c.prefix = masks;
         c.prefix_bytes = 8;
       },
       "Invalid or oversized span mask storage"},
      {"materials in the mask buffer", [&](SpanCall& c) { c.materials = masks; },
       "Invalid or oversized span mask storage"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy, so one row's change does not reach the next.
    SpanCall call = good;
    row.change(call);
    EXPECT_EQ(spans(held, call), nullptr);
    EXPECT_EQ(held.status(), row.message);
  }
  // The object still works after the refusals, and scale 10 is accepted where 11 was refused.
  SpanCall ordered = good;
  ordered.order = &valid;
  ordered.render_scale = 10;
  EXPECT_NE(spans(held, ordered), nullptr) << held.status();

  // Clipping again on the same object replaces the raster size. 4,000 x 9 = 36,000 is refused and
  // 4,000 x 8 = 32,000 accepted; both scales are below 10, so it is the product that decides.
  clip(held, 4, 4000, 100);
  SpanCall wide = good;
  wide.render_scale = 9;
  EXPECT_EQ(spans(held, wide), nullptr);
  EXPECT_EQ(held.status(), "Scaled span viewport exceeds fixed-point bounds");
  wide.render_scale = 8;
  EXPECT_NE(spans(held, wide), nullptr) << held.status();
}

TEST_F(SpanLimits, MaskBuffersHoldTheirPlanesOrFourBytes) {
  const std::vector<RasterCommand> material_records(3);
  const UploadedBuffer materials(device(), material_records.data(), 3 * sizeof(RasterCommand));
  SpanCall call;
  call.materials = materials.get();
  {
    GpuClip without;
    clip(without, 3, 100, 20);
    call.masks = false;
    EXPECT_NE(spans(without, call), nullptr) << without.status();
    // A call without masks still leaves a one-word buffer.
    EXPECT_EQ(without.mask_buffer_bytes(), 4u);
  }
  GpuClip with;
  clip(with, 3, 100, 20);
  call.masks = true;
  call.samples = 4;
  EXPECT_NE(spans(with, call), nullptr) << with.status();
  // 100 pixels at one bit each need four 32-bit words, or 16 bytes.
  EXPECT_EQ(span::mask_stride(100), 16u);
  // 3 faces x 20 rows x 16 bytes x 5 planes = 4,800 bytes: plane 0 and one plane for each of the 4
  // samples.
  EXPECT_EQ(with.mask_buffer_bytes(), 3u * 20 * 16 * 5);
}

TEST_F(SpanLimits, CommandsAndMasksFillOneStorageBindingAndNoMore) {
  // 23 rows x 60,787 faces = 1,398,101 commands of 96 bytes: one binding.
  EXPECT_EQ(23u * 60787u, span::kCommandLimit);
  // 1,398,101 x 96 = 134,217,696 bytes, 32 short of the 134,217,728 in a binding, so one more
  // command cannot fit.
  EXPECT_LE(span::kCommandLimit * sizeof(span::Command), kMaxStorageBindingBytes);
  EXPECT_GT((span::kCommandLimit + 1) * sizeof(span::Command), kMaxStorageBindingBytes);
  // One record for each face of the larger clip below, so a short material buffer cannot be the
  // cause of its refusal.
  const std::vector<RasterCommand> material_records(60788);
  const UploadedBuffer materials(device(), material_records.data(),
                                 material_records.size() * sizeof(RasterCommand));
  SpanCall call;
  call.materials = materials.get();
  call.masks = false;
  {
    GpuClip held;
    clip(held, 60787, 64, 23);
    EXPECT_NE(spans(held, call), nullptr) << held.status();
    // One face more adds 23 rows: 60,788 x 23 = 1,398,124 commands.
    clip(held, 60788, 64, 23);
    EXPECT_EQ(spans(held, call), nullptr);
    EXPECT_EQ(held.status(), "Solid span batch exceeds 256 MiB scratch budget");
  }
  // 64 faces x 2,048 rows x 1,024 bytes of plane 0: one binding; with a prefix word, more.
  GpuClip held;
  // 64 x 2,048 = 131,072 commands stay far below the command limit, so the masks reach their limit
  // first.
  clip(held, 64, 8192, 2048);
  const uint32_t word = 0;
  const UploadedBuffer prefix(device(), &word, 4);
  call.masks = true;
  EXPECT_NE(spans(held, call), nullptr) << held.status();
  EXPECT_EQ(held.mask_buffer_bytes(), kMaxStorageBindingBytes);
  call.prefix = prefix.get();
  // Four bytes is a valid prefix length, but it brings the total to 134,217,732, four past the
  // binding.
  call.prefix_bytes = 4;
  EXPECT_EQ(spans(held, call), nullptr);
  EXPECT_EQ(held.status(), "Invalid or oversized span mask storage");
}

// The first span call creates the spans pipeline, so the test needs an object that has emitted no
// spans yet. Two identical calls follow and the expected text has each line once, so the second
// must print nothing.
TEST_F(SpanLimits, TracesNameThePipelineTheMasksAndTheFullSpans) {
  const std::vector<RasterCommand> material_records(3);
  const UploadedBuffer materials(device(), material_records.data(), 3 * sizeof(RasterCommand));
  GpuClip fresh;
  clip(fresh, 3, 100, 20);
  zorvane::testing::ScopedEnvironment environment;
  for (const char* name :
       {"ZORVANE_TRACE_GPU_MODEL_DISPATCH", "ZORVANE_TRACE_MSAA_MASKS",
        "ZORVANE_TEST_SPAN_TRACE_RESULT", "ZORVANE_TEST_COOPERATIVE_SPAN_TRACE"}) {
    environment.set(name, "1");
  }
  SpanCall call;
  call.materials = materials.get();
  // Two samples and plane 0 give the 3 planes in the trace: 3 slots x 20 rows x 16 bytes x 3 =
  // 2,880 bytes.
  call.samples = 2;
  // The experiments are not carried: their switches leave the full spans.
  ::testing::internal::CaptureStderr();
  EXPECT_NE(spans(fresh, call), nullptr) << fresh.status();
  EXPECT_NE(spans(fresh, call), nullptr) << fresh.status();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "span masks: 2880 bytes; 3 slots, 100x20, 3 planes\n"
            "clip-pipeline: creating spans\nclip-pipeline: ready spans\n"
            "span-tracing: full UV\n");
}

}  // namespace
}  // namespace zorvane::render
