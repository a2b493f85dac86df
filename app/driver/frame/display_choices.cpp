/*
 * Settles the frame's upscaler and camera-response choices from settings, test switches and the
 * frame number. The functions keep no state: whoever calls the camera step passes in whether the
 * resources were held before, and gets back whether to hold or release them.
 */
#include "app/driver/frame/display_choices.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace zorvane::app {

uint64_t dlss_toggle_period(std::optional<uint64_t> value) {
  if (!value) return 8;
  return std::max<uint64_t>(*value, 1);
}

DlssModes toggled_dlss_modes(DlssModes modes, const DlssToggles& toggles, uint64_t frame_number) {
  // With period 8, frames 0-7 are even and 8-15 odd; the lower bound of 1 prevents a division by
  // zero.
  const bool odd = (frame_number / std::max<uint64_t>(toggles.period, 1)) % 2 == 1;
  if (toggles.toggle) {
    modes.dlss = odd ? 4 : 0;
    if (odd) modes.dlss45 = 0;
  }
  // Replaces both modes, so it overrides the plain toggle when both are on.
  if (toggles.model_toggle) modes = odd ? DlssModes{0, 1} : DlssModes{1, 0};
  return modes;
}

bool fsr1_vendor_gpu(uint32_t gpu_vendor_id) {
  return gpu_vendor_id == kFsr1VendorId;
}

uint8_t frame_fsr1_mode(uint8_t stereo_output, std::optional<int64_t> test_selection,
                        uint8_t fsr1_setting) {
  if (stereo_output != 0) return 0;
  if (test_selection) return static_cast<uint8_t>(std::clamp<int64_t>(*test_selection, 0, 4));
  // An out-of-range setting turns the mode off, whereas a test selection of 9 is clamped to 4.
  return fsr1_setting > 4 ? 0 : fsr1_setting;
}

bool sr_output_flag(uint8_t stereo_output, bool sr_platform_present) {
  return stereo_output == kSrStereoOutput && sr_platform_present;
}

std::optional<uint8_t> camera_response_value(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old error must be
  // wiped first.
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0') return std::nullopt;
  return static_cast<uint8_t>(value & 0xF);
}

CameraResponseStep camera_response_step(uint8_t camera_response, bool had_resources,
                                        const CameraResponseSwitches& switches,
                                        uint64_t frame_number, bool test_run) {
  CameraResponseStep step{.camera_response = camera_response};
  if (test_run) {
    if (switches.off_frame == frame_number) step.camera_response = 0;
    // Tested after the off switch, so the response wins when both name the same frame.
    if (switches.on_frame == frame_number && switches.response) {
      step.camera_response = *switches.response;
    }
  }
  step.resources = step.camera_response != 0 || switches.bank;
  step.release = had_resources && !step.resources;
  return step;
}

}  // namespace zorvane::app
