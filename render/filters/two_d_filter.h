// The 2D filters: smoothing of the flat pixel-art parts of a software frame (HUD and 2D overlays,
// background layer 2, textured polygons) while models, particles, dust and the grid stay as they
// were drawn. Each filter upscales a logical-resolution ARGB image of the filterable pixels by a
// working factor and resamples the result to the frame's (or an overlay's output) resolution.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/filters/scalefx.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// The user's choice (the TwoDFilterMode setting holds these values).
enum class TwoDFilter : uint8_t {
  kOff = 0,
  kEdge = 1,
  kXbrz = 2,
  kSharpBilinear = 3,
  kCrt = 4,
  kScaleFx = 5,
};

// "OFF", "EDGE", "XBRZ", "SHARP BILINEAR", "CRT", "SCALEFX"; values above 5 are named "OFF"
// (while the filters treat them as EDGE).
std::string_view two_d_filter_name(TwoDFilter filter);
// True for every value below 6.
bool two_d_filter_compiled_in(TwoDFilter filter);

// The filter the operations run: values above 5 act as EDGE.
TwoDFilter effective_two_d_filter(TwoDFilter filter);
// The working factor of a (fixed) filter at a frame or output scale of 1..10.
uint32_t two_d_filter_factor(TwoDFilter filter, uint32_t scale);

// The filters' working memory, owned by the window and reused frame after frame.
struct PixelFilterScratch {
  ScaleFxScratch scalefx;
  std::vector<uint32_t> source;  // logical width x height
  std::vector<uint32_t> scaled;  // factor x logical width by factor x logical height
};

// The ARGB value at pixel (x, y) of the result at `scale`, read from a scaled plane `plane_width`
// pixels wide: the nearest sample, or at scale 1 the alpha-weighted average of the factor x
// factor block (every other row at 88 percent for the CRT filter). 0 outside the plane.
uint32_t resolved_sample(std::span<const uint32_t> plane, uint32_t plane_width, uint32_t x,
                         uint32_t y, uint32_t factor, uint32_t scale, TwoDFilter filter);

// Filters the expanded RGBA frame (R, G, B, A; the framebuffer's physical size) in place. Only
// pixels with a filterable tag change; alpha never does. With `highlight`, every pixel that
// receives a filtered value turns magenta. Invalid inputs leave the frame as it was.
void apply_two_d_filter(TwoDFilter filter, const Framebuffer& frame, std::span<const Rgba8> palette,
                        std::vector<uint8_t>& rgba, PixelFilterScratch& scratch,
                        RowWorkers& workers, bool highlight);

// The same operation in its plain form (the source plane and the compose pixel by pixel, the
// scalers' plain forms): the reference apply_two_d_filter is held to.
void apply_two_d_filter_reference(TwoDFilter filter, const Framebuffer& frame,
                                  std::span<const Rgba8> palette, std::vector<uint8_t>& rgba,
                                  PixelFilterScratch& scratch, RowWorkers& workers, bool highlight);

// Filters an overlay framebuffer (index 0 transparent, no tag tests) to (logical width x
// output_scale) by (logical height x output_scale) ARGB pixels in `output`. False, with `output`
// untouched, when nothing was drawn: the caller then draws the overlay unfiltered.
bool filter_overlay_layer(TwoDFilter filter, const Framebuffer& overlay,
                          std::span<const Rgba8> palette, uint32_t output_scale,
                          std::vector<uint32_t>& output, PixelFilterScratch& scratch,
                          RowWorkers& workers);

}  // namespace zorvane::render
