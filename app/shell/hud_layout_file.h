// "hud-layout.cfg": the user's HUD placement for each display shape of each experience.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "app/shell/atomic_file.h"
#include "render/hud_layout.h"

namespace zorvane::app {

inline constexpr size_t kHudProfileCount = 12;
using HudLayouts = std::array<render::HudLayout, kHudProfileCount>;

// Retail profiles 0-5, then the OV edition's 6-11, each half in display-mode order.
inline constexpr std::array<std::string_view, kHudProfileCount> kHudProfileNames = {
    "ORIGINAL_4_3",  "ORIGINAL_16_9", "ORIGINAL_16_10",
    "ORIGINAL_21_9", "ORIGINAL_32_9", "ORIGINAL_FIT_SCREEN",
    "OV_4_3",        "OV_16_9",       "OV_16_10",
    "OV_21_9",       "OV_32_9",       "OV_FIT_SCREEN"};
inline constexpr std::array<std::string_view, render::kHudElementCount> kHudElementNames = {
    "LIVES", "SHIELD", "BOMBS_BOOST", "COMMS", "BOSS_HEALTH"};
// Version 2 knew one set of five shapes, shared by both experiences.
inline constexpr std::array<std::string_view, 5> kLegacyHudProfileNames = {"4_3", "16_9", "16_10",
                                                                           "21_9", "32_9"};

// True when the file was accepted; `layouts` is then replaced whole. Never throws.
bool load_hud_layout(const std::filesystem::path& path, HudLayouts& layouts);
// Replaces the file whole; a failed write keeps the old file. Never throws.
bool save_hud_layout(const std::filesystem::path& path, const HudLayouts& layouts,
                     const AtomicFileIo& io = sdl_atomic_file_io());

}  // namespace zorvane::app
