// The rules of the effects chain that need no device: the checks of a frame's input with their
// messages, the history slots' restarts, the backdrop cache and the timestamp recorder's summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "render/gpu/device/scene_gpu_timestamps.h"
#include "render/gpu/effects/effects_checks.h"
#include "render/gpu/effects/effects_history.h"
#include "render/gpu/effects/effects_state.h"
#include "render/gpu/effects/effects_switches.h"

namespace zorvane::render::test {
namespace {

// Calls the chain's checking and bookkeeping code directly on values built in memory. The device,
// buffer and texture pointers are invented addresses, fit only for null tests and comparison; code
// that followed one would crash. A table of small functions each spoils a fresh settings object,
// which `check_effects_input` must then refuse with an exact message, while companion tests hold
// values that must pass, some right at the limits. The remaining tests cover file stems, history
// restarts, the backdrop cache and the timestamp summary.
SDL_GPUDevice* const kRulesDevice = reinterpret_cast<SDL_GPUDevice*>(uintptr_t{0x1000});
// Differs from `kRulesDevice` so that a resource can claim to belong to another device than the
// frame.
SDL_GPUDevice* const kOtherDevice = reinterpret_cast<SDL_GPUDevice*>(uintptr_t{0x2000});
SDL_GPUBuffer* const kSomeBuffer = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{0x3000});
SDL_GPUTexture* const kSomeTexture = reinterpret_cast<SDL_GPUTexture*>(uintptr_t{0x4000});

const Framebuffer& logical_image(uint32_t width, uint32_t height) {
  // The settings keep bare addresses, so each picture made here lives until the process ends. The
  // vector holds pointers, so when it grows the pictures stay where they are and earlier
  // references remain valid.
  static std::vector<std::unique_ptr<Framebuffer>> images;
  images.push_back(std::make_unique<Framebuffer>(width, height, 1));
  return *images.back();
}

const Framebuffer& short_image() {
  static const Framebuffer image = [] {
    Framebuffer f(8, 8, 1);
    f.pixels.resize(63);  // one byte short of its stated size
    return f;
  }();
  return image;
}

const std::vector<uint32_t> kRulesPalette(4, 0xFF00FF00u);

struct InputCheckCase {
  const char* message;
  // Applied to default settings just before the check, so one case cannot affect the next.
  std::function<void(GpuEffectSettings&)> settings;
  // When true, the case runs with a resident composition of the wrong size; otherwise there is no
  // resident composition at all.
  bool resident = false;
};

// Several rules share a message, and some are reached only once another is satisfied. A case
// therefore fills in what the other rules ask for and leaves a single thing wrong.
const InputCheckCase kInputCheckCases[] = {
    {"Motion blur requires resident depth and velocity",
     [](GpuEffectSettings& s) { s.motion_blur = MotionBlurRequest{}; }},
    {"Particle exposure requires surface-only lighting and pre-style shadows",
     [](GpuEffectSettings& s) { s.scene_fx = SceneFxFrame{}; }},
    {"Background fade requires resident foreground coverage",
     [](GpuEffectSettings& s) {
       s.background_fade = 3;
       s.fade_needs_coverage = true;
     }},
    {"Invalid setup overlay", [](GpuEffectSettings& s) { s.setup_overlay = SetupOverlay{}; }},
    {"Invalid setup overlay",
     [](GpuEffectSettings& s) {
       s.setup_overlay = SetupOverlay{&logical_image(4, 4), 0, 0, 16};
     }},
    {"Invalid setup overlay",
     [](GpuEffectSettings& s) {
       s.setup_overlay = SetupOverlay{&logical_image(8193, 1), 0, 0, 1};
     }},
    {"Invalid setup overlay",
     [](GpuEffectSettings& s) {
       s.setup_overlay = SetupOverlay{&short_image(), 0, 0, 1};
     }},
    {"Invalid subtractive overlay",
     [](GpuEffectSettings& s) {
       // One row short of the 8 x 8 logical frame. The palette is present so that only the size is
       // at fault, and index 1 shows that slots after the first are checked too.
       s.subtractive_overlays[1] = SubtractiveOverlay{.image = &logical_image(8, 7)};
       s.overlay_palette = kRulesPalette;
     }},
    {"Invalid subtractive overlay",
     [](GpuEffectSettings& s) {
       // The picture has the right size; what is missing is the palette.
       s.subtractive_overlays[0] = SubtractiveOverlay{.image = &logical_image(8, 8)};
     }},
    {"Invalid subtractive overlay",
     [](GpuEffectSettings& s) {
       // 257 entries are one more than an 8-bit index can reach. The vector is static so that its
       // entries outlive the function that assigns them.
       static const std::vector<uint32_t> long_palette(257, 1);
       s.subtractive_overlays[0] = SubtractiveOverlay{.image = &logical_image(8, 8)};
       s.overlay_palette = long_palette;
     }},
    {"Invalid subtractive overlay",
     [](GpuEffectSettings& s) {
       s.subtractive_overlays[0] = SubtractiveOverlay{.image = &short_image()};
       s.overlay_palette = kRulesPalette;
     }},
    {"Invalid resident subtractive overlay",
     [](GpuEffectSettings& s) {
       // Picture, palette and stated size all fit; only the device differs from the frame's.
       s.subtractive_overlays[0] = SubtractiveOverlay{.image = &logical_image(8, 8),
                                                      .device = kOtherDevice,
                                                      .buffer = kSomeBuffer,
                                                      .width = 8,
                                                      .height = 8};
       s.overlay_palette = kRulesPalette;
     }},
    {"Host overlay exceeds packed glyph capacity",
     [](GpuEffectSettings& s) { s.host_overlays[0] = HostOverlay{.width = 6145, .height = 1}; }},
    {"Host overlay exceeds packed glyph capacity",
     [](GpuEffectSettings& s) { s.host_overlays[1] = HostOverlay{.width = 100, .height = 62}; }},
    {"GPU circle outside exact integer range",
     [](GpuEffectSettings& s) { s.circle = GpuCircle{.radius = 0x100000}; }},
    {"GPU circle outside exact integer range",
     [](GpuEffectSettings& s) { s.circle = GpuCircle{.centre_x = INT32_MIN}; }},
    {"GPU circle outside exact integer range",
     [](GpuEffectSettings& s) { s.circle = GpuCircle{.centre_y = 0xFFFFF - 15}; }},
    {"GPU circle outside exact integer range",
     [](GpuEffectSettings& s) { s.circle = GpuCircle{.blue = 32}; }},
    {"GPU layer output requires base output",
     [](GpuEffectSettings& s) { s.bloom_layer_output = kSomeTexture; }},
    {"Missing model surfaces",
     [](GpuEffectSettings& s) {
       // The base output is set because a layer output without one is refused earlier under a
       // different message. That leaves the absent model surfaces.
       s.base_output = kSomeTexture;
       s.model_layer_output = kSomeTexture;
     }},
    {"Missing bloom settings",
     [](GpuEffectSettings& s) {
       // Again the base output satisfies the layer rule, so the check gets as far as the absent
       // bloom settings.
       s.base_output = kSomeTexture;
       s.bloom_layer_output = kSomeTexture;
     }},
    {"Incompatible GPU composition input", [](GpuEffectSettings&) {}, true},
    {"Incompatible resident volumetric input",
     [](GpuEffectSettings& s) {
       // The 16 x 16 size matches the frame, which leaves the foreign device as the fault.
       s.volumetric = {kOtherDevice, kSomeBuffer, 16, 16};
     }},
    {"Invalid shadow dimensions",
     [](GpuEffectSettings& s) {
       static const uint8_t mask[4] = {};
       s.shadow_mask = mask;
       // Four bytes are offered for a mask stated as 2 x 3, which needs six.
       s.shadow_mask_size = 4;
       s.shadow_width = 2;
       s.shadow_height = 3;
     }},
    {"Incompatible resident shadow input",
     [](GpuEffectSettings& s) {
       // The buffer is 5 wide while the settings state 6; the heights agree.
       s.resident_shadow = {kRulesDevice, kSomeBuffer, 5, 4, 0};
       s.shadow_width = 6;
       s.shadow_height = 4;
     }},
    {"Invalid packed resident shadow stride",
     [](GpuEffectSettings& s) {
       // Both sizes agree at 5 x 4 here, so the refusal comes from the last value, 5, which was 0
       // in the case above.
       s.resident_shadow = {kRulesDevice, kSomeBuffer, 5, 4, 5};
       s.shadow_width = 5;
       s.shadow_height = 4;
     }},
    {"Incompatible resident reflection input",
     [](GpuEffectSettings& s) {
       s.resident_reflection = {kRulesDevice, kSomeBuffer, 16, 4, 60};
     }},
    {"Incompatible resident reflection input",
     [](GpuEffectSettings& s) {
       // Differs from the case above only in the last value, 64 in place of 60. It is still
       // refused, so that value alone does not make the buffer acceptable.
       s.resident_reflection = {kRulesDevice, kSomeBuffer, 16, 4, 64};
     }},
    {"Invalid enhanced backdrop",
     [](GpuEffectSettings& s) {
       // A 4 x 4 picture needs 16 pixels and has 15. It is static because the settings keep its
       // address after this function returns.
       static const EnhancedBackdropImage picture{4, 4, std::vector<uint32_t>(15), 7};
       s.environment_modes[2] = 1;
       s.enhanced_backdrop = &picture;
     }},
};

TEST(EffectsInputChecks, RefuseEachBadFrameWithItsMessage) {
  for (const InputCheckCase& c : kInputCheckCases) {
    SCOPED_TRACE(c.message);
    GpuEffectSettings settings;
    c.settings(settings);
    // Device, texture and buffers all fit; the height of 15 against the frame's 16 is the only
    // mismatch.
    GpuCompositeOutput wrong_size{kRulesDevice, kSomeTexture, kSomeBuffer, kSomeBuffer, 16, 15};
    // The frame is 16 x 16 at scale 2, so 8 x 8 logical pixels, the size the subtractive overlay
    // cases are built around. Cases that need resident data are refused because the composition is
    // null.
    const EffectsFrameShape shape{kRulesDevice, c.resident ? &wrong_size : nullptr, 16, 16, 2};
    // The whole message is compared, so rewording one in the checks means changing the table as
    // well.
    EXPECT_THAT([&] { check_effects_input(settings, shape); },
                ::testing::ThrowsMessage<EffectsInputError>(::testing::StrEq(c.message)));
  }
}

TEST(EffectsInputChecks, RefuseAMotionBlurGuideOfAnotherSize) {
  const GpuCompositeOutput input{kRulesDevice, kSomeTexture, kSomeBuffer, kSomeBuffer, 16, 16};
  GpuEffectSettings settings;
  settings.motion_blur = MotionBlurRequest{};
  const EffectsFrameShape shape{kRulesDevice, &input, 16, 16, 2};
  // The request passes without a guide first, which ties the later refusal to the guide alone.
  EXPECT_NO_THROW(check_effects_input(settings, shape));
  settings.motion_blur->guide =
      GpuCompositeOutput{kRulesDevice, kSomeTexture, kSomeBuffer, kSomeBuffer, 16, 15};
  EXPECT_THAT([&] { check_effects_input(settings, shape); },
              ::testing::ThrowsMessage<EffectsInputError>(
                  ::testing::StrEq("Motion blur guide extent/device mismatch")));
}

TEST(EffectsInputChecks, AcceptDefaultsTheScreenStagesAndABackdrop) {
  GpuEffectSettings settings;
  const EffectsFrameShape shape{kRulesDevice, nullptr, 16, 16, 2};
  EXPECT_NO_THROW(check_effects_input(settings, shape));
  // The farthest accepted values: the centre's distance plus the frame's 16 pixels is exactly
  // 0xFFFFF, while the refused centre_y of 0xFFFFF - 15 would reach 0x100000. Radius 0xFFFFF and
  // red 31 are likewise one below refused values.
  settings.circle = GpuCircle{.centre_x = -(0xFFFFF - 16), .radius = 0xFFFFF, .red = 31};
  // Colour math is not held to the circle's limit of 31.
  settings.colour_math = ColourMath{.red = 200};
  // 6144 glyph pixels are accepted; the table refuses 6145 x 1, and also 100 x 62, which is 6200.
  settings.host_overlays[0] = HostOverlay{.width = 6144, .height = 1};
  settings.border_mask = BorderMask{};
  settings.smoothing = 4;  // the dedicated dedither pass
  EXPECT_NO_THROW(check_effects_input(settings, shape));
  // Every stage is built: a well-formed enhanced backdrop runs on the GPU too.
  const EnhancedBackdropImage picture{4, 4, std::vector<uint32_t>(16), 7};
  settings.environment_modes[2] = 1;
  settings.enhanced_backdrop = &picture;
  EXPECT_NO_THROW(check_effects_input(settings, shape));
}

TEST(EffectsSwitchesRules, TheOverlayCaptureNamesAPlainFileInTheWorkingDirectory) {
  // Everything up to the last slash or backslash is dropped, so a value cannot lead out of the
  // directory. What remains is refused as an empty stem if it is nothing, "." or ".."; dots inside
  // a name are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"overlay", "overlay"},
      {"a/b/overlay", "overlay"},
      {"../overlay", "overlay"},
      {"..\\overlay", "overlay"},
      {"/tmp/x/..", ""},
      {"captures/", ""},
      {".", ""},
      {"", ""},
      {"over..lay", "over..lay"},
  };
  for (const auto& [value, stem] : cases)
    EXPECT_EQ(effects_capture_file_stem(value), stem) << value;
}

