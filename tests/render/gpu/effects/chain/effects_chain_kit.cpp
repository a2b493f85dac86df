/*
 * Makes repeatable test frames, runs them through the GPU effects in two ways and compares the
 * pixels that come back. A test takes a frame from mixed_tag_frame and passes it with its settings
 * to apply_effects, which hands over pixels in memory, or to apply_effects_resident, which first
 * uploads the frame to a texture and buffers. If the effects refuse, both record a test failure
 * and return an empty picture. The comparisons return a text that is empty when the pictures agree
 * within the tolerance.
 */
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/render/gpu/effects/post_pass_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {

namespace {

// Each step can be undone modulo 2^32, as the multipliers are odd, so different values never share
// a hash.
uint32_t kit_hash(uint32_t value) {
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

}  // namespace

// Width and height count scaled pixels and must be multiples of scale: 32 at scale 2 makes a
// logical frame of 16.
EffectsTestFrame mixed_tag_frame(uint32_t width, uint32_t height, uint32_t scale, uint32_t seed) {
  EffectsTestFrame out;
  out.frame = Framebuffer(width / scale, height / scale, scale);
  // The loop below writes the tags, so they have to be enabled first.
  out.frame.enable_layer_tags(true);
  out.rgba.resize(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t{y} * width + x;
      // One hash feeds the tag, palette index and colour of a pixel, so the same size and seed
      // give the same frame on every run.
      const uint32_t h = kit_hash(static_cast<uint32_t>(i) * 2654435761u + seed);
      out.frame.layer_tags[i] = static_cast<uint8_t>(h % 6);
      out.frame.pixels[i] = static_cast<uint8_t>(h >> 8);
      for (uint32_t c = 0; c < 3; ++c) out.rgba[i * 4 + c] = static_cast<uint8_t>(h >> (8 * c + 5));
      // Bit 6 makes about half of the pixels opaque; the others take the top byte, which can be
      // any alpha from 0 to 255.
      out.rgba[i * 4 + 3] = (h & 0x40) != 0 ? 255 : static_cast<uint8_t>(h >> 24);
    }
  }
  return out;
}

SdlGpuEffects& shared_effects() {
  static SdlGpuEffects* effects = new SdlGpuEffects;  // kept to the end of the process
  return *effects;
}

std::vector<uint8_t> apply_effects(SDL_GPUDevice* device, const EffectsTestFrame& input,
                                   const GpuEffectSettings& settings, SdlGpuEffects& effects) {
  // Works on a copy, so the caller can send the same input through another run.
  std::vector<uint8_t> rgba = input.rgba;
  if (!effects.apply(device, input.frame, rgba, settings)) {
    // ADD_FAILURE lets the function go on to return a value, which the ASSERT macros do not allow
    // here.
    ADD_FAILURE() << "apply failed: " << effects.status();
    return {};
  }
  return rgba;
}

std::vector<uint8_t> apply_effects_resident(SDL_GPUDevice* device, const EffectsTestFrame& input,
                                            const GpuEffectSettings& settings,
                                            SdlGpuEffects& effects, std::vector<uint8_t> rgba) {
  const Framebuffer& frame = input.frame;
  const uint32_t pixels = frame.width * frame.height;
  testing::TestGpuTexture texture(device,
                                  SDL_GPU_TEXTUREUSAGE_SAMPLER |
                                      SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
                                      SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE,
                                  frame.width, frame.height);
  testing::upload_to_gpu_texture(device, texture.get(), frame.width, frame.height, input.rgba);
  std::vector<uint32_t> words(pixels);
  // The palette index takes the low byte and the layer tag the next one: index 0x2A on layer 2
  // becomes 0x22A.
  for (uint32_t i = 0; i < pixels; ++i)
    words[i] = frame.pixels[i] | (uint32_t{frame.layer_tags[i]} << 8);
  testing::TestGpuBuffer packed(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, pixels * 4);
  testing::upload_to_gpu(device, packed.get(),
                         {reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4});
  // Sixteen zero bytes per pixel, so the effects see a surface buffer of full size with nothing in
  // it.
  testing::TestGpuBuffer surfaces(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, pixels * 16);
  testing::upload_to_gpu(device, surfaces.get(), std::vector<uint8_t>(size_t{pixels} * 16, 0));
  // Holds the plain handles of the texture and buffers above, which must therefore stay in scope
  // until apply_resident is done.
  GpuCompositeOutput composite{device,         texture.get(), packed.get(),
                               surfaces.get(), frame.width,   frame.height};
  if (!effects.apply_resident(composite, frame, rgba, settings)) {
    ADD_FAILURE() << "apply_resident failed: " << effects.status();
    return {};
  }
  return rgba;
}

std::string effects_difference(const std::vector<uint8_t>& expected,
                               const std::vector<uint8_t>& actual, uint32_t width,
                               uint32_t tolerance) {
  std::string difference = pixel_difference(expected, actual, width, tolerance);
  // Printed as well as returned, so the text shows in the output whatever the caller does with it.
  if (!difference.empty()) std::printf("%s\n", difference.c_str());
  return difference;
}

std::string effects_float_difference(const std::vector<uint8_t>& expected,
                                     const std::vector<uint8_t>& actual, uint32_t width,
                                     uint32_t tolerance) {
  // Compared with no tolerance first, so even an allowed difference is printed. Only one beyond
  // the tolerance is returned.
  const std::string any = pixel_difference(expected, actual, width, 0);
  if (!any.empty()) std::printf("within %u allowed: %s\n", tolerance, any.c_str());
  return tolerance == 0 ? any : pixel_difference(expected, actual, width, tolerance);
}

}  // namespace zorvane::render::test
