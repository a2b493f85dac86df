// The frame's choices for the upscalers, the autostereo display and the camera response. DLSS and
// the autostereo display do not exist on this platform: their settings only change host-state
// values, and the display's flag stays off. Pure functions of the values they read.
#pragma once

#include <cstdint>
#include <optional>

namespace zorvane::app {

inline constexpr uint8_t kSrStereoOutput = 9;      // STEREO_OUTPUT of the autostereo display
inline constexpr uint32_t kFsr1VendorId = 0x1002;  // the GPU vendor the host flags

// Test runs flip the DLSS settings every `period` frames.
struct DlssToggles {
  bool toggle = false;        // ZORVANE_TEST_DLSS_TOGGLE
  bool model_toggle = false;  // ZORVANE_TEST_DLSS_MODEL_TOGGLE
  uint64_t period = 8;        // ZORVANE_TEST_DLSS_TOGGLE_PERIOD
};

// ZORVANE_TEST_DLSS_TOGGLE_PERIOD: values below 2 count as 1; none gives 8.
uint64_t dlss_toggle_period(std::optional<uint64_t> value);

struct DlssModes {
  uint8_t dlss = 0;    // DLSS_MODE
  uint8_t dlss45 = 0;  // DLSS45_MODE
  bool operator==(const DlssModes&) const = default;
};

DlssModes toggled_dlss_modes(DlssModes modes, const DlssToggles& toggles, uint64_t frame_number);

// The host's vendor flag: the GPU is the flagged vendor's. The options menu names its upscaler
// row after it; the FSR1 mode does not depend on it.
bool fsr1_vendor_gpu(uint32_t gpu_vendor_id);

// The window's FSR1 mode: none with a stereo output; the test selection (clamped to 0-4) when
// given; else FSR1_MODE (0 above 4), whoever made the GPU: the upscaler runs on every device.
uint8_t frame_fsr1_mode(uint8_t stereo_output, std::optional<int64_t> test_selection,
                        uint8_t fsr1_setting);

// The autostereo display shows the frame: its output is chosen and its platform is present.
bool sr_output_flag(uint8_t stereo_output, bool sr_platform_present);

// Test runs switch the camera response off and on at given frames.
struct CameraResponseSwitches {
  std::optional<uint64_t> off_frame{};  // ZORVANE_TEST_CAMERA_OFF_FRAME
  std::optional<uint64_t> on_frame{};   // ZORVANE_TEST_CAMERA_ON_FRAME
  std::optional<uint8_t> response{};    // ZORVANE_TEST_CAMERA_RESPONSE, 4 bits
  bool bank = false;                    // ZORVANE_TEST_CAMERA_BANK
};

// ZORVANE_TEST_CAMERA_RESPONSE: a number in the base its prefix names, masked to 4 bits; none
// when it is not a number.
std::optional<uint8_t> camera_response_value(const char* text);

struct CameraResponseStep {
  uint8_t camera_response = 0;  // CAMERA_RESPONSE after the switches
  bool resources = false;       // the camera-response resources are held: `camera_response_on`
  bool release = false;         // they are given up this frame
};

CameraResponseStep camera_response_step(uint8_t camera_response, bool had_resources,
                                        const CameraResponseSwitches& switches,
                                        uint64_t frame_number, bool test_run);

}  // namespace zorvane::app
