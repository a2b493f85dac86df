// Running composition cases on the GPU: a case's rasters made into GPU buffers and textures, the
// composition, everything it wrote read back, and the comparison with the CPU reference.
#pragma once

#include <SDL3/SDL_gpu.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/gpu/scene/gpu_composite.h"
#include "tests/render/gpu/scene/composite_reference.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {

// The test process's compositor (its pipelines are compiled once), and a second one for what
// takes two (sharing a CPU layer, a sequence run twice).
GpuComposite& shared_compositor();
GpuComposite& partner_compositor();

// A case's rasters on the GPU, released with this object.
class GpuCaseRasters {
 public:
  GpuCaseRasters(SDL_GPUDevice* device, const CompositeCase& composite);
  // No case: rasters are added with upload().
  explicit GpuCaseRasters(SDL_GPUDevice* device) : device_(device) {}
  GpuCaseRasters(const GpuCaseRasters&) = delete;
  GpuCaseRasters& operator=(const GpuCaseRasters&) = delete;

  GpuRasterOutput scene{};
  const GpuRasterOutput* late() const { return has_late_ ? &late_ : nullptr; }
  const GpuCompositeBackground* background() const {
    return has_background_ ? &background_ : nullptr;
  }
  // `planes` in buffers (and a texture for MSAA colours) of this object.
  GpuRasterOutput upload(const RasterPlanes& planes);

 private:
  SDL_GPUBuffer* buffer(const void* data, size_t bytes);
  SDL_GPUTexture* texture(const RasterPlanes& planes);

  SDL_GPUDevice* device_;
  std::vector<std::unique_ptr<zorvane::testing::TestGpuBuffer>> buffers_;
  std::vector<std::unique_ptr<zorvane::testing::TestGpuTexture>> textures_;
  GpuRasterOutput late_{};
  GpuCompositeBackground background_{};
  bool has_late_ = false;
  bool has_background_ = false;
};

// Composes the case; false (with the status in the test's output) when the compositor refuses.
bool compose_case(GpuComposite& compositor, const GpuCaseRasters& rasters,
                  const CompositeCase& composite);

// Everything the last composition of `compositor` wrote; the picture through readback().
CompositeResult read_composition(SDL_GPUDevice* device, GpuComposite& compositor);

// Composes on the GPU and reads back; an empty result (and a failed test) when refused.
CompositeResult compose_on_gpu(SDL_GPUDevice* device, GpuComposite& compositor,
                               const CompositeCase& composite);

// Words, surfaces, depth and motion exactly, the picture within `rgba_tolerance` per channel;
// a difference prints its count and the first differing pixel.
void expect_same_composition(const CompositeResult& expected, const CompositeResult& actual,
                             int rgba_tolerance = 0);

// A test name made of a row's name: every character but letters and digits becomes '_'.
std::string row_test_name(const char* row_name);

// A palette of 256 distinct opaque colours (entry i has red i).
std::vector<Rgba8> distinct_palette();

// A raster of pattern words (indices with holes, tags 0-5, dither pairs, drawn, HUD-drawn,
// surface-cleared marks and surface parts), with surfaces, depth and motion when asked.
RasterPlanes pattern_raster(uint32_t width, uint32_t height, uint32_t seed, bool with_samples);

// A w x h case at CPU-layer scale `scale` (the scene at the layer's physical size and source
// scale `scale`): a CPU layer with tags of index-0 holes, a scene with surfaces, depth and
// motion, and the distinct palette. `seed` varies the contents.
CompositeCase pattern_case(uint32_t logical_width, uint32_t logical_height, uint32_t scale,
                           uint32_t seed);

}  // namespace zorvane::render::testing
