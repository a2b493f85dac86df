// The frame-effect options on their way from the simulation's settings into the window: each
// setting lands on its window member, a change of any compared one advances the render-options
// epoch once and drops the persistence and exposure histories once, VSYNC is applied apart, a
// change of renderer re-creates the renderer, and the material effect passes only its gate.
#include "app/driver/loop/frame_effect_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/app/driver/loop/loop_window.h"

namespace zorvane::app {
namespace {

using simulation::GameSimulation;

// Sends the settings of a demo-level game through frame_effect_options into a window and reads
// them back from the window's side. A first push brings the window to the defaults, so that a
// second one after a single change shows that change alone. The window's counters run on between
// pushes and are therefore compared with values taken just before. The gate on the material effect
// is checked on its own, without a push. This open gate is the default for pushes, leaving only
// the settings to hold the material back.
constexpr MaterialGate kOpenGate{.scene_shown = true, .hardware_rays = true};

// A GPU renderer with ray tracing and reflective surfaces: everything the material effect needs
// from the settings.
void allow_material(GameSimulation& game) {
  // All three are required: the gate test takes each one back in turn and expects 0.
  game.renderer_mode = simulation::RendererMode::kGpu;
  game.ray_tracing = true;
  game.reflective_surfaces = 2;
}

class FrameEffectOptionsTest : public LoopWindowTest {
 protected:
  // The frame's push, as the stage does it.
  bool push(const GameSimulation& game, bool enhanced_graphics = false,
            MaterialGate gate = kOpenGate) {
    // VSYNC travels beside the options and not inside them, so changing it alone does not make the
    // push return true; a changed compared option or renderer does.
    return push_frame_effect_options(*window_, frame_effect_options(game, enhanced_graphics, gate),
                                     game.vsync);
  }
};

// One setting and the place where it must arrive. Values are widened to uint64_t so that members
// of different types fit one table.
struct MappingRow {
  const char* setting;
  std::function<void(GameSimulation&)> set;
  uint64_t expected;
  std::function<uint64_t(const Window&)> member;
  // Enhanced graphics is an argument of the push and not a field of the game, which is why its row
  // has an empty setter.
  bool enhanced_graphics = false;
};

uint64_t settings_of(const Window& w, uint32_t PresentationSettings::*member) {
  return w.settings().*member;
}

TEST_F(FrameEffectOptionsTest, EverySettingLandsOnItsWindowMember) {
  using S = PresentationSettings;
  // These helpers turn a member pointer or an index into a reader, so that a row needs to name
  // only its target.
  const auto u8 = [](uint8_t S::*member) {
    return [member](const Window& w) -> uint64_t { return w.settings().*member; };
  };
  const auto u32 = [](uint32_t S::*member) {
    return [member](const Window& w) { return settings_of(w, member); };
  };
  // The array has no member names, so the rows pin its order: HDR, chromatic aberration,
  // ray-tracing quality, reflective surfaces, software shadows.
  const auto compared = [](size_t index) {
    return [index](const Window& w) -> uint64_t { return w.settings().compared_options[index]; };
  };
  // Three rows set a nonzero value and expect 0: 2D filter 6, model smoothing, and ray-tracing
  // quality while ray tracing is off.
  const MappingRow rows[] = {
      {"ANTI_ALIASING",
       [](GameSimulation& g) { g.anti_aliasing = simulation::AntiAliasingMode::kHigh; }, 3,
       u8(&S::anti_aliasing_quality)},
      {"AA_TYPE", [](GameSimulation& g) { g.aa_type = 5; }, 5, u8(&S::anti_aliasing_type)},
      {"ENHANCED_GRAPHICS", [](GameSimulation&) {}, 1,
       [](const Window& w) -> uint64_t { return w.texture_scale_mode(); }, true},
      {"SEPARATED_MODELS", [](GameSimulation& g) { g.separated_models = true; }, 1,
       u8(&S::model_layer)},
      {"RTX_LIGHTING", [](GameSimulation& g) { g.rtx_lighting = 2; }, 2, u8(&S::enhanced_lighting)},
      {"TWO_D_FILTER", [](GameSimulation& g) { g.two_d_filter = simulation::TwoDFilterMode{3}; }, 3,
       u8(&S::two_d_filter)},
      {"TWO_D_FILTER 6", [](GameSimulation& g) { g.two_d_filter = simulation::TwoDFilterMode{6}; },
       0, u8(&S::two_d_filter)},
      {"VSYNC", [](GameSimulation& g) { g.vsync = true; }, 1,
       [](const Window& w) -> uint64_t { return w.vsync(); }},
      {"EFFECTS", [](GameSimulation& g) { g.model_effect = 17; }, 17, u32(&S::style_effect)},
      {"EFFECT_INTENSITY", [](GameSimulation& g) { g.model_effect_intensity = 40; }, 40,
       u32(&S::style_intensity)},
      {"MANIPULATION", [](GameSimulation& g) { g.manipulation_effect = 43; }, 43,
       u32(&S::distortion_effect)},
      {"MANIPULATION_INTENSITY", [](GameSimulation& g) { g.manipulation_intensity = 30; }, 30,
       u32(&S::distortion_intensity)},
      {"MATERIAL",
       [](GameSimulation& g) {
         // Without this the gate would turn 27 into 0. It also requests the GPU renderer, which is
         // why the loop settles the renderer after each row.
         allow_material(g);
         g.material_effect = 27;
       },
       27, u32(&S::material_effect)},
      {"WORLD_EFFECTS", [](GameSimulation& g) { g.world_effect = 18; }, 18,
       u32(&S::world_style_effect)},
      {"WORLD_EFFECT_INTENSITY", [](GameSimulation& g) { g.world_effect_intensity = 20; }, 20,
       u32(&S::world_style_intensity)},
      {"WORLD_DISTORTION", [](GameSimulation& g) { g.extra_effects[0] = 44; }, 44,
       u32(&S::world_distortion_effect)},
      {"MODEL_SPECIAL_FX", [](GameSimulation& g) { g.extra_effects[1] = 70; }, 70,
       u32(&S::special_effect)},
      {"WORLD_SPECIAL_FX", [](GameSimulation& g) { g.extra_effects[2] = 71; }, 71,
       u32(&S::world_special_effect)},
      {"GLOBAL_ENHANCEMENTS", [](GameSimulation& g) { g.global_enhancements = 0x3CFFF3F; },
       0x3CFFF3F, u32(&S::global_enhancements)},
      {"SCENE_ENHANCEMENTS", [](GameSimulation& g) { g.scene_enhancements = 0x21; }, 0x21,
       u8(&S::scene_enhancements)},
      {"DEPTH_ENHANCEMENTS", [](GameSimulation& g) { g.depth_enhancements = 5; }, 5,
       u8(&S::depth_enhancements)},
      {"PARTICLE_ENHANCEMENTS", [](GameSimulation& g) { g.particle_enhancements = 9; }, 9,
       u8(&S::particle_enhancements)},
      {"PHOSPHOR_PERSISTENCE", [](GameSimulation& g) { g.phosphor_persistence = 3; }, 3,
       u8(&S::persistence_level)},
      {"ADAPTIVE_EXPOSURE", [](GameSimulation& g) { g.adaptive_exposure = 2; }, 2,
       u8(&S::exposure_level)},
      {"BLOOM", [](GameSimulation& g) { g.bloom = 3; }, 3, u8(&S::bloom_3d)},
      {"BLOOM_2D", [](GameSimulation& g) { g.bloom_2d = 1; }, 1, u8(&S::bloom_2d)},
      {"MODEL_SMOOTHING (always 0)", [](GameSimulation& g) { g.model_smoothing = 2; }, 0,
       u8(&S::model_smoothing)},
      {"HDR_EFFECT", [](GameSimulation& g) { g.hdr_effect = 3; }, 3, compared(0)},
      {"CHROMATIC_ABERRATION", [](GameSimulation& g) { g.chromatic_aberration = 2; }, 2,
       compared(1)},
      {"RAY_TRACING_QUALITY",
       [](GameSimulation& g) {
         // The quality counts only with ray tracing on; the next row sets the same 3 without it
         // and gets 0.
         g.ray_tracing = true;
         g.rt_quality = 3;
       },
       3, compared(2)},
      {"RAY_TRACING_QUALITY, ray tracing off", [](GameSimulation& g) { g.rt_quality = 3; }, 0,
       compared(2)},
      {"REFLECTIVE_SURFACES", [](GameSimulation& g) { g.reflective_surfaces = 3; }, 3, compared(3)},
      {"SOFTWARE_SHADOWS", [](GameSimulation& g) { g.software_shadows = true; }, 1, compared(4)},
  };
  for (const MappingRow& row : rows) {
    SCOPED_TRACE(row.setting);
    // The game is new for each row but the window is shared, so the first push also undoes what
    // the previous row left there.
    const auto game = demo_level_game();
    push(*game);  // the window starts from the settings' defaults
    row.set(*game);
    push(*game, row.enhanced_graphics);
    EXPECT_EQ(row.member(*window_), row.expected);
    // A GPU request of the row is the recovery report's to settle.
    window_->take_renderer_fallback_reason();
    // Puts the window back on Software explicitly, so that the next row does not depend on how a
    // GPU request ended.
    window_->recreate_renderer(simulation::RendererMode::kSoftware);
  }
}

TEST_F(FrameEffectOptionsTest, RendererModeReachesTheWindowByReCreatingTheRenderer) {
  auto game = demo_level_game();
  push(*game);
  // Taken after the first push, so that only the renderer change below is counted.
  const uint64_t renderers = window_->full_reset_epoch();
  game->renderer_mode = simulation::RendererMode::kGpu;
  EXPECT_TRUE(push(*game));
  EXPECT_EQ(window_->full_reset_epoch(), renderers + 1);  // a new renderer
  // No GPU device exists for this test: the request ended on Software with its reason.
  EXPECT_EQ(window_->renderer_mode(), simulation::RendererMode::kSoftware);
  EXPECT_EQ(window_->take_renderer_fallback_reason(), RendererFallbackReason::kGpuUnavailable);
}

TEST_F(FrameEffectOptionsTest, OnlyACompareChangeAdvancesTheEpochAndDropsTheHistories) {
  struct Case {
    const char* name;
    std::function<void(GameSimulation&)> change;
    // Expected increases and not totals; a nonzero epochs also means that the push must return
    // true.
    uint64_t epochs;
    uint64_t drops;
  };
  // Each change is written to differ from the current value whatever the default is: BLOOM moves
  // between 0 and nonzero, and HDR_EFFECT flips its lowest bit.
  const Case cases[] = {
      {"no change", [](GameSimulation&) {}, 0, 0},
      {"VSYNC alone", [](GameSimulation& g) { g.vsync = !g.vsync; }, 0, 0},
      {"BLOOM", [](GameSimulation& g) { g.bloom = g.bloom == 0 ? 2 : 0; }, 1, 1},
      {"HDR_EFFECT (compared only)", [](GameSimulation& g) { g.hdr_effect ^= 1; }, 1, 1},
  };
  // One game serves all the cases, so changes add up and each case measures from where the last
  // one ended.
  const auto game = demo_level_game();
  push(*game);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t epoch = window_->settings().frame_sequence;
    const uint64_t drops = window_->effect_history_drops();
    const uint64_t renderers = window_->full_reset_epoch();
    const bool vsync = game->vsync;
    c.change(*game);
    EXPECT_EQ(push(*game), c.epochs != 0);
    EXPECT_EQ(window_->settings().frame_sequence, epoch + c.epochs);
    EXPECT_EQ(window_->effect_history_drops(), drops + c.drops);
    EXPECT_EQ(window_->vsync(), game->vsync);
    EXPECT_EQ(window_->full_reset_epoch(), renderers);  // the renderer stays
    // The next frame without a change leaves them alone.
    push(*game);
    // A second push of the same settings must add nothing: for BLOOM the epoch stays at one above
    // its start and does not reach two.
    EXPECT_EQ(window_->settings().frame_sequence, epoch + c.epochs);
    EXPECT_EQ(window_->effect_history_drops(), drops + c.drops);
    // Restores only the game's field. The window follows at the next case's push, where it does
    // not disturb the counts because VSYNC is not compared.
    if (game->vsync != vsync) game->vsync = vsync;
  }
}

TEST_F(FrameEffectOptionsTest, TheMaterialEffectPassesOnlyItsGate) {
  struct Case {
    const char* name;
    std::function<void(GameSimulation&)> change;
    MaterialGate gate;
    uint32_t expected;
  };
  // Each row after the first takes away one condition, so a 0 can be traced to that condition; the
  // last two leave one gate flag at its default.
  const Case cases[] = {
      {"everything allows it", [](GameSimulation&) {}, kOpenGate, 27},
      {"REFLECTIVE_SURFACES off", [](GameSimulation& g) { g.reflective_surfaces = 0; }, kOpenGate,
       0},
      {"ray tracing off", [](GameSimulation& g) { g.ray_tracing = false; }, kOpenGate, 0},
      {"the Software renderer",
       [](GameSimulation& g) { g.renderer_mode = simulation::RendererMode::kSoftware; }, kOpenGate,
       0},
      {"the plain pre-game menu", [](GameSimulation&) {}, {.hardware_rays = true}, 0},
      {"no hardware rays", [](GameSimulation&) {}, {.scene_shown = true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto game = demo_level_game();
    allow_material(*game);
    game->material_effect = 27;
    // Must come after allow_material, which would otherwise overwrite the condition the row takes
    // away.
    c.change(*game);
    // Asks the gate function directly, so the GPU mode can stay requested without any renderer
    // being created.
    EXPECT_EQ(gated_material_effect(*game, c.gate), c.expected);
  }
}

}  // namespace
}  // namespace zorvane::app
