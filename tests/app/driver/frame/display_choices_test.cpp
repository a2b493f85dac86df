/*
 * Tables of cases for the small choices made before a frame is shown: which upscaler modes run,
 * whether the autostereo output is on, and what happens to the camera response and its resources.
 * Each function under test takes the user's setting together with test overrides and returns the
 * value in force, so the cases mainly fix which input wins. Frame numbers are passed in as
 * arguments, which lets a case pick the exact frame where a switch acts.
 */
#include "app/driver/frame/display_choices.h"

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

TEST(DisplayChoices, DlssTogglesFlipByPeriod) {
  struct Case {
    const char* name;
    DlssToggles toggles;
    uint64_t frame;
    DlssModes expected;
  };
  const DlssModes user{.dlss = 2, .dlss45 = 3};
  // The frame number divided by the period picks the side: with the default of 8, frame 7 gives 0
  // (even) and frame 8 gives 1 (odd). The mode toggle's even side clears only dlss and keeps the
  // user's dlss45 of 3; the other toggled results do not depend on the user's values.
  const Case cases[] = {
      {"no toggles keep the settings", {}, 8, user},
      {"mode toggle, even period", {.toggle = true}, 7, {.dlss = 0, .dlss45 = 3}},
      {"mode toggle, odd period", {.toggle = true}, 8, {.dlss = 4, .dlss45 = 0}},
      {"model toggle, even period", {.model_toggle = true}, 0, {.dlss = 1, .dlss45 = 0}},
      {"model toggle, odd period", {.model_toggle = true}, 15, {.dlss = 0, .dlss45 = 1}},
      {"period 1 flips every frame", {.toggle = true, .period = 1}, 3, {.dlss = 4, .dlss45 = 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toggled_dlss_modes(user, c.toggles, c.frame), c.expected) << c.name;
  }
  EXPECT_EQ(dlss_toggle_period(std::nullopt), 8U);
  // A period of 0 is raised to 1, since the frame number is divided by it; an absent value gives
  // 8.
  EXPECT_EQ(dlss_toggle_period(0), 1U);
  EXPECT_EQ(dlss_toggle_period(1), 1U);
  EXPECT_EQ(dlss_toggle_period(5), 5U);
}

// FSR1 applies on every GPU; the vendor is only recorded for the host (the menu's upscaler row).
TEST(DisplayChoices, Fsr1ModeOnEveryGpuAndTheVendorFlag) {
  constexpr uint32_t kSoftwareDevice = 0x10005;
  struct Case {
    const char* name;
    uint8_t stereo_output;
    std::optional<int64_t> selection;
    uint8_t setting;
    uint32_t vendor;
    uint8_t expected;
    bool vendor_flag;
  };
  // Precedence runs from stereo output, which forces 0, through the test selection to the setting.
  // The two ranges end differently: a selection of 9 is clamped to 4, but a setting of 5 turns the
  // mode off. A selection of -2 becomes 0 and still overrides the setting of 2.
  const Case cases[] = {
      {"a stereo output turns it off", 1, 3, 2, kFsr1VendorId, 0, true},
      {"the test selection", 0, 3, 0, 0, 3, false},
      {"the test selection is clamped high", 0, 9, 0, 0, 4, false},
      {"and low", 0, -2, 2, kFsr1VendorId, 0, true},
      {"the setting on the flagged vendor's GPU", 0, std::nullopt, 2, kFsr1VendorId, 2, true},
      {"the setting on another vendor's GPU", 0, std::nullopt, 2, kSoftwareDevice, 2, false},
      {"a setting above 4 is off", 0, std::nullopt, 5, kSoftwareDevice, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame_fsr1_mode(c.stereo_output, c.selection, c.setting), c.expected);
    EXPECT_EQ(fsr1_vendor_gpu(c.vendor), c.vendor_flag);
  }
}

TEST(DisplayChoices, TheAutostereoDisplayNeedsItsPlatform) {
  // Both conditions must hold: the stereo output value and a platform that supports it.
  EXPECT_TRUE(sr_output_flag(kSrStereoOutput, true));
  EXPECT_FALSE(sr_output_flag(kSrStereoOutput, false));  // this platform
  EXPECT_FALSE(sr_output_flag(1, true));
}

TEST(DisplayChoices, CameraResponseSwitches) {
  struct Case {
    const char* name;
    uint8_t setting;
    bool had;
    CameraResponseSwitches switches;
    uint64_t frame;
    bool test_run;
    CameraResponseStep expected;
  };
  // Expected values read as response, resources wanted, release now. Resources are wanted while
  // the response is nonzero or the bank switch is set, and release is true only when they were
  // held and are no longer wanted. For example, setting 3 with off_frame 10 becomes 0 at frame 10,
  // so held resources are released on that frame, while frame 11 uses the setting again.
  const Case cases[] = {
      {"the setting holds the resources", 3, false, {}, 0, true, {3, true, false}},
      {"off and unneeded: released once", 0, true, {}, 0, true, {0, false, true}},
      {"already released", 0, false, {}, 0, true, {0, false, false}},
      {"the bank switch keeps them", 0, true, {.bank = true}, 0, true, {0, true, false}},
      {"switched off at its frame", 3, true, {.off_frame = 10}, 10, true, {0, false, true}},
      {"not at another frame", 3, true, {.off_frame = 10}, 11, true, {3, true, false}},
      {"switched on at its frame",
       0,
       false,
       {.on_frame = 4, .response = 5},
       4,
       true,
       {5, true, false}},
      {"on without a value does nothing", 0, false, {.on_frame = 4}, 4, true, {0, false, false}},
      {"outside a test run the frames do nothing",
       3,
       true,
       {.off_frame = 10},
       10,
       false,
       {3, true, false}},
  };
  for (const Case& c : cases) {
    const CameraResponseStep step =
        camera_response_step(c.setting, c.had, c.switches, c.frame, c.test_run);
    EXPECT_EQ(step.camera_response, c.expected.camera_response) << c.name;
    EXPECT_EQ(step.resources, c.expected.resources) << c.name;
    EXPECT_EQ(step.release, c.expected.release) << c.name;
  }
  // The base follows the prefix, and 0x1F, which is 31, comes back as 15, the largest four-bit
  // value. Text without a number, empty text and a null pointer give no value, which stays
  // distinct from a response of 0.
  EXPECT_EQ(camera_response_value("0x1F"), 0xF);
  EXPECT_EQ(camera_response_value("010"), 8);  // octal by its prefix
  EXPECT_EQ(camera_response_value("6"), 6);
  EXPECT_EQ(camera_response_value("six"), std::nullopt);
  EXPECT_EQ(camera_response_value(""), std::nullopt);
  EXPECT_EQ(camera_response_value(nullptr), std::nullopt);
}

}  // namespace
}  // namespace zorvane::app
