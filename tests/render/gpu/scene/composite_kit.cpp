/*
 * Builds seeded composition cases, copies their planes into GPU buffers and textures, runs a
 * GpuComposite over them and compares what it wrote with an expected result. A case passes through
 * GpuCaseRasters, compose_case() and read_composition() in that order, and compose_on_gpu() chains
 * the three. The rasters have to outlive the compose call, since the compositor is given raw
 * handles to buffers they own. Results are read only after a composition has succeeded. The
 * contents come from seeded generators, so the same arguments give the same case on each run.
 */
#include "tests/render/gpu/scene/composite_kit.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zorvane::render::testing {

namespace {

using zorvane::testing::read_gpu_words;
using zorvane::testing::TestGpuBuffer;

// A small deterministic generator for the pattern cases.
class PatternNumbers {
 public:
  // The odd multiplier gives each seed its own starting state, and the added constant moves seed 0
  // off zero, a state the shifts in next() could never leave.
  explicit PatternNumbers(uint32_t seed) : state_(seed * 2654435761U + 0x9E3779B9U) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // `limit` must not be 0; the result lies in 0 to limit - 1.
  uint32_t below(uint32_t limit) { return next() % limit; }

 private:
  uint32_t state_;
};

// Returns an empty string when the planes match. `tolerance` counts for bytes alone; other types
// must compare equal, so a NaN depth differs even from itself.
template <typename Value>
std::string first_difference_of(const char* what, const std::vector<Value>& expected,
                                const std::vector<Value>& actual, uint32_t width,
                                size_t values_per_pixel, int tolerance) {
  // Leaving here on unequal sizes keeps the loop below from indexing past the shorter plane.
  if (expected.size() != actual.size()) {
    return std::string(what) + ": " + std::to_string(actual.size()) + " values, expected " +
           std::to_string(expected.size());
  }
  size_t differing = 0;
  size_t first = expected.size();
  for (size_t i = 0; i < expected.size(); ++i) {
    bool same = expected[i] == actual[i];
    if constexpr (std::is_same_v<Value, uint8_t>) {
      same = std::abs(int{expected[i]} - int{actual[i]}) <= tolerance;
    }
    if (same) continue;
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return {};
  // With width 16 and 4 values per pixel, a first difference at 70 is pixel 17, printed as (1, 1)
  // value 2.
  const size_t pixel = first / values_per_pixel;
  std::ostringstream text;
  text << what << ": " << differing << " values differ; first at pixel (" << pixel % width << ", "
       << pixel / width << ") value " << first % values_per_pixel << ": expected ";
  if constexpr (std::is_same_v<Value, uint32_t>) {
    text << std::hex << "0x" << expected[first] << ", got 0x" << actual[first];
  } else if constexpr (std::is_same_v<Value, Float4>) {
    text << expected[first][0] << "," << expected[first][1] << "," << expected[first][2] << ","
         << expected[first][3] << ", got " << actual[first][0] << "," << actual[first][1] << ","
         << actual[first][2] << "," << actual[first][3];
  } else {
    // The unary plus promotes a byte to int, so it prints as a number and not as a character.
    text << +expected[first] << ", got " << +actual[first];
  }
  return text.str();
}

}  // namespace

// Made at the first call and kept until the process ends, so its status and last output carry over
// from one test to the next.
GpuComposite& shared_compositor() {
  static GpuComposite compositor;
  return compositor;
}

GpuComposite& partner_compositor() {
  static GpuComposite compositor;
  return compositor;
}

GpuCaseRasters::GpuCaseRasters(SDL_GPUDevice* device, const CompositeCase& composite)
    : device_(device) {
  // `scene` is the one raster a case must have; late() and background() return null unless the
  // case sets them.
  scene = upload(composite.scene);
  if (composite.late) {
    late_ = upload(*composite.late);
    has_late_ = true;
  }
  if (composite.background) {
    background_.raster = upload(composite.background->raster);
    background_.cpu_over_background = composite.background->over_background;
    // The margin values pass through unchecked, so that a bad pair reaches compose() and is
    // refused there.
    background_.margin_origin = composite.background->margin_origin;
    background_.margin_width = composite.background->margin_width;
    background_.match_right_margin = composite.background->match_right_margin;
    background_.repair_margins = composite.background->repair_margins;
    has_background_ = true;
  }
}

SDL_GPUBuffer* GpuCaseRasters::buffer(const void* data, size_t bytes) {
  auto made = std::make_unique<TestGpuBuffer>(device_, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                              static_cast<uint32_t>(bytes));
  zorvane::testing::upload_to_gpu(device_, made->get(), {static_cast<const uint8_t*>(data), bytes});
  // The vector holds pointers, so its growth moves only those and the handles already given out
  // stay valid.
  buffers_.push_back(std::move(made));
  return buffers_.back()->get();
}

SDL_GPUTexture* GpuCaseRasters::texture(const RasterPlanes& planes) {
  textures_.push_back(std::make_unique<zorvane::testing::TestGpuTexture>(
      device_, SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ, planes.width, planes.height));
  SDL_GPUTexture* made = textures_.back()->get();
  // front() needs at least one colour; upload() calls this only when the plane is not empty.
  zorvane::testing::upload_to_gpu_texture(
      device_, made, planes.width, planes.height,
      {planes.colours.front().data(), planes.colours.size() * 4});
  return made;
}

GpuRasterOutput GpuCaseRasters::upload(const RasterPlanes& planes) {
  GpuRasterOutput output;
  output.device = device_;
  output.width = planes.width;
  output.height = planes.height;
  output.pixels = buffer(planes.words.data(), planes.words.size() * 4);
  // An empty optional plane leaves its handle null. Surfaces and motion take 16 bytes per pixel
  // (four floats), words and depth 4.
  if (!planes.surfaces.empty())
    output.surfaces = buffer(planes.surfaces.data(), planes.surfaces.size() * 16);
  if (!planes.depth.empty())
    output.geometry_depth = buffer(planes.depth.data(), planes.depth.size() * 4);
  if (!planes.motion.empty())
    output.motion = buffer(planes.motion.data(), planes.motion.size() * 16);
  if (!planes.colours.empty()) output.msaa_colour = texture(planes);
  return output;
}

bool compose_case(GpuComposite& compositor, const GpuCaseRasters& rasters,
                  const CompositeCase& composite) {
  const bool composed = compositor.compose(
      rasters.scene, composite.source_scale, composite.cpu_layer, composite.coverage,
      composite.placement, composite.palette, rasters.late(), rasters.background(),
      composite.topmost, composite.world_only, composite.dimensions, composite.jitter);
  // ADD_FAILURE() does not stop the test, so callers must look at the result before they read any
  // output.
  if (!composed) ADD_FAILURE() << "composition refused: " << compositor.status();
  return composed;
}

CompositeResult read_composition(SDL_GPUDevice* device, GpuComposite& compositor) {
  const GpuCompositeOutput output = compositor.output();
  CompositeResult result;
  result.width = output.width;
  result.height = output.height;
  const uint32_t pixels = output.width * output.height;
  result.words = read_gpu_words<uint32_t>(device, output.pixels, pixels);
  result.surfaces = read_gpu_words<Float4>(device, output.surfaces, pixels);
  // Depth and motion may be absent from an output; their vectors then stay empty and match an
  // expected plane that is empty too.
  if (output.geometry_depth != nullptr)
    result.depth = read_gpu_words<float>(device, output.geometry_depth, pixels);
  if (output.motion != nullptr)
    result.motion = read_gpu_words<Float4>(device, output.motion, pixels);
  // readback() refuses a framebuffer of another size, so this one is made to the output's own.
  Framebuffer picture(output.width, output.height, 1);
  EXPECT_TRUE(compositor.readback(picture, result.rgba, nullptr)) << compositor.status();
  return result;
}

CompositeResult compose_on_gpu(SDL_GPUDevice* device, GpuComposite& compositor,
                               const CompositeCase& composite) {
  // Kept as a local so that the input buffers live until the read-back has finished.
  const GpuCaseRasters rasters(device, composite);
  if (!compose_case(compositor, rasters, composite)) return {};
  return read_composition(device, compositor);
}

void expect_same_composition(const CompositeResult& expected, const CompositeResult& actual,
                             int rgba_tolerance) {
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  // The floor of 1 keeps the divisor in the pixel coordinates from being zero.
  const uint32_t width = std::max(expected.width, 1U);
  // The planes are compared independently, so one run reports the first difference of each plane
  // that differs.
  for (const std::string& difference :
       {first_difference_of("words", expected.words, actual.words, width, 1, 0),
        first_difference_of("surfaces", expected.surfaces, actual.surfaces, width, 1, 0),
        first_difference_of("depth", expected.depth, actual.depth, width, 1, 0),
        first_difference_of("motion", expected.motion, actual.motion, width, 1, 0),
        first_difference_of("rgba", expected.rgba, actual.rgba, width, 4, rgba_tolerance)}) {
    EXPECT_TRUE(difference.empty()) << difference;
  }
}

std::string row_test_name(const char* row_name) {
  std::string name = row_name;
  for (char& c : name) {
    // GoogleTest takes only letters, digits and underscores here, and names must be unique:
    // "jitter 0.75" becomes "jitter_0_75", so rows must differ in more than punctuation. The cast
    // is needed because isalnum() is undefined for negative values.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

std::vector<Rgba8> distinct_palette() {
  std::vector<Rgba8> palette(256);
  for (uint32_t i = 0; i < 256; ++i) {
    // Green wraps at 256: entry 37 has 37 * 7 + 3 = 262, stored as 6, which gives {37, 6, 218,
    // 255}.
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 + 3),
                  static_cast<uint8_t>(255 - i), 255};
  }
  return palette;
}

RasterPlanes pattern_raster(uint32_t width, uint32_t height, uint32_t seed, bool with_samples) {
  PatternNumbers numbers(seed);
  RasterPlanes raster;
  raster.width = width;
  raster.height = height;
  const size_t pixels = size_t{width} * height;
  // Steps of 0.25 from -8.0 to 7.75, which floats hold exactly, so the inputs bring no rounding
  // into the exact comparisons.
  const auto quarter = [&] { return static_cast<float>(numbers.below(64)) * 0.25F - 8.0F; };
  for (size_t i = 0; i < pixels; ++i) {
    // One word in four gets index 0. The draws share one stream, so adding, dropping or moving one
    // changes the contents of existing seeds.
    uint32_t word = numbers.below(4) == 0 ? 0 : 1 + numbers.below(255);
    word |= numbers.below(6) << 8;
    // One word in eight keeps its index but trades the tag in bits 8 to 15 for a second, non-zero
    // index, marked by bit 31: 0x325 with second index 0x40 becomes 0x80004025.
    if (numbers.below(8) == 0) word = (word & 0xFF) | (1 + numbers.below(255)) << 8 | 1U << 31;
    if (numbers.below(2) == 0) word |= 1U << 26;
    if (numbers.below(3) == 0) word |= 1U << 28;
    if (numbers.below(4) == 0) word |= 1U << 29;
    if (numbers.below(2) == 0) word |= (numbers.below(256) << 16) | 1U << 24;
    raster.words.push_back(word);
    // Without samples the other planes stay empty, and upload() then leaves their handles null.
    if (!with_samples) continue;
    raster.surfaces.push_back({quarter(), quarter(), quarter(), quarter()});
    // From 1.0 to 500.5 in steps of 0.5, so never zero or negative.
    const float depth = 1.0F + static_cast<float>(numbers.below(1000)) * 0.5F;
    raster.depth.push_back(depth);
    // Half the samples are taken at the pixel's own depth, as a model's are.
    const float motion_depth = numbers.below(2) == 0 ? depth : quarter();
    raster.motion.push_back(
        {quarter(), quarter(), motion_depth, numbers.below(2) == 0 ? 1.0F : 0.5F});
  }
  return raster;
}

CompositeCase pattern_case(uint32_t logical_width, uint32_t logical_height, uint32_t scale,
                           uint32_t seed) {
  PatternNumbers numbers(seed);
  CompositeCase composite;
  composite.palette = distinct_palette();
  composite.source_scale = scale;
  Framebuffer& layer = composite.cpu_layer;
  layer = Framebuffer(logical_width, logical_height, scale);
  layer.enable_layer_tags(true);
  for (size_t i = 0; i < layer.pixels.size(); ++i) {
    // Three pixels in five are holes, which lets the scene show through much of the layer.
    layer.pixels[i] = numbers.below(5) < 3 ? 0 : static_cast<uint8_t>(1 + numbers.below(255));
    layer.layer_tags[i] = static_cast<uint8_t>(numbers.below(6));
  }
  // The next seed gives the scene a different stream from the layer's, so their contents do not
  // run in step.
  composite.scene = pattern_raster(layer.width, layer.height, seed + 1, true);
  return composite;
}

}  // namespace zorvane::render::testing
