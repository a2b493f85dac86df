/*
 * Exercises what the window offers around the presenting of frames: the plain-UI texture kept
 * between frames, screenshots, the title, full screen, back-end choice and history epochs, along
 * with the icon and the display guide. The window tests each make their own software window, so no
 * picture or setting carries over between them. Several depend on call order, since a screenshot
 * needs a presented frame of the current canvas size and a retained texture needs an identical
 * frame before it. Results are read back through the window, SDL, captured stderr or the saved
 * file.
 */
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window/display_guide.h"
#include "app/window/window_icon.h"
#include "app/window/window_title.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "window_fixture.h"

namespace zorvane::app {
namespace {

using render::Framebuffer;
using render::Rgba8;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Asks SDL for the title, so the tests see the text that reached the window and not a string kept
// on the side. The result is a copy and stays valid after the next title change.
std::string title(Window& window) {
  return SDL_GetWindowTitle(window.sdl_window());
}

// Presents the menu frame with the plain-UI trace on; returns what the trace said.
std::string present_traced(Window& window, const Framebuffer& frame,
                           const std::vector<Rgba8>& palette) {
  ::testing::internal::CaptureStderr();
  // The last argument allows the trace; with false nothing is written even when the environment
  // variable is set.
  window.present_plain_ui(frame, palette, true);
  return ::testing::internal::GetCapturedStderr();
}

// A texture is retained only if the indices, the palette and the size all match the frame before.
// The steps change one of these at a time, and each change is followed by an upload.
TEST_F(WindowTest, SecondIdenticalPlainUiFrameIsNotUploaded) {
  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TRACE_PLAIN_UI", "1");
  auto window = software_window();
  Framebuffer frame(256, 224, 1);
  frame.set(10, 10, 1);
  std::vector<Rgba8> palette(2, Rgba8{0, 0, 0, 255});
  palette[1] = {255, 255, 255, 255};

  EXPECT_EQ(present_traced(*window, frame, palette), "plain-ui-texture: uploaded\n");
  EXPECT_EQ(present_traced(*window, frame, palette), "plain-ui-texture: retained\n");
  // Only the colour changes here, not the indices, so comparing the indices alone would leave the
  // old white on screen.
  palette[1] = {255, 0, 0, 255};
  EXPECT_EQ(present_traced(*window, frame, palette), "plain-ui-texture: uploaded\n");
  // Now the palette stays and a single index changes.
  frame.set(11, 10, 1);
  EXPECT_EQ(present_traced(*window, frame, palette), "plain-ui-texture: uploaded\n");
  EXPECT_EQ(present_traced(*window, frame, palette), "plain-ui-texture: retained\n");
  // A frame of another size makes a new texture and uploads.
  Framebuffer wide(400, 224, 1);
  EXPECT_EQ(present_traced(*window, wide, palette), "plain-ui-texture: uploaded\n");
  EXPECT_EQ(window->logical_width(), 400u);
  // The renderer's re-creation drops the retained picture.
  window->recreate_renderer(simulation::RendererMode::kSoftware);
  EXPECT_EQ(present_traced(*window, wide, palette), "plain-ui-texture: uploaded\n");
  // Without allow_capture the trace stays quiet.
  ::testing::internal::CaptureStderr();
  window->present_plain_ui(wide, palette, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Each index is looked up in the palette and written out as four bytes. Every pixel holds 3, the
// last palette entry, so the first pixel has to read 0, 128, 255, 255.
TEST_F(WindowTest, PlainUiFrameShowsItsColours) {
  auto window = software_window();
  Framebuffer frame(256, 224, 1);
  std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t{3});
  const std::vector<Rgba8> palette{
      {0, 0, 0, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}, {0, 128, 255, 255}};
  window->present_plain_ui(frame, palette, false);
  ASSERT_EQ(window->rgba().size(), 256u * 224 * 4);
  EXPECT_EQ(window->rgba()[0], 0);
  EXPECT_EQ(window->rgba()[1], 128);
  EXPECT_EQ(window->rgba()[2], 255);
  EXPECT_EQ(window->rgba()[3], 255);
}

// The frame claims 400x224, which needs 89600 indices, but carries 100. Its width differs from the
// starting canvas on purpose: were the canvas changed before the check, logical_width would read
// 400.
TEST_F(WindowTest, MalformedPlainUiFrameIsRefusedBeforeAnythingChanges) {
  auto window = software_window();
  Framebuffer frame(400, 224, 1);
  frame.pixels.resize(100);  // the plane no longer matches the size
  const std::vector<Rgba8> palette{{0, 0, 0, 255}};
  EXPECT_THAT([&] { window->present_plain_ui(frame, palette, false); },
              ThrowsMessage<std::invalid_argument>(StrEq("Plain UI pixel extent mismatch")));
  EXPECT_EQ(window->logical_width(), 256u);
  // Nothing has been presented yet, so a refused frame must not leave pixels behind.
  EXPECT_TRUE(window->rgba().empty());
}

TEST_F(WindowTest, ScreenshotIsA24BitBitmapOfTheFrame) {
  testing::TempFolder folder;
  auto window = software_window();
  std::vector<uint8_t> frame = solid_frame(400, 224, 10, 20, 30);
  // Four bytes per pixel, so this is the red byte of column 399 in row 223. Marking one corner
  // shows up a picture saved upside down or mirrored, which a single colour would hide.
  frame[(223 * 400 + 399) * 4] = 250;  // the last pixel is redder
  window->present_rgba(400, 224, frame);
  const auto path = folder.path() / "shot.bmp";
  window->save_bmp(path);

  SDL_Surface* bitmap = SDL_LoadBMP(path.string().c_str());
  ASSERT_NE(bitmap, nullptr) << SDL_GetError();
  EXPECT_EQ(bitmap->w, 400);
  EXPECT_EQ(bitmap->h, 224);
  // 24 bits leave no room for alpha, so only red, green and blue are compared below.
  EXPECT_EQ(SDL_BITSPERPIXEL(bitmap->format), 24u);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(SDL_ReadSurfacePixel(bitmap, 0, 0, &r, &g, &b, &a));
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({10, 20, 30}));
  ASSERT_TRUE(SDL_ReadSurfacePixel(bitmap, 399, 223, &r, &g, &b, &a));
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({250, 20, 30}));
  SDL_DestroySurface(bitmap);
  // Nothing but the picture is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The message names the canvas size, which tells which frame was expected. The refusal comes
// before any file is created.
TEST_F(WindowTest, ScreenshotWithoutAFrameIsRefused) {
  testing::TempFolder folder;
  auto window = software_window();
  const auto path = folder.path() / "shot.bmp";
  EXPECT_THAT([&] { window->save_bmp(path); },
              ThrowsMessage<std::runtime_error>(HasSubstr("no presented frame of 256x224")));
  EXPECT_FALSE(std::filesystem::exists(path));
  // A frame of the old size does not count for a new canvas.
  window->present_rgba(256, 224, solid_frame(256, 224, 1, 1, 1));
  // The canvas is now 400x224, while the last pixels presented were 256x224. Saving them under the
  // new size would read past their end.
  window->ensure_dimensions(400, 224);
  EXPECT_THAT([&] { window->save_bmp(path); },
              ThrowsMessage<std::runtime_error>(HasSubstr("no presented frame of 400x224")));
}

TEST_F(WindowTest, ScreenshotWhereNoFolderCanBeFails) {
  testing::TempFolder folder;
  // The temporary stream closes at the end of this statement. A plain file now holds the name, so
  // no folder can be made there and the save has to fail.
  std::ofstream(folder.path() / "absent") << "a file, not a folder";
  auto window = software_window();
  window->present_rgba(256, 224, solid_frame(256, 224, 1, 1, 1));
  EXPECT_THAT([&] { window->save_bmp(folder.path() / "absent" / "shot.bmp"); },
              ThrowsMessage<std::runtime_error>(HasSubstr("SDL_SaveBMP: unable to write")));
}

// The frame debug text replaces a temporary status at once. Leaving the debug state brings back
// the bare title and not the earlier status.
TEST_F(WindowTest, TitleShowsStatusAndFrameDebugPosition) {
  auto window = software_window();
  window->show_temporary_status("GOD MODE ON");
  EXPECT_EQ(title(*window), "Zorvane Enhanced - native PC runtime [GOD MODE ON]");
  // Not yet expired: a frame keeps it.
  window->present_rgba(256, 224, solid_frame(256, 224, 0, 0, 0));
  EXPECT_EQ(title(*window), "Zorvane Enhanced - native PC runtime [GOD MODE ON]");
  window->set_frame_debug_status(true, 4, 10);
  EXPECT_EQ(title(*window), "Zorvane Enhanced - native PC runtime [FROZEN 5/10]");
  window->set_frame_debug_status(true, 0, 0);
  EXPECT_EQ(title(*window), "Zorvane Enhanced - native PC runtime [FROZEN 0/0]");
  window->set_frame_debug_status(false, 0, 0);
  EXPECT_EQ(title(*window), std::string(kWindowTitle));
}

TEST_F(WindowTest, FullScreenTogglesAndTheTouchLayoutSpansTheWindow) {
  auto window = software_window();
  EXPECT_FALSE(window->fullscreen());
  window->toggle_fullscreen();
  EXPECT_TRUE(window->fullscreen());
  window->toggle_fullscreen();
  EXPECT_FALSE(window->fullscreen());
  // Read after full screen has been left, so the layout has to follow the present window size and
  // not one remembered from full screen.
  const TouchOverlayLayout layout = window->touch_layout();
  const auto [width, height] = window_size(*window);
  EXPECT_EQ(layout.width, static_cast<float>(width));
  EXPECT_EQ(layout.height, static_cast<float>(height));
}

TEST_F(WindowTest, SoftwareWindowHasNoGpuCapabilities) {
  auto window = software_window();
  // Anti-aliasing is filled in first, so that taa_enabled has to be false because of the software
  // renderer and not because of an untouched setting.
  window->settings().anti_aliasing_type = 4;
  window->settings().anti_aliasing_quality = 2;
  EXPECT_FALSE(window->native_gpu_enabled());
  EXPECT_FALSE(window->metal_hardware_ray_tracing_available());
  EXPECT_FALSE(window->taa_enabled());
  EXPECT_EQ(window->effect_device(), nullptr);
  EXPECT_FALSE(window->gpu_renderer());
}

// The constructor and set_renderer_backend both reduce the request before storing it, so
// renderer_backend never returns Direct3D 12 or Metal here.
TEST_F(WindowTest, BackEndsThisPlatformLacksAreStoredAsAuto) {
  auto window =
      std::make_unique<Window>(simulation::RendererMode::kSoftware, nullptr, false,
                               render::RendererBackend::kDirect3d12, nullptr, false, 0, 0);
  EXPECT_EQ(window->renderer_backend(), render::RendererBackend::kAuto);
  window->set_renderer_backend(render::RendererBackend::kMetal);
  EXPECT_EQ(window->renderer_backend(), render::RendererBackend::kAuto);
  window->set_renderer_backend(render::RendererBackend::kVulkan);
  EXPECT_EQ(window->renderer_backend(), render::RendererBackend::kVulkan);
  // On Software the change only takes note: the renderer stays.
  EXPECT_EQ(window->renderer_mode(), simulation::RendererMode::kSoftware);
}

// The two counters are separate: a reset with false advances the history epoch alone, while
// re-creating the renderer also counts as a full reset. Both are compared with readings taken
// first, so their starting values do not matter.
TEST_F(WindowTest, ResetTemporalHistoryAdvancesItsEpochs) {
  auto window = software_window();
  const uint64_t epoch = window->history_epoch();
  const uint64_t full = window->full_reset_epoch();
  window->reset_temporal_history(false);
  EXPECT_EQ(window->history_epoch(), epoch + 1);
  EXPECT_EQ(window->full_reset_epoch(), full);
  window->recreate_renderer(simulation::RendererMode::kSoftware);
  EXPECT_EQ(window->full_reset_epoch(), full + 1);
}

// No fixture is needed, as decoding works on memory alone. The caller owns the surface and has to
// destroy it.
TEST(WindowIcon, OurIconDecodesToA64PixelSquare) {
  SDL_Surface* icon = decode_png_surface(window_icon_png());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->w, 64);
  EXPECT_EQ(icon->h, 64);
  // The tile's corner is transparent, its middle opaque.
  uint8_t r = 0, g = 0, b = 0, a = 0;
  SDL_ReadSurfacePixel(icon, 0, 0, &r, &g, &b, &a);
  EXPECT_EQ(a, 0);
  SDL_ReadSurfacePixel(icon, 32, 32, &r, &g, &b, &a);
  EXPECT_EQ(a, 255);
  SDL_DestroySurface(icon);
  // Bytes that are no PNG give a null pointer and not an exception, so callers have to test the
  // result.
  const std::vector<uint8_t> garbage{1, 2, 3, 4};
  EXPECT_EQ(decode_png_surface(garbage), nullptr);
}

TEST(DisplayGuide, OutlinesTheFrame) {
  // Scale 2 stores each logical pixel as a 2 by 2 block.
  Framebuffer frame(4, 3, 2);
  draw_display_guide(frame, 7);
  // Logical 4 by 3: every logical pixel but the middle ones of row 1.
  const auto at = [&](uint32_t x, uint32_t y) {
    // Reads the top left stored pixel of a block. The frame's width counts stored pixels, so
    // logical (3, 2) lies at 4 * 8 + 6 = 38.
    return frame.pixels[(y * 2) * frame.width + x * 2];
  };
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(at(x, 0), 7);
    EXPECT_EQ(at(x, 2), 7);
  }
  EXPECT_EQ(at(0, 1), 7);
  EXPECT_EQ(at(3, 1), 7);
  EXPECT_EQ(at(1, 1), 0);
  EXPECT_EQ(at(2, 1), 0);

  // With one row, the top and bottom edges are the same and the whole row is outline.
  Framebuffer row(5, 1, 1);
  draw_display_guide(row, 3);
  EXPECT_EQ(row.pixels, std::vector<uint8_t>(5, 3));
  // There is no last row or column to draw here, so the call must write nothing.
  Framebuffer empty(0, 0, 1);
  draw_display_guide(empty, 3);
  EXPECT_TRUE(empty.pixels.empty());
}

}  // namespace
}  // namespace zorvane::app
