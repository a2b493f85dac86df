// Saves a palette-indexed framebuffer as an uncompressed 24-bit bitmap at its logical size (the
// driver's indexed captures and the image dumps of test runs).
#pragma once

#include <filesystem>
#include <span>

#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::render {

// Each logical pixel is read at its top-left physical pixel; indices past the palette's end read
// its last entry; alpha is dropped. Missing parent folders are created. The file is written
// under a temporary name beside `path` and renamed over it only when every byte reached the disk,
// so a failure leaves any earlier file at `path` as it was and nothing half-written behind.
// Throws std::invalid_argument "bitmap palette is empty" (before touching the disk),
// std::invalid_argument "bitmap is too large" (over the format's 4 GiB) or "framebuffer pixel
// plane is smaller than its size",
// std::filesystem::filesystem_error when a folder cannot be created, and std::runtime_error
// "unable to create bitmap: <path>", "unable to write bitmap: <path>" or
// "unable to install bitmap: <path>: <reason>".
void write_bmp(const Framebuffer& frame, const std::filesystem::path& path,
               std::span<const Rgba8> palette);
// Through the 16-colour preview palette.
void write_bmp(const Framebuffer& frame, const std::filesystem::path& path);

}  // namespace zorvane::render
