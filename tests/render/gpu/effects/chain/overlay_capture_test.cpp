// The overlay test capture (ZORVANE_TEST_OVERLAY_DEBUG): with the ScaleFX filter and both
// subtractive overlays, four BMP files in the working directory holding each overlay's filtered
// image and the frame after it, written once; the files' pixels are the chain's own pictures.
#include <SDL3/SDL_surface.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/effects/sdl_gpu_effects.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCaptureWidth = 32, kCaptureHeight = 32, kCaptureScale = 2;

// A fresh folder as the working directory for one test, removed with its files afterwards.
class ScopedCaptureFolder {
 public:
  ScopedCaptureFolder()
      : previous_(fs::current_path()),
        folder_(fs::temp_directory_path() /
                ("zorvane-overlay-capture-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  ~ScopedCaptureFolder() {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  ScopedCaptureFolder(const ScopedCaptureFolder&) = delete;
  ScopedCaptureFolder& operator=(const ScopedCaptureFolder&) = delete;

  // The names of the files in the folder and below it.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_))
      names.push_back(fs::relative(entry.path(), folder_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path previous_;
  fs::path folder_;
};

// A chain made while the switch holds `value` (a chain reads its switches when it is made).
std::unique_ptr<SdlGpuEffects> capturing_effects(const char* value) {
  setenv("ZORVANE_TEST_OVERLAY_DEBUG", value, 1);
  auto effects = std::make_unique<SdlGpuEffects>();
  unsetenv("ZORVANE_TEST_OVERLAY_DEBUG");
  return effects;
}

// Overlays at the frame's logical size: index 0 (clear) in a band, palette colours elsewhere.
Framebuffer capture_overlay(uint32_t seed) {
  Framebuffer overlay(kCaptureWidth / kCaptureScale, kCaptureHeight / kCaptureScale, 1);
  for (uint32_t y = 0; y < overlay.height; ++y) {
    for (uint32_t x = 0; x < overlay.width; ++x) {
      const uint32_t band = (x + y * 2 + seed) % 11;
      overlay.pixels[size_t{y} * overlay.width + x] =
          band < 4 ? 0 : static_cast<uint8_t>(1 + (x / 3 + y / 5 + seed) % 3);
    }
  }
  return overlay;
}

const std::vector<uint32_t> kCapturePalette = {0x00000000u, 0xFF2080F0u, 0xFFF0C040u, 0xFF40E060u};

GpuEffectSettings capture_settings(const Framebuffer& first, const Framebuffer& second) {
  GpuEffectSettings s;
  s.filter = 5;
  s.subtractive_overlays[0] = SubtractiveOverlay{.image = &first, .brightness = 30};
  s.subtractive_overlays[1] = SubtractiveOverlay{.image = &second, .brightness = 22};
  s.overlay_palette = kCapturePalette;
  return s;
}

// A saved file's pixels as RGBA bytes.
std::vector<uint8_t> read_capture(const std::string& name) {
  SDL_Surface* loaded = SDL_LoadBMP(name.c_str());
  if (loaded == nullptr) {
    ADD_FAILURE() << name << ": " << SDL_GetError();
    return {};
  }
  SDL_Surface* rgba = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
  SDL_DestroySurface(loaded);
  std::vector<uint8_t> bytes;
  if (rgba == nullptr || rgba->w != static_cast<int>(kCaptureWidth) ||
      rgba->h != static_cast<int>(kCaptureHeight)) {
    ADD_FAILURE() << name << " has the wrong size";
  } else {
    for (int y = 0; y < rgba->h; ++y) {
      const auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch;
      bytes.insert(bytes.end(), row, row + size_t(rgba->w) * 4);
    }
  }
  SDL_DestroySurface(rgba);
  return bytes;
}

// The subtractive overlay over a frame, from its filtered image (the rule of stage 29): the
// filtered colour lowered by `amount` 5-bit steps, blended by the filtered alpha.
std::vector<uint8_t> overlay_over(const std::vector<uint8_t>& filtered,
                                  const std::vector<uint8_t>& frame, uint32_t amount) {
  const auto darken = [amount](uint32_t c) {
    const int v = std::max(0, static_cast<int>((c * 31 + 127) / 255) - static_cast<int>(amount));
    return static_cast<uint32_t>((v << 3) | (v >> 2));
  };
  std::vector<uint8_t> out = frame;
  for (size_t i = 0; i + 3 < out.size() && i + 3 < filtered.size(); i += 4) {
    const uint32_t a = filtered[i + 3];
    if (a == 0) continue;
    for (size_t k = 0; k < 3; ++k)
      out[i + k] = static_cast<uint8_t>(
          (darken(filtered[i + k]) * a + frame[i + k] * (255 - a) + 127) / 255);
  }
  return out;
}

class OverlayCaptureTest : public testing::GpuDeviceTest {};

TEST_F(OverlayCaptureTest, SavesEachOverlaysFilteredImageAndResultOnce) {
  ScopedCaptureFolder folder;
  const EffectsTestFrame input = mixed_tag_frame(kCaptureWidth, kCaptureHeight, kCaptureScale, 29);
  const Framebuffer first = capture_overlay(0), second = capture_overlay(5);
  const GpuEffectSettings settings = capture_settings(first, second);
  // Folders and ".." in the value are dropped: the files land in the working directory.
  const std::unique_ptr<SdlGpuEffects> effects = capturing_effects("sub/../overlay");
  const std::vector<uint8_t> result = apply_effects(device(), input, settings, *effects);
  ASSERT_EQ(folder.files(), (std::vector<std::string>{"overlay-0.bmp", "overlay-1.bmp",
                                                      "overlay-2.bmp", "overlay-3.bmp"}));
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < 4; ++i)
    images.push_back(read_capture("overlay-" + std::to_string(i) + ".bmp"));

  // The frame after the first overlay is the chain's result when the second one is clear; the
  // frame before it (filtered by ScaleFX itself) the result when both are.
  const Framebuffer clear(kCaptureWidth / kCaptureScale, kCaptureHeight / kCaptureScale, 1);
  const std::vector<uint8_t> after_first =
      apply_effects(device(), input, capture_settings(first, clear));
  const std::vector<uint8_t> before =
      apply_effects(device(), input, capture_settings(clear, clear));
  EXPECT_EQ(effects_difference(after_first, images[1], kCaptureWidth, 0), "");
  EXPECT_EQ(effects_difference(result, images[3], kCaptureWidth, 0), "");
  ASSERT_NE(images[1], input.rgba);
  ASSERT_NE(images[3], images[1]);
  // Each result is its filtered image over the frame before it; the filtered images hold clear
  // and covered pixels.
  EXPECT_EQ(effects_difference(overlay_over(images[0], before, 0), images[1], kCaptureWidth, 0),
            "");
  EXPECT_EQ(effects_difference(overlay_over(images[2], images[1], 8), images[3], kCaptureWidth, 0),
            "");
  for (const int i : {0, 2}) {
    size_t clear_pixels = 0, covered = 0;
    for (size_t p = 3; p < images[i].size(); p += 4) {
      clear_pixels += images[i][p] == 0 ? 1 : 0;
      covered += images[i][p] == 255 ? 1 : 0;
    }
    EXPECT_GT(clear_pixels, 0U) << "image " << i;
    EXPECT_GT(covered, 0U) << "image " << i;
  }

  // Written once per chain.
  for (int i = 0; i < 4; ++i) fs::remove("overlay-" + std::to_string(i) + ".bmp");
  EXPECT_EQ(apply_effects(device(), input, settings, *effects), result);
  EXPECT_EQ(folder.files(), std::vector<std::string>{});
}

TEST_F(OverlayCaptureTest, ArmsOnlyWithScaleFxBothOverlaysAndTheFirstAtBrightness30) {
  ScopedCaptureFolder folder;
  const EffectsTestFrame input = mixed_tag_frame(kCaptureWidth, kCaptureHeight, kCaptureScale, 31);
  const Framebuffer first = capture_overlay(2), second = capture_overlay(7);
  const std::unique_ptr<SdlGpuEffects> effects = capturing_effects("overlay");
  GpuEffectSettings edge = capture_settings(first, second);
  edge.filter = 1;
  GpuEffectSettings dimmer = capture_settings(first, second);
  dimmer.subtractive_overlays[0]->brightness = 29;
  GpuEffectSettings one = capture_settings(first, second);
  one.subtractive_overlays[1].reset();
  for (const GpuEffectSettings* s : {&edge, &dimmer, &one}) {
    EXPECT_FALSE(apply_effects(device(), input, *s, *effects).empty());
    EXPECT_EQ(folder.files(), std::vector<std::string>{});
  }
  // The same chain captures once the settings ask for it.
  EXPECT_FALSE(apply_effects(device(), input, capture_settings(first, second), *effects).empty());
  EXPECT_EQ(folder.files().size(), 4U);
}

}  // namespace
}  // namespace zorvane::render::test