struct HistoryCase {
  const char* name;
  // What the slot recorded when it was last written; the three fields after it describe the frame
  // now asking to continue.
  EffectsHistoryStamp slot;
  uint32_t key;
  uint64_t history_key;
  double time;
  bool continues;
};

TEST(EffectsHistory, RestartsOnANewStampATimeGoingBackOrAJumpOverOneSecond) {
  // The rows below differ from this stamp in one respect at a time. 10.0 and 11.0 are exact as
  // doubles, so the one-second row really tests the limit itself, which still continues.
  const EffectsHistoryStamp held{.valid = true, .key = 5, .stamp = 77, .time = 10.0};
  const HistoryCase cases[] = {
      {"next frame", held, 5, 77, 10.016, true},
      {"same time", held, 5, 77, 10.0, true},
      {"exactly one second", held, 5, 77, 11.0, true},
      {"stamp changed", held, 5, 78, 10.016, false},
      {"time went back", held, 5, 77, 9.99, false},
      {"jump over one second", held, 5, 77, 11.001, false},
      {"key changed", held, 6, 77, 10.016, false},
      {"never written", {}, 0, 0, 0.0, false},
  };
  for (const HistoryCase& c : cases) {
    GpuEffectSettings settings;
    settings.history_key = c.history_key;
    settings.time_seconds = c.time;
    // The stamp and time travel in the settings, while the slot's own key is a separate argument.
    EXPECT_EQ(effects_history_continues(c.slot, c.key, settings), c.continues) << c.name;
  }
}

