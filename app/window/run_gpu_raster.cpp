/*
 * Forwards a run's raster calls to the render::GpuRaster it owns, whose device is released in the
 * destructor.
 */
#include "app/window/run_gpu_raster.h"

#include "render/gpu/geometry/gpu_raster.h"

namespace zorvane::app {

RunGpuRaster::RunGpuRaster() : raster_(std::make_unique<render::GpuRaster>()) {}

RunGpuRaster::~RunGpuRaster() {
  // Members are destroyed after this body, so raster_ is still alive here.
  raster_->release_device();
}

bool RunGpuRaster::render(const render::RasterCommands& commands, render::Framebuffer& target,
                          render::SurfaceBuffer* surfaces) {
  return raster_->render(commands, target, surfaces);
}

const std::string& RunGpuRaster::status() const {
  return raster_->status();
}

}  // namespace zorvane::app
