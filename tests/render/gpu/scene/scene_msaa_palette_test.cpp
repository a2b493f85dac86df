// The scene's MSAA palette: 16 entries upload 1024 bytes with the rest zero, 0 or 300 entries
// are refused; the palette-only re-resolve needs a resident MSAA scene, resolves retained
// indexed samples with a new palette without any geometry, and clears the MSAA colour when it
// fails.
#include "render/gpu/scene/scene_msaa_palette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using zorvane::testing::GpuDeviceTest;

// Exercises the palette buffer and the palette-only resolve on a device. Palettes are uploaded on
// a command buffer that is submitted and waited for, and the results are read back and compared
// byte by byte or pixel by pixel. The fixture owns the submissions, palette, samples, resident
// frame and output handle, and scene() lends them to the resolve by pointer, so what a failed
// resolve clears can be seen in the fixture. A resolve that succeeds needs samples kept by an
// earlier batch, which the last test therefore draws first.
std::vector<Rgba8> msaa_test_palette(size_t entries, uint8_t salt) {
  std::vector<Rgba8> palette(entries);
  for (size_t i = 0; i < entries; ++i) {
    palette[i] = {static_cast<uint8_t>(i + salt), static_cast<uint8_t>(255 - i),
                  static_cast<uint8_t>(i * 7 + salt), 255};
  }
  return palette;
}

// Records `record` on a new command buffer, submits it and waits.
template <typename Record>
void msaa_palette_run(SDL_GPUDevice* device, Record&& record) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  // An ASSERT returns only from the function it stands in, so a failure here leaves the helper and
  // the calling test goes on.
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  record(commands);
  zorvane::testing::submit_and_wait(device, commands);
}

class SceneMsaaPaletteTest : public GpuDeviceTest {
 protected:
  void TearDown() override {
    submissions.release(device(), nullptr);
    palette.release(device());
  }

  // Points at the fixture's members instead of copying them. msaa_output is passed by address so
  // that the resolve can null the fixture's own handle.
  SceneMsaaResolve scene() {
    return {.device = device(),
            .submissions = &submissions,
            .retired = nullptr,
            .palette = &palette,
            .msaa = &msaa,
            .resident = &resident,
            .msaa_output = &msaa_output};
  }

  SceneSubmissions submissions;
  SceneMsaaPalette palette;
  GpuMsaa msaa;
  GpuRasterOutput resident;
  SDL_GPUTexture* msaa_output = nullptr;
  GpuStatus status;
};

TEST_F(SceneMsaaPaletteTest, SixteenEntriesUpload1024BytesWithTheRestZero) {
  // 256 entries of 4 bytes fill all 1024 bytes. Uploading them first leaves old colours behind the
  // short palette, which would show up if the rest were not zeroed.
  const std::vector<Rgba8> full = msaa_test_palette(256, 1);
  const std::vector<Rgba8> small = msaa_test_palette(16, 9);
  msaa_palette_run(device(), [&](SDL_GPUCommandBuffer* commands) {
    EXPECT_NE(palette.upload(device(), commands, full), nullptr);
  });
  SDL_GPUBuffer* first = palette.buffer();
  msaa_palette_run(device(), [&](SDL_GPUCommandBuffer* commands) {
    EXPECT_EQ(palette.upload(device(), commands, small), first);  // made once per device
  });
  const std::vector<uint8_t> bytes =
      zorvane::testing::read_gpu_buffer(device(), palette.buffer(), SceneMsaaPalette::kBytes);
  ASSERT_EQ(bytes.size(), 1024u);
  std::vector<uint8_t> expected(1024, 0);
  // The 16 entries cover 16 * 4 = 64 bytes, and the remaining 960 must read as zero.
  std::memcpy(expected.data(), small.data(), 64);
  EXPECT_EQ(bytes, expected);
}

TEST_F(SceneMsaaPaletteTest, NoEntryOr300EntriesAreRefused) {
  const std::vector<Rgba8> too_many = msaa_test_palette(300, 0);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  EXPECT_THAT([&] { palette.upload(device(), commands, too_many); },
              ThrowsMessage<std::runtime_error>(StrEq("Invalid MSAA palette")));
  EXPECT_THAT([&] { palette.upload(device(), commands, {}); },
              ThrowsMessage<std::runtime_error>(StrEq("Invalid MSAA palette")));
  // Both uploads threw, so the buffer is cancelled and not submitted. That no palette buffer
  // exists afterwards shows the size is checked before one is made.
  SDL_CancelGPUCommandBuffer(commands);
  EXPECT_EQ(palette.buffer(), nullptr);
}

