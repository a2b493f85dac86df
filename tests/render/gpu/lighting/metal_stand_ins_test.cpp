// The hardware ray back-end's stand-in on this platform: the Vulkan device does not qualify,
// every pass declines with its status and nothing is held; the water-layer sizes and the
// backdrop upload cache keep their rules.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "render/gpu/lighting/backdrop_upload_cache.h"
#include "render/gpu/lighting/metal_hardware_rt.h"
#include "render/gpu/lighting/resident_reflection.h"
#include "tests/render/raylight/ray_scenes.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::shadows {
namespace {

using zorvane::testing::GpuDeviceTest;

class MetalStandIn : public GpuDeviceTest {};

TEST_F(MetalStandIn, TheVulkanDeviceDoesNotQualifyAndEveryPassDeclines) {
  MetalHardwareRt metal;
  EXPECT_EQ(metal.status(), "Metal hardware ray tracing not initialized");
  EXPECT_FALSE(metal.available(device()));
  EXPECT_FALSE(metal.available(nullptr));

  // A built scene with a triangle roof, so that the refusal is not down to an empty scene.
  Scene scene;
  testing::add_roof(scene, 5, 0, 100, 20, 50);
  scene.build();
  const Camera camera{8, 8, 4, 4, 4, 0, 0, 0};
  const ReceiverPlane ground{{0, 10, 0}, {0, -1, 0}};
  // Names the real device but holds null pointers, so the passes have to decline before they use
  // them.
  const GpuRayGeometryOutput geometry{device(), nullptr, 0, true, nullptr, 0, 0};
  EXPECT_FALSE(metal.render_shadows(device(), scene, &geometry, camera, {0, -1, 0}, ground, false,
                                    std::nullopt));
  EXPECT_EQ(metal.status(), "Metal GPU renderer is not active");
  EXPECT_EQ(metal.shadow_output(), ResidentShadowMask{});

  const std::array<uint32_t, 256> palette{};
  const RayWater water{};
  EXPECT_FALSE(metal.render_reflections(device(), geometry, camera, palette, 0, 2, 0.5F, 1, ground,
                                        &water, nullptr, false, PrimaryRayRange{}, 0, nullptr,
                                        false));
  EXPECT_EQ(metal.status(), "Metal GPU renderer is not active");
  EXPECT_EQ(metal.reflection_output(), ResidentReflection{});

  EXPECT_FALSE(metal.preparing_pipelines());
  EXPECT_TRUE(metal.native_work_complete());
  // With nothing held there is nothing to wait for, so both releases below succeed at once, one
  // after the other.
  EXPECT_EQ(metal.working_image_bytes(), 0u);
  EXPECT_TRUE(metal.try_release_device());
  EXPECT_TRUE(metal.release_device());
  EXPECT_EQ(metal.status(), "Metal GPU renderer is not active");  // releases keep the status
}

TEST(WaterLayers, SizesFitThirtyTwoBitsWithAndWithoutTheExtraLayer) {
  struct Case {
    uint32_t width, height;
    bool extra;
    WaterLayers expected;
  };
  // 16 x 8 is 128 pixels: 128 * 4 = 512 for the first offset step and 128 * 20 = 2,560 in total.
  // The extra layer adds 4 bytes a pixel in front, which moves both offsets by 512 and the total
  // to 3,072. A refused size gives the default, all-empty result.
  const Case cases[] = {
      {16, 8, false, {0, 512, 2'560, true}},
      {16, 8, true, {512, 1'024, 3'072, true}},
      // 214,745,088 pixels: 20 bytes each stay below 2^32, 24 do not.
      {16'384, 13'107, false, {0, 858'980'352, 4'294'901'760u, true}},
      {16'384, 13'107, true, {}},
      {16'385, 1, false, {}},
      {1, 16'385, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(native_water_layers(c.width, c.height, c.extra), c.expected)
        << c.width << " x " << c.height << (c.extra ? " with" : " without") << " the extra layer";
  }
}

// The second pixel is fixed, so two pictures differ in the seal, the first pixel or both. A seal
// of 0 means unsealed.
BackdropImage picture(uint64_t seal, uint32_t first_pixel) {
  BackdropImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = {first_pixel, 0xFF00FF00u};
  image.seal = seal;
  return image;
}

TEST(BackdropUploadCache, SealedPicturesMatchBySealAndOthersByTheirPixels) {
  BackdropUploadCache cache;
  // An empty cache holds the empty unsealed picture.
  EXPECT_TRUE(cache.matches(BackdropImage{}));
  EXPECT_FALSE(cache.matches(picture(0, 1)));
  EXPECT_FALSE(cache.matches(picture(7, 1)));

  cache.remember(picture(7, 1));
  EXPECT_EQ(cache.seal, 7u);
  // The seal is enough to recognise the picture, so no copy of its pixels is kept.
  EXPECT_TRUE(cache.pixels.empty());
  EXPECT_TRUE(cache.matches(picture(7, 2)));  // the seal decides, not the pixels
  EXPECT_FALSE(cache.matches(picture(8, 1)));
  EXPECT_FALSE(cache.matches(picture(0, 1)));  // an unsealed picture never matches a seal

  // Replaces the sealed entry entirely: the seal goes back to 0 and the pixels are kept for
  // comparison.
  cache.remember(picture(0, 3));
  EXPECT_EQ(cache.seal, 0u);
  EXPECT_EQ(cache.pixels, picture(0, 3).pixels);
  EXPECT_TRUE(cache.matches(picture(0, 3)));
  EXPECT_FALSE(cache.matches(picture(0, 4)));
  // Same pixels, but a sealed picture is compared by its seal, and 9 is not 0.
  EXPECT_FALSE(cache.matches(picture(9, 3)));
}

}  // namespace
}  // namespace zorvane::render::shadows
