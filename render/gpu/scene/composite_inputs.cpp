/*
 * Turns a composition request into checked sizes, or throws at the first input that does not hold.
 * check_composite_request fills one CompositeSizes in steps: take_dimensions sets the reference
 * and output sizes, check_sizes tests them with the scene and CPU layer and stores cpu_pixels, and
 * the raster checks read those results. cpu_layer_planes makes no checks of its own, so it has to
 * run on a request that has passed.
 */
#include "render/gpu/scene/composite_inputs.h"

#include <cmath>
#include <stdexcept>

#include "render/gpu/device/gpu_limits.h"

namespace zorvane::render {

namespace {

[[noreturn]] void refuse(const char* message) {
  throw std::runtime_error(message);
}

bool side_fits(uint32_t side) {
  return side >= 1 && side <= kMaxCompositeSide;
}

// An empty span stands for an absent plane and is accepted; a present one must have exactly one
// byte per pixel.
bool span_fits(std::span<const uint8_t> span, uint64_t pixels) {
  return span.empty() || span.size() == pixels;
}

void check_jitter(const std::array<float, 2>& jitter) {
  for (const float component : jitter) {
    // isfinite needs its own test because comparisons with NaN are false, so NaN would pass the
    // magnitude test. Exactly 16 or -16 is accepted.
    if (!std::isfinite(component) || std::fabs(component) > kMaxCompositeJitter)
      refuse("Invalid composition jitter");
  }
}

// The reference and output sizes: the scene's and the CPU layer's, or all four given.
void take_dimensions(const CompositeRequest& request, CompositeSizes& sizes) {
  const std::array<uint32_t, 4>& dimensions = request.dimensions;
  // Independent sizes are all or nothing: {0, 0, 1920, 1080} is refused here, and {1920, 0, 1920,
  // 1080} by the range loop below.
  if (dimensions[0] == 0) {
    for (const uint32_t value : dimensions) {
      if (value != 0) refuse("Invalid independent compositor dimensions");
    }
    sizes.reference_width = request.scene.width;
    sizes.reference_height = request.scene.height;
    sizes.output_width = sizes.cpu.width;
    sizes.output_height = sizes.cpu.height;
    return;
  }
  for (const uint32_t value : dimensions) {
    if (value < 1 || value > kMaxCompositeDimension)
      refuse("Invalid independent compositor dimensions");
  }
  sizes.reference_width = dimensions[0];
  sizes.reference_height = dimensions[1];
  sizes.output_width = dimensions[2];
  sizes.output_height = dimensions[3];
}

void check_sizes(const CompositeRequest& request, CompositeSizes& sizes) {
  const CpuLayerSize& cpu = sizes.cpu;
  // 64-bit products: two sizes that each pass can wrap a 32-bit one into range.
  const uint64_t pixels = uint64_t{cpu.width} * cpu.height;
  bool valid = side_fits(cpu.width) && side_fits(cpu.height) && pixels <= kMaxCompositeCpuPixels;
  if (const Framebuffer* layer = request.cpu_layer; layer != nullptr && valid) {
    // The packer reads every plane for every pixel.
    valid = !request.palette.empty() && request.palette.size() <= 256 &&
            layer->pixels.size() == pixels &&
            (!layer->tags_enabled || layer->layer_tags.size() == pixels);
  }
  const GpuRasterOutput& scene = request.scene;
  // The chain stops at the first false, so source_scale is known to be nonzero before it divides.
  // A reference width of 640 with a source_scale of 3 is refused, as one column is left over.
  valid = valid && span_fits(request.coverage, pixels) && span_fits(request.topmost, pixels) &&
          request.source_scale != 0 && side_fits(scene.width) && side_fits(scene.height) &&
          sizes.reference_width % request.source_scale == 0 &&
          sizes.reference_height % request.source_scale == 0 &&
          sizes.output_width <= kMaxTextureSide && sizes.output_height <= kMaxTextureSide;
  if (!valid) refuse("Invalid GPU composition inputs");
  sizes.cpu_pixels = static_cast<uint32_t>(pixels);
}

// The four tests a late overlay and a background raster share.
bool raster_fits(const GpuRasterOutput& raster, const CompositeRequest& request,
                 const CompositeSizes& sizes, const CompositorBuffers& own) {
  // Without independent dimensions the raster must match the CPU layer's size exactly.
  const bool sized = request.dimensions[0] != 0 ||
                     (raster.width == sizes.cpu.width && raster.height == sizes.cpu.height);
  // The last two tests keep the compositor's own composed words and surfaces from being an input
  // of the composition that fills them.
  return raster.device == own.device && raster.pixels != nullptr && side_fits(raster.width) &&
         side_fits(raster.height) && sized && raster.pixels != own.pixels &&
         raster.pixels != own.surfaces;
}

void check_background(const GpuCompositeBackground& background, const CompositeRequest& request,
                      const CompositeSizes& sizes, const CompositorBuffers& own) {
  if (!raster_fits(background.raster, request, sizes, own) ||
      !span_fits(background.cpu_over_background, sizes.cpu_pixels)) {
    refuse("Invalid resident GPU background");
  }
  if (background.margin_origin == 0) return;
  const uint32_t logical = sizes.cpu.logical_width;
  // The origin is compared first so that the subtraction cannot wrap. With a logical width of 320
  // and an origin of 40, 280 columns remain: a margin_width of 240 passes and 300 is refused.
  if (background.margin_width == 0 || background.margin_origin >= logical ||
      background.margin_width > logical - background.margin_origin) {
    refuse("Invalid GPU background margins");
  }
}

}  // namespace

CpuLayerSize cpu_layer_size(const Framebuffer& layer) {
  // Replacing a stored 0 also keeps the division valid. The logical width rounds down: 1922 at
  // scale 4 gives 480.
  const uint32_t scale = layer.scale == 0 ? 1 : layer.scale;
  return {layer.width, layer.height, scale, layer.width / scale};
}

CompositeSizes check_composite_request(const CompositeRequest& request, const CpuLayerSize& cpu,
                                       const CompositorBuffers& own) {
  CompositeSizes sizes;
  sizes.cpu = cpu;
  check_jitter(request.jitter);
  take_dimensions(request, sizes);
  check_sizes(request, sizes);
  if (request.late != nullptr && !raster_fits(*request.late, request, sizes, own))
    refuse("Invalid late GPU overlay");
  if (request.background != nullptr) check_background(*request.background, request, sizes, own);
  return sizes;
}

CpuLayerPlanes cpu_layer_planes(const CompositeRequest& request) {
  // Dereferenced without a test, so this is only for a request that brings its own layer, not one
  // that uses another compositor's.
  const Framebuffer& layer = *request.cpu_layer;
  CpuLayerPlanes planes;
  planes.width = layer.width;
  planes.height = layer.height;
  planes.indices = layer.pixels;
  // With tags off the plane keeps its default, whatever layer_tags holds; check_sizes tests the
  // tag count only when they are on.
  if (layer.tags_enabled) planes.tags = layer.layer_tags;
  planes.topmost = request.topmost;
  if (request.background != nullptr)
    planes.over_background = request.background->cpu_over_background;
  planes.coverage = request.coverage;
  return planes;
}

}  // namespace zorvane::render
