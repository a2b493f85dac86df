// The environment variables the window reads that carry more than a switch, parsed by pure
// functions of their texts so that each rule is testable; the window reads them through
// diagnostics/environment.h where it needs them.
#pragma once

#include <optional>
#include <string_view>

#include "app/window/window_geometry.h"
#include "catalogue/renderer_backend.h"

namespace zorvane::app {

// The row-worker count: the first of ZORVANE_RENDER_THREADS and ZORVANE_PRESENT_WORKERS that is
// set (null = unset), read as a whole decimal number; only 1-8 count, anything else is ignored
// (and the second variable is then not consulted).
std::optional<unsigned> parse_row_worker_count(const char* render_threads,
                                               const char* present_workers);

// ZORVANE_TEST_WINDOW_SIZE: decimal width, "x", decimal height, nothing after; the width 256-16384
// and the height 224-16384, else nothing.
std::optional<PixelSize> parse_test_window_size(std::string_view text);

// The back-ends this platform can ask SDL for: AUTO and VULKAN; every other value (Metal and
// Direct3D do not exist here) becomes AUTO, so an old setting never strands the GPU request.
render::RendererBackend supported_renderer_backend(render::RendererBackend backend);

// The options menu's GPU BACKEND row: AUTO steps to the platform's one named back-end (VULKAN),
// anything else back to AUTO.
render::RendererBackend next_renderer_backend(render::RendererBackend backend);

}  // namespace zorvane::app
