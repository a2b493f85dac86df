// A run's own GPU rasteriser: draws a frame's raster commands on a device of its own and reads
// them back, for frames whose scene layer the window keeps no resident copy of. The run makes it
// on the GPU renderer and drops it with the run; SDL's GPU types stay out of this header.
#pragma once

#include <memory>
#include <string>

#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {
class GpuRaster;
}

namespace zorvane::app {

class RunGpuRaster {
 public:
  RunGpuRaster();
  ~RunGpuRaster();
  RunGpuRaster(const RunGpuRaster&) = delete;
  RunGpuRaster& operator=(const RunGpuRaster&) = delete;

  // Draws `commands` into `target` (and `surfaces` when given). False on any failure, whose text
  // status() then holds; never throws.
  bool render(const render::RasterCommands& commands, render::Framebuffer& target,
              render::SurfaceBuffer* surfaces);
  const std::string& status() const;

 private:
  std::unique_ptr<render::GpuRaster> raster_;
};

}  // namespace zorvane::app
