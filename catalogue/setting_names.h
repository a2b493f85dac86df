// Display names of the post-processing and scenery choices that the options menu shows beside
// the settings, indexed by the setting's value.
#pragma once

#include <array>
#include <string_view>

namespace zorvane::render {

// Bloom levels 0-3, then the shadow-softness names.
inline constexpr std::array<std::string_view, 8> bloom_names = {"OFF",  "LOW", "MEDIUM", "HEAVY",
                                                                "HARD", "LOW", "MEDIUM", "HIGH"};
// FSR1 modes 0-4, then the level names.
inline constexpr std::array<std::string_view, 9> fsr1_mode_names = {
    "OFF", "ULTRA QUALITY", "QUALITY", "BALANCED", "PERFORMANCE", "OFF", "LOW", "MEDIUM", "HIGH"};

inline constexpr std::array<std::string_view, 10> ground_material_names = {
    "AUTO",  "GRASS",  "DIRT",       "SAND",     "SNOW",
    "WATER", "MIRROR", "GOLD METAL", "RED SAND", "BUBBLING LAVA"};
inline constexpr std::array<std::string_view, 4> ground_motion_names = {"OFF", "WIND", "RIPPLES",
                                                                        "PULSE"};
inline constexpr std::array<std::string_view, 4> sky_style_names = {"CLOUDS", "CIRRUS", "AURORA",
                                                                    "SUNSET"};
inline constexpr std::array<std::string_view, 3> sky_motion_names = {"OFF", "DRIFT", "SWIRL"};

inline constexpr std::array<std::string_view, 4> asteroid_model_names = {
    "SPRITE", "VOXTEL LOW", "VOXTEL MEDIUM", "VOXTEL HIGH"};

// The entry at `index`, or "" past the end.
template <size_t N>
constexpr std::string_view name_at(const std::array<std::string_view, N>& names, size_t index) {
  return index < N ? names[index] : std::string_view{};
}

}  // namespace zorvane::render
