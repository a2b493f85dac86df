// The end of a model driver's device: the test counters' lines, then every GPU object released.
#include <cstdio>

#include "render/gpu/geometry/model_impl.h"

namespace zorvane::render {

void GpuModel::Impl::release() {
  // The binding copies the counters, so the printed values do not depend on the reset below.
  const auto [spans, billboards, empty] = path_counts;
  if (spans != 0 || billboards != 0 || empty != 0) {
    std::fprintf(stderr, "model-path-counts: spans=%llu billboards=%llu empty=%llu\n",
                 static_cast<unsigned long long>(spans),
                 static_cast<unsigned long long>(billboards),
                 static_cast<unsigned long long>(empty));
    // Cleared once printed, so a second release without draws in between prints nothing.
    path_counts = {};
  }
  const auto [normal, repeated, sparse, combined] = style_counts;
  if (normal != 0 || repeated != 0 || sparse != 0 || combined != 0) {
    std::fprintf(
        stderr, "model-style-counts: normal=%llu repeated=%llu sparse=%llu combined=%llu\n",
        static_cast<unsigned long long>(normal), static_cast<unsigned long long>(repeated),
        static_cast<unsigned long long>(sparse), static_cast<unsigned long long>(combined));
    style_counts = {};
  }
  // run_stages prints its one-time lines only while these are clear, so resetting them lets the
  // lines appear again after the next device is set up. style_lines_shown is a bit set with one
  // bit per style.
  small_line_shown = false;
  visibility_line_shown = false;
  style_lines_shown = 0;
  model_projection.release_device();
  bsp.release_device();
  clip.release_device();
  raster.release_device();
  model_warp.release_device();
  ray_warp.release_device();
  msaa.release_device();
  casters.release_device();
  release_billboard();
  upload.release();
  surface.release_device();
  device = nullptr;
}

}  // namespace zorvane::render
