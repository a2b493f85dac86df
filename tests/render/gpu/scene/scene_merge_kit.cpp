/*
 * Runs scene merges on a device and checks them against a plain CPU model of the same merge. A
 * request is recorded, submitted and waited for, its output buffers are read back into planes, and
 * those planes are compared with the ones the model computes from CPU copies of the inputs. An
 * absent plane is an empty vector throughout, which is how the model and the comparison know what
 * an input or output carries. Two converters translate between framebuffers and packed raster
 * words. Problems are reported as test failures, so callers need not check for them.
 */
#include "tests/render/gpu/scene/scene_merge_kit.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <functional>
#include <sstream>

#include "render/gpu/geometry/raster_words.h"
#include "render/scene/gpu_raster_output.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {

namespace {

// Stored where neither input has a surface and where a drawn element clears it.
constexpr Float4 kMergeEmptySurface{0, 0, 1, 0};

// Bits 8 to 15 hold either a layer tag or a dither pair. A pair counts as tag 0, so a pair byte of
// 1 is not mistaken for tag 1.
uint32_t merge_tag(uint32_t word) {
  return (word & raster_word::kDitherPair) != 0 ? 0 : (word >> 8) & 0xFF;
}

// Bit-exact equality (so that -0 and NaN patterns count).
bool merge_same_bits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool merge_same_bits(const Float4& a, const Float4& b) {
  for (size_t k = 0; k < 4; ++k) {
    if (!merge_same_bits(a[k], b[k])) return false;
  }
  return true;
}

std::string merge_text_of(const Float4& v) {
  std::ostringstream out;
  out << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
  return out.str();
}

// Reports one failure per plane, with the number of differing elements and the first of them,
// rather than one failure for each element.
template <typename Value, typename Same, typename Text>
void expect_same_merge_plane(const char* name, const std::vector<Value>& expected,
                             const std::vector<Value>& actual, uint32_t width, Same same,
                             Text text) {
  // Unequal sizes stop here, since the loop below indexes both vectors by the expected size.
  if (expected.size() != actual.size()) {
    ADD_FAILURE() << name << ": " << expected.size() << " elements expected, " << actual.size()
                  << " read";
    return;
  }
  size_t differing = 0;
  size_t first = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (same(expected[i], actual[i])) continue;
    // The old count is tested before it goes up, so the index is stored at the first difference
    // and kept.
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return;
  // A width of 0 would divide by zero. With width 16, index 37 is reported as (5, 2).
  const uint32_t w = std::max<uint32_t>(width, 1);
  ADD_FAILURE() << name << ": " << differing << " elements differ; first at (" << first % w << ", "
                << first / w << "): expected " << text(expected[first]) << ", got "
                << text(actual[first]);
}

}  // namespace

// Made on first use and kept until the process ends, so tests that call this work on the same
// object, including any state left by earlier ones.
SceneMerge& shared_scene_merge() {
  static SceneMerge merge;
  return merge;
}

// The request is taken by value, so setting its command buffer leaves the caller's copy alone. A
// refusal gives an empty output, and counts as a failure only when success was expected.
GpuRasterOutput run_merge(SDL_GPUDevice* device, SceneMerge& merge, SceneMergeRequest request,
                          bool expect_success) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  if (commands == nullptr) {
    ADD_FAILURE() << SDL_GetError();
    return {};
  }
  request.command_buffer = commands;
  GpuRasterOutput output;
  try {
    output = merge.enqueue(request);
  } catch (const std::exception& error) {
    if (expect_success) ADD_FAILURE() << "merge refused: " << error.what();
    // An acquired command buffer must be either submitted or cancelled, so the refusal path gives
    // it back here.
    SDL_CancelGPUCommandBuffer(commands);
    return {};
  }
  // Waiting before the return means the GPU has finished writing when the caller reads the output.
  zorvane::testing::submit_and_wait(device, commands);
  return output;
}

// Returns the text of the refusal, or an empty string if the merge was accepted. The commands are
// cancelled in both cases, so nothing recorded here runs.
std::string merge_refusal(SDL_GPUDevice* device, SceneMerge& merge, SceneMergeRequest request) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  if (commands == nullptr) return SDL_GetError();
  request.command_buffer = commands;
  std::string message;
  try {
    merge.enqueue(request);
  } catch (const std::exception& error) {
    message = error.what();
  }
  SDL_CancelGPUCommandBuffer(commands);
  return message;
}

RasterPlanes read_merge_output(SDL_GPUDevice* device, const GpuRasterOutput& output) {
  using zorvane::testing::read_gpu_words;
  RasterPlanes planes;
  planes.width = output.width;
  planes.height = output.height;
  const uint32_t n = output.width * output.height;
  // An empty output, as run_merge returns after a refusal, yields planes without words instead of
  // a read from a null buffer.
  if (output.pixels == nullptr || n == 0) return planes;
  planes.words = read_gpu_words<uint32_t>(device, output.pixels, n);
  if (output.surfaces != nullptr)
    planes.surfaces = read_gpu_words<Float4>(device, output.surfaces, n);
  if (output.geometry_depth != nullptr) {
    planes.depth = read_gpu_words<float>(device, output.geometry_depth, n);
  }
  if (output.motion != nullptr) planes.motion = read_gpu_words<Float4>(device, output.motion, n);
  return planes;
}

