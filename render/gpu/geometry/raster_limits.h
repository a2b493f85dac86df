// The sizes a raster draw may have, checked in 64 bits before anything is recorded: every buffer
// a pass binds fits one storage binding (128 MiB), and the counts the shaders keep in 32 bits fit
// there. Written without SDL so that the limits can be tested without a device.
#pragma once

#include <cstdint>

#include "render/software/raster_commands.h"

namespace zorvane::render {

// Bytes of one pixel word, surface sample, geometry depth and raster command.
inline constexpr uint64_t kPixelWordBytes = 4;
inline constexpr uint64_t kSurfaceSampleBytes = 16;
inline constexpr uint64_t kDepthBytes = 4;
inline constexpr uint64_t kCommandBytes = sizeof(RasterCommand);

// `count` elements of `element_bytes` fit one storage binding.
bool binding_holds(uint64_t count, uint64_t element_bytes);

// The output buffers of a draw of `pixels` pixels fit their bindings: the pixel words, and the
// surface samples and depths when they are produced. Throws std::runtime_error(message) (the
// caller's dimension message) when one does not.
void require_raster_outputs(uint64_t pixels, bool surfaces, bool depth, const char* message);

// A row-span grid of span_count x height records: throws "Invalid GPU row-span dimensions" when
// it passes one binding.
void require_span_grid(uint64_t span_count, uint64_t height);

// One part of a command-path upload (commands, bins, texels): throws "Native raster commands too
// large" when it passes one binding.
void require_upload_part(uint64_t bytes);

// The entries GPU-built row bins hold for `list`: one per (row, tile) pair of each command.
uint64_t gpu_bin_entries(const RasterCommands& list);

// The words of GPU-built bins: `rows` holds the offsets, the total and one partial sum per block
// of 64 bins; `indices` the cursors and the entries. Throws "GPU raster bin capacity exceeded"
// when either passes one binding.
struct GpuBinWords {
  uint64_t rows = 0;
  uint64_t indices = 0;
};
GpuBinWords gpu_bin_words(uint64_t bins, uint64_t entries);

}  // namespace zorvane::render