TEST(EffectsBackdropCache, KeysPicturesByIdentityAndSize) {
  EffectsBackdropCache cache;
  const EnhancedBackdropImage small{4, 4, std::vector<uint32_t>(16, 1), 9};
  // An empty cache must not claim to hold a picture.
  EXPECT_FALSE(cache.unchanged(small));
  cache.remember(small);
  EXPECT_TRUE(cache.unchanged(small));
  // The same identity with a larger picture must go up again.
  const EnhancedBackdropImage larger{8, 4, std::vector<uint32_t>(32, 1), 9};
  EXPECT_FALSE(cache.unchanged(larger));
  // Identity 0 compares the pixels.
  EnhancedBackdropImage anonymous{4, 4, std::vector<uint32_t>(16, 2), 0};
  cache.remember(anonymous);
  EXPECT_TRUE(cache.unchanged(anonymous));
  // The picture is edited in place. The cache can notice this only if it kept its own record of
  // the contents rather than the address.
  anonymous.pixels[5] = 3;
  EXPECT_FALSE(cache.unchanged(anonymous));
  // Remembering the anonymous picture replaced the first one: the cache knows only the latest.
  EXPECT_FALSE(cache.unchanged(small));
}

TEST(EffectsTimestamps, EveryBeginIsADropWithoutABackend) {
  setenv("ZORVANE_TRACE_EFFECTS_GPU_TIMESTAMPS", "1", 1);
  // Declared outside the inner scope because the recorder writes through this pointer and must be
  // gone before the stream is.
  std::ostringstream sink;
  {
    SceneGpuTimestamps recorder("ZORVANE_TRACE_EFFECTS_GPU_TIMESTAMPS", "effects", &sink);
    // With no device or command buffer there is nothing to record on, so each call answers -1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(recorder.begin(nullptr, nullptr, 0), -1);
    EXPECT_EQ(recorder.counts().dropped, 3u);
  }
  unsetenv("ZORVANE_TRACE_EFFECTS_GPU_TIMESTAMPS");
  // Read after the recorder's scope has closed, when the summary is complete. The three refused
  // calls count as dropped, not as errors.
  EXPECT_EQ(sink.str(),
            "effects-gpu-timestamps: samples=0 dropped=3 cancelled=0 errors=0 period-ns=0 "
            "valid-bits=64 boundary=bottom-bottom backend= unavailable=Timestamp backend "
            "unavailable\n");
  std::ostringstream quiet;
  {
    // With the variable unset, `begin` still answers -1 but the recorder writes no summary.
    SceneGpuTimestamps recorder("ZORVANE_TRACE_EFFECTS_GPU_TIMESTAMPS", "effects", &quiet);
    EXPECT_EQ(recorder.begin(nullptr, nullptr, 0), -1);
  }
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace zorvane::render::test
