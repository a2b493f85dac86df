// The effects chain as a whole: what default settings do through both entry points, the entry
// checks, and the settings it refuses.
#include <gtest/gtest.h>

#include "render/gpu/effects/sdl_gpu_effects.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

class EffectsChainTest : public testing::GpuDeviceTest {};

TEST_F(EffectsChainTest, DefaultSettingsReturnTheFrameUnchanged) {
  for (const uint32_t scale : {1u, 2u, 4u}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const EffectsTestFrame input = mixed_tag_frame(16, 16, scale);
    const GpuEffectSettings defaults;
    EXPECT_EQ(effects_difference(input.rgba, apply_effects(device(), input, defaults), 16, 0), "");
    EXPECT_EQ(
        effects_difference(input.rgba, apply_effects_resident(device(), input, defaults), 16, 0),
        "");
  }
}

}  // namespace
}  // namespace zorvane::render::test
