// A flight frame of the demo's first level at render scale 4 (1,024 x 896) on the software road.
// default_frame: the whole frame (preparation, console layers, models, overlays, composition and
// the presentation into the RGBA planes the window uploads) with the default options and with
// the preset a player would pick (bloom, FXAA, the HDR look, enhanced lighting); the argument is
// the row-worker count, to be run pinned to as many cores. presentation: the software
// presentation alone of that frame with each option alone on and with the preset, on two
// workers; the frame is drawn once, untimed, with the option set in the game.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/loop/frame_effect_options.h"
#include "app/window/software_presentation.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace {

namespace app = zorvane::app;
using zorvane::simulation::GameSimulation;

constexpr uint8_t kFlightLevel = 11;  // LEVEL1_1 in the level select
constexpr uint32_t kFrameScale = 4;

using OptionSetter = std::function<void(GameSimulation&)>;

void preset(GameSimulation& game) {
  game.bloom = 2;
  game.aa_type = 0;  // FXAA
  game.anti_aliasing = zorvane::simulation::AntiAliasingMode::kMedium;
  game.hdr_effect = 1;
  game.rtx_lighting = 2;
}

struct Option {
  const char* name;
  OptionSetter set;
};

const Option kOptions[] = {
    {"none", [](GameSimulation&) {}},
    {"bloom_3d", [](GameSimulation& g) { g.bloom = 2; }},
    {"bloom_2d", [](GameSimulation& g) { g.bloom_2d = 2; }},
    {"fxaa",
     [](GameSimulation& g) { g.anti_aliasing = zorvane::simulation::AntiAliasingMode::kMedium; }},
    {"hdr", [](GameSimulation& g) { g.hdr_effect = 1; }},
    {"chromatic_aberration", [](GameSimulation& g) { g.chromatic_aberration = 2; }},
    {"enhanced_lighting", [](GameSimulation& g) { g.rtx_lighting = 2; }},
    {"two_d_filter_1",
     [](GameSimulation& g) {
       g.two_d_filter = static_cast<zorvane::simulation::TwoDFilterMode>(1);
     }},
    {"two_d_filter_2",
     [](GameSimulation& g) {
       g.two_d_filter = static_cast<zorvane::simulation::TwoDFilterMode>(2);
     }},
    {"two_d_filter_3",
     [](GameSimulation& g) {
       g.two_d_filter = static_cast<zorvane::simulation::TwoDFilterMode>(3);
     }},
    {"two_d_filter_4",
     [](GameSimulation& g) {
       g.two_d_filter = static_cast<zorvane::simulation::TwoDFilterMode>(4);
     }},
    {"two_d_filter_5",
     [](GameSimulation& g) {
       g.two_d_filter = static_cast<zorvane::simulation::TwoDFilterMode>(5);
     }},
    {"phosphor_persistence", [](GameSimulation& g) { g.phosphor_persistence = 2; }},
    {"adaptive_exposure", [](GameSimulation& g) { g.adaptive_exposure = 2; }},
    {"frame_style_17", [](GameSimulation& g) { g.model_effect = 17; }},
    {"scene_enhancements", [](GameSimulation& g) { g.scene_enhancements = 2; }},
    {"depth_enhancements", [](GameSimulation& g) { g.depth_enhancements = 2; }},
    {"global_enhancements", [](GameSimulation& g) { g.global_enhancements = 0x3CFFF3F; }},
    {"model_layer", [](GameSimulation& g) { g.separated_models = true; }},
    {"preset", preset},
};

// The demo two seconds into its first level, on the software road at scale 4.
struct Flight {
  Flight()
      : edition(zorvane::testing::demo_edition(false)),
        game(edition, zorvane::testing::DemoSoundPorts::kConsoleEcho) {
    game.launch_level(kFlightLevel, 100);
    for (int i = 0; i < 120; ++i) game.tick(0);
    GameSimulation& g = game.game;
    if (g.flow_state != zorvane::simulation::GameFlowState::kLevel) {
      throw std::runtime_error("no flight");
    }
    g.renderer_mode = zorvane::simulation::RendererMode::kSoftware;
    g.render_scale = zorvane::simulation::RenderScale::kScale4;
  }
  // The game reads the edition's ROM and symbols for as long as it runs.
  const zorvane::testing::DemoEdition edition;
  zorvane::testing::DemoGame game;
};

// The frame's drawing and presentation with everything they keep from frame to frame.
class FlightRoad {
 public:
  FlightRoad(const Flight& flight, unsigned workers)
      : symbols_(app::bind_presentation_symbols(flight.edition.symbols, false, false)),
        resources_(flight.edition.rom, flight.edition.symbols, kFrameScale),
        preparation_(resources_, symbols_),
        scene_(resources_, symbols_),
        composer_(resources_, symbols_) {
    resources_.workers.set_worker_count(workers);
  }

  void draw(GameSimulation& game) {
    const app::FrameRequest request{.frame_number = frame_++, .tick = 1, .canvas_width = 256};
    preparation_.prepare(game, request);
    app::assemble_scene(scene_, game, preparation_, request);
    *effects_ = {};
    composer_.compose(game, preparation_.values(), preparation_.ticks(), {}, environment_,
                      *effects_);
    app::store_frame_effect_options(settings_, app::frame_effect_options(game, false, {}));
  }

  void present() {
    presentation_.run(resources_.canvas, composer_.palette(), preparation_.values().circle,
                      *effects_, {.settings = settings_, .workers = resources_.workers},
                      {.rgba = rgba_, .bloom = bloom_, .model_layer = model_layer_}, false);
    benchmark::DoNotOptimize(rgba_.data());
  }

 private:
  const app::PresentationSymbols symbols_;
  app::FrameResources resources_;
  app::FramePreparation preparation_;
  app::SceneAssembly scene_;
  app::FrameComposer composer_;
  const zorvane::render::EnvironmentEffects environment_;
  std::unique_ptr<app::PresentationEffects> effects_ = std::make_unique<app::PresentationEffects>();
  app::PresentationSettings settings_;
  app::SoftwarePresentation presentation_;
  std::vector<uint8_t> rgba_;
  std::array<std::vector<uint8_t>, 2> bloom_;
  app::ModelLayerPlanes model_layer_;
  uint64_t frame_ = 0;
};

// The whole frame, drawn and presented each iteration; the game stands still.
void default_frame(benchmark::State& state, bool with_preset) {
  Flight flight;
  if (with_preset) preset(flight.game.game);
  FlightRoad road(flight, static_cast<unsigned>(state.range(0)));
  road.draw(flight.game.game);
  road.present();  // the buffers' first allocation
  for (auto _ : state) {
    road.draw(flight.game.game);
    road.present();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(default_frame, default_options, false)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(default_frame, preset, true)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The presentation alone, with one option on, on two workers.
void presentation(benchmark::State& state, const OptionSetter& set) {
  Flight flight;
  set(flight.game.game);
  FlightRoad road(flight, 2);
  road.draw(flight.game.game);
  road.present();
  for (auto _ : state) road.present();
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Option& option : kOptions) {
    benchmark::RegisterBenchmark((std::string("presentation/") + option.name).c_str(), presentation,
                                 option.set)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
