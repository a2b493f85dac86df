// The program's own title logos: a word in large block letters with a trim of its own, laid out
// as the title screen's layer 3 takes it (2-bit characters, a 32 x 32 tile map, 32 colours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvane::tools {

enum class TitleLogo : uint8_t { kJapan, kOrbathen, kUs };

inline constexpr size_t kTitleLogoCharacterBytes = 2048;  // 128 characters of 16 bytes
inline constexpr size_t kTitleLogoMapBytes = 2048;        // 32 x 32 little-endian entries
inline constexpr size_t kTitleLogoColourBytes = 64;       // 32 BGR555 words
inline constexpr size_t kTitleLogoBytes =
    kTitleLogoCharacterBytes + kTitleLogoMapBytes + kTitleLogoColourBytes;

// The file name the logo is stored under ("title_logo_us.bin").
std::string_view title_logo_file_name(TitleLogo logo);

// The logo's kTitleLogoBytes bytes.
std::vector<uint8_t> draw_title_logo(TitleLogo logo);

}  // namespace zorvane::tools
