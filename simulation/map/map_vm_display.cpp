// Brightness fades, the display switch and background requests, kept natively and mirrored into
// the cartridge's own variables (FADEDIR, FADE, XINIDISP1) so that both sides can start, watch
// and end a fade.
#include "assets/rom_image.h"
#include "simulation/map/map_vm.h"

namespace zorvane::simulation {

namespace {

constexpr uint32_t kDisplayRegister = 0x2100;  // INIDISP: bit 7 force blank, bits 0-3 brightness
constexpr uint8_t kForceBlank = 0x80;
constexpr uint8_t kFullBrightness = 15;
constexpr uint32_t kTransferRequestCode = 0x000000;  // work RAM $7E0000 through the bank 0 mirror
constexpr uint8_t kLastPlayRequestCode = 14;  // codes above this are the ending's and the menus'
constexpr uint8_t kWaitForBackground = 100;   // the record that waits for a background request

template <typename Value>
std::optional<std::pair<int16_t, int16_t>> scroll_pair(std::optional<Value> flag,
                                                       std::optional<uint16_t> horizontal,
                                                       std::optional<uint16_t> vertical) {
  if (!flag || !horizontal || !vertical || *flag == 0) return std::nullopt;
  return std::pair{static_cast<int16_t>(*horizontal), static_cast<int16_t>(*vertical)};
}

}  // namespace

void MapVm::sync_display_from_cpu() {
  fade_step_ = static_cast<int8_t>(bridge_.read8(sym_.fadedir));
  fade_level_ = bridge_.read8(sym_.fade) & 0x0FU;
  const uint8_t display = bridge_.read8(sym_.xinidisp1);
  display_on_ = (display & kForceBlank) == 0;
  brightness_ = display_on_ ? static_cast<uint8_t>(display & 0x0FU) : uint8_t{0};
}

void MapVm::sync_display_to_cpu() {
  write_native_byte(sym_.fadedir, static_cast<uint8_t>(fade_step_));
  write_native_byte(sym_.fade, fade_level_);
  if (display_on_) {
    brightness_ = fade_level_;
    write_native_byte(sym_.xinidisp1, fade_level_);
  } else {
    brightness_ = 0;
    write_native_byte(sym_.xinidisp1, kForceBlank);
  }
}

void MapVm::set_display_brightness(uint8_t level) {
  fade_step_ = 0;
  fade_level_ = level & 0x0FU;
  display_on_ = true;
  sync_display_to_cpu();
  write_native_byte(kDisplayRegister, level & 0x0FU);
}

void MapVm::start_display_fade(int8_t step) {
  fade_step_ = step;
  if (step < 0 && display_on_) {
    fade_level_ = brightness_;  // a fade-out starts from what is on screen
  } else if (step > 0 && !display_on_) {
    fade_level_ = 0;  // a fade-in starts from black
    display_on_ = true;
  }
  sync_display_to_cpu();
}

void MapVm::tick_video_phase() {
  bridge_.tick_ending_video_phase();
  bridge_.tick_background_video_phase();
  if (bridge_.read8(kTransferRequestCode) <= kLastPlayRequestCode) {
    if (const auto scroll = background_scroll_override()) {
      bridge_.set_bg2_scroll(scroll->first, scroll->second);
    }
  }

  if (fade_step_ == 0) return;
  if (fade_step_ > 0) {
    const int level = fade_level_ + (fade_step_ == 2 ? 3 : 1);
    if (level >= kFullBrightness) {
      fade_level_ = kFullBrightness;
      fade_step_ = 0;
    } else {
      fade_level_ = static_cast<uint8_t>(level);
    }
    display_on_ = true;
    sync_display_to_cpu();
    return;
  }

  uint8_t current = fade_level_;
  if (current == 0 && display_on_) {
    current = brightness_;
    if (current != 0) fade_level_ = current;
  }
  // The slowest fade-out moves only on even frames.
  if (fade_step_ == -3 && (bridge_.read8(sym_.gameframe) & 1U) != 0) return;
  const uint8_t decrement = fade_step_ == -2 ? 2 : 1;
  if (decrement < current) {
    fade_level_ = static_cast<uint8_t>(current - decrement);
    display_on_ = true;
  } else {
    // The step that would reach 0 switches the display off instead of showing level 0.
    fade_step_ = 0;
    fade_level_ = 0;
    display_on_ = false;
  }
  sync_display_to_cpu();
}

std::optional<std::pair<int16_t, int16_t>> MapVm::background_scroll_override() const {
  if (sym_.bg2vofsoverride == 0 || sym_.bg2hofsreq == 0 || sym_.bg2vofsreq == 0) {
    return std::nullopt;
  }
  return scroll_pair(std::optional(bridge_.read8(sym_.bg2vofsoverride)),
                     std::optional(bridge_.read16(sym_.bg2hofsreq)),
                     std::optional(bridge_.read16(sym_.bg2vofsreq)));
}

std::optional<std::pair<int16_t, int16_t>> MapVm::peek_background_scroll_override() const {
  if (sym_.bg2vofsoverride == 0 || sym_.bg2hofsreq == 0 || sym_.bg2vofsreq == 0) {
    return std::nullopt;
  }
  return scroll_pair(bridge_.peek_ram8(sym_.bg2vofsoverride), bridge_.peek_ram16(sym_.bg2hofsreq),
                     bridge_.peek_ram16(sym_.bg2vofsreq));
}

void MapVm::refresh_background_metadata() {
  bridge_.refresh_background_metadata();
}

void MapVm::complete_background_request() {
  background_request_ = false;
  write_native_word(sym_.bg_dmalist, 0);
  if (!ended_ && rom_->read8(map_pc_) == kWaitForBackground) {
    map_pc_ += 1;
    wait_ = 0;
    execute_ready_records();
  }
  sync_map_state_to_cpu();
}

}  // namespace zorvane::simulation