TEST_F(SceneMsaaPaletteTest, WithoutARetainedSceneTheResolveFailsAndClearsTheMsaaColour) {
  const std::vector<Rgba8> colours = msaa_test_palette(16, 0);
  EXPECT_FALSE(resolve_msaa_palette(scene(), colours, status));
  EXPECT_EQ(status.text(), "No resident MSAA scene to resolve");
  EXPECT_FALSE(submissions.outstanding());

  // A resident frame whose MSAA output was dropped has nothing to resolve either.
  const zorvane::testing::TestGpuBuffer pixels(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                               64);
  // Device, pixels and size are all filled in, so the null msaa_output is what the resolve has to
  // refuse.
  resident = {.device = device(), .pixels = pixels.get(), .width = 4, .height = 4};
  // A made-up handle that is never a real texture. It has to be non-null, or the clearing checked
  // below could not be seen.
  resident.msaa_colour = reinterpret_cast<SDL_GPUTexture*>(uintptr_t{64});
  EXPECT_FALSE(resolve_msaa_palette(scene(), colours, status));
  EXPECT_EQ(status.text(), "No resident MSAA scene to resolve");
  EXPECT_EQ(resident.msaa_colour, nullptr);
}

TEST_F(SceneMsaaPaletteTest, RetainedSamplesResolveWithANewPaletteWithoutGeometry) {
  constexpr uint32_t kSide = 8;
  std::vector<uint32_t> words(kSide * kSide);
  // The indices run from 0 to 10, all inside the later palette of 16. As 11 does not divide the
  // side of 8, rows start at different indices (0, 8, 5 and so on), so a swapped row or column
  // would show.
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = raster_word::kDrawn | (i % 11);
  const zorvane::testing::TestGpuBuffer pixels(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                               static_cast<uint32_t>(words.size() * 4));
  zorvane::testing::upload_to_gpu(
      device(), pixels.get(), {reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4});

  // The batch: the layer's indices as samples, kept, resolved in opaque black.
  const std::vector<Rgba8> black(256, Rgba8{0, 0, 0, 255});
  msaa_palette_run(device(), [&](SDL_GPUCommandBuffer* commands) {
    SDL_GPUBuffer* buffer = palette.upload(device(), commands, black);
    const GpuMsaaLayer layer{pixels.get(), nullptr, 0, 0};
    msaa_output = msaa.enqueue(device(), commands, nullptr, nullptr, buffer, kSide, kSide, 0, 4,
                               nullptr, true, nullptr, 0, false, &layer);
    // Inside the lambda this ASSERT leaves only the lambda, and the helper still submits the
    // command buffer.
    ASSERT_NE(msaa_output, nullptr) << msaa.status();
  });
  // msaa_colour stays unset, so finding it equal to msaa_output later proves that the resolve
  // filled it in.
  resident = {.device = device(), .pixels = pixels.get(), .width = kSide, .height = kSide};

  const std::vector<Rgba8> colours = msaa_test_palette(16, 40);
  ASSERT_TRUE(resolve_msaa_palette(scene(), colours, status)) << status.text();
  EXPECT_EQ(status.text(), "Retained MSAA palette resolved without geometry replay");
  EXPECT_EQ(resident.msaa_colour, msaa_output);
  // The resolve submits its work without waiting, so one submission is in flight until finish() is
  // called, and the texture is read only after that.
  EXPECT_EQ(submissions.in_flight(), 1u);
  submissions.finish(device(), nullptr);
  const std::vector<uint8_t> rgba =
      zorvane::testing::read_gpu_texture(device(), msaa_output, kSide, kSide);
  ASSERT_EQ(rgba.size(), words.size() * 4);
  size_t differing = 0;
  for (uint32_t i = 0; i < words.size(); ++i) {
    // Pixel 12 holds index 12 % 11 = 1, which the new palette maps to {41, 254, 47, 255}.
    const Rgba8 expected = colours[i % 11];
    const Rgba8 actual{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
    // The counter goes up only for pixels that differ, and only the first is reported by position.
    // The check after the loop gives the total.
    if (actual != expected && differing++ == 0) ADD_FAILURE() << "first differing pixel " << i;
  }
  EXPECT_EQ(differing, 0u);

  // A refused palette clears both MSAA colours and leaves the submissions alone.
  const std::vector<Rgba8> too_many = msaa_test_palette(300, 0);
  EXPECT_FALSE(resolve_msaa_palette(scene(), too_many, status));
  EXPECT_EQ(status.text(), "Invalid MSAA palette");
  EXPECT_EQ(msaa_output, nullptr);
  EXPECT_EQ(resident.msaa_colour, nullptr);
  EXPECT_FALSE(submissions.outstanding());
  // TearDown does not release msaa, so the test that put device objects into it does so itself.
  msaa.release_device();
}

}  // namespace
}  // namespace zorvane::render
