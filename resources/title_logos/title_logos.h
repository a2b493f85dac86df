// The retail title screen's logos, one per language group. Each is a read-only block of
// kTitleLogoBytes: the layer-3 characters, then the layer-3 tile map, then 32 little-endian
// colour words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::localization {

inline constexpr size_t kTitleLogoCharacterBytes = 2048;
inline constexpr size_t kTitleLogoMapBytes = 2048;
inline constexpr size_t kTitleLogoColours = 32;
inline constexpr size_t kTitleLogoBytes =
    kTitleLogoCharacterBytes + kTitleLogoMapBytes + 2 * kTitleLogoColours;

std::span<const std::uint8_t> title_logo_japan();
std::span<const std::uint8_t> title_logo_orbathen();
std::span<const std::uint8_t> title_logo_us();

// Japanese for language 1, Orbathen for 2 and 5, US for the others.
std::span<const std::uint8_t> title_logo_for_language(uint8_t language);

}  // namespace zorvane::localization