// The model decides colour, depth and motion by whether the front is drawn, but picks the surface
// by its own presence bit. A back, if given, needs at least as many elements as the front.
RasterPlanes merge_reference(const RasterPlanes& front, const RasterPlanes* back, bool mark_hud,
                             bool clear_surfaces, const std::vector<Float4>* front_motion) {
  RasterPlanes out;
  out.width = front.width;
  out.height = front.height;
  const size_t n = front.words.size();
  const bool back_surfaces = back != nullptr && !back->surfaces.empty();
  const bool back_depth = back != nullptr && !back->depth.empty();
  const bool back_motion = back != nullptr && !back->motion.empty();
  const bool want_surfaces = !front.surfaces.empty() || back_surfaces;
  const bool want_depth = !front.depth.empty() || back_depth;
  const bool want_motion = !front.motion.empty() || back_motion || front_motion != nullptr;
  for (size_t i = 0; i < n; ++i) {
    uint32_t f = front.words[i];
    // The mark goes on the front's word only; a back element with tag 1 keeps its word unchanged.
    if (mark_hud && merge_tag(f) == 1) f |= raster_word::kTagOneDrawn;
    const uint32_t b = back != nullptr ? back->words[i] : 0;
    const bool drawn = (f & raster_word::kDrawn) != 0;
    uint32_t chosen = drawn ? f : b;
    Float4 surface = kMergeEmptySurface;
    uint32_t flags = 0;
    // An undrawn front element can still supply the surface, which then sits beside the back's
    // colour.
    if (!front.surfaces.empty() && (f & raster_word::kSurfacePresent) != 0) {
      surface = front.surfaces[i];
      flags = f & raster_word::kSurfacePart;
    } else if (back_surfaces && (b & raster_word::kSurfacePresent) != 0) {
      surface = back->surfaces[i];
      flags = b & raster_word::kSurfacePart;
    }
    const bool clear = clear_surfaces && drawn;
    if (clear) chosen |= raster_word::kSurfaceCleared;
    // Colour bits and surface flags may come from different inputs, so each is masked out of its
    // own word before they are joined.
    out.words.push_back((chosen & raster_word::kColourPart) | (clear ? 0 : flags));
    if (want_surfaces) out.surfaces.push_back(clear ? kMergeEmptySurface : surface);
    if (want_depth) {
      const float front_depth = front.depth.empty() ? 0.0F : front.depth[i];
      // A drawn front without a depth plane writes 0 and does not let the back's depth, say 0.5,
      // show through.
      out.depth.push_back(drawn ? front_depth : (back_depth ? back->depth[i] : 0.0F));
    }
    if (want_motion) {
      Float4 value{};
      if (!drawn) {
        if (back_motion) value = back->motion[i];
      } else if (front_motion != nullptr) {
        value = (*front_motion)[i];
      } else if (!front.motion.empty()) {
        value = front.motion[i];
      }
      out.motion.push_back(value);
    }
  }
  return out;
}

// A size mismatch ends this function but not the calling test.
void expect_same_planes(const RasterPlanes& expected, const RasterPlanes& actual) {
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  const auto hex = [](uint32_t word) {
    std::ostringstream out;
    out << "0x" << std::hex << word;
    return out.str();
  };
  expect_same_merge_plane("words", expected.words, actual.words, expected.width, std::equal_to<>{},
                          hex);
  const auto same4 = [](const Float4& a, const Float4& b) { return merge_same_bits(a, b); };
  expect_same_merge_plane("surfaces", expected.surfaces, actual.surfaces, expected.width, same4,
                          merge_text_of);
  expect_same_merge_plane(
      "depth", expected.depth, actual.depth, expected.width,
      [](float a, float b) { return merge_same_bits(a, b); },
      [](float v) { return std::to_string(v); });
  expect_same_merge_plane("motion", expected.motion, actual.motion, expected.width, same4,
                          merge_text_of);
}

RasterPlanes merge_words_of(const Framebuffer& frame, bool drawn) {
  RasterPlanes planes;
  planes.width = frame.width;
  planes.height = frame.height;
  const bool pairs = frame.dither_pairs.size() == frame.pixels.size();
  const bool tags = frame.tags_enabled && frame.layer_tags.size() == frame.pixels.size();
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    uint32_t word = frame.pixels[i];
    if (pairs && (frame.dither_pairs[i] & kDitherPair) != 0) {
      // The pair takes the place of the tag because both use the same byte of the word.
      word |= raster_word::kDitherPair | uint32_t{static_cast<uint8_t>(frame.dither_pairs[i])} << 8;
    } else if (tags) {
      word |= uint32_t{frame.layer_tags[i]} << 8;
    }
    if (drawn) word |= raster_word::kDrawn;
    planes.words.push_back(word);
  }
  return planes;
}

// The planes are sized in pixels and the framebuffer in logical units: 72 x 48 at scale 3 becomes
// 24 x 16. A width of 73 would also round down to 24, and the pixel counts would then disagree and
// be reported.
Framebuffer merge_frame_of(const RasterPlanes& planes, uint32_t scale) {
  Framebuffer frame(planes.width / scale, planes.height / scale, scale);
  frame.enable_layer_tags(true);
  if (planes.words.size() == frame.pixels.size()) {
    unpack_raster_words(planes.words, {}, frame, nullptr);
  } else {
    ADD_FAILURE() << "no words to decode";
  }
  return frame;
}

}  // namespace zorvane::render::testing
