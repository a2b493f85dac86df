// The presented frame's pixels when it never left the GPU: read back on demand, and written as a
// capture file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace zorvane::app {

// Saves `rgba` (width x height x 4 bytes, R, G, B, A) as a BMP; false when the bytes do not match
// the size or the file cannot be written.
bool write_capture_bmp(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                       const std::filesystem::path& path);

}  // namespace zorvane::app
