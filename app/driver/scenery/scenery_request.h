// The frame's enhanced scenery: gathers what the backdrop rule book needs from the run (the
// options, the menu screen, the background, the scrolls, the camera and the reference palette),
// lets it choose, and hands the filled environment request to the window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "render/backdrops/enhanced_backdrop_library.h"
#include "render/environment/backdrop_choice.h"
#include "render/environment/environment_effects.h"
#include "render/software/rgba8.h"

namespace zorvane::assets {
class RomImage;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct FrameValues;
struct PresentationSymbols;

inline constexpr size_t kReferencePaletteColours = 112;
using ReferencePalette = std::array<uint16_t, kReferencePaletteColours>;

// The palette the game uploads at `address` (the 24-bit pointer kept at "VRAM3ADDR"). The
// pointer lives in game RAM, so only a cartridge address whose whole palette lies inside the
// image is read; anything else (RAM, registers, past the end, across a bank) gives none.
std::optional<ReferencePalette> reference_palette_at(const assets::RomImage& rom, uint32_t address);

// The six environment options as the rule book names them.
render::BackdropOptions backdrop_options(const std::array<uint8_t, 6>& environment);

// The sky layer's scroll fit of one picture-unit state: its line table, its column offsets and
// its layer-2 scroll registers.
render::CelestialScroll capture_celestial_scroll(const simulation::TaviPpuState& ppu);

// The celestial scroll of the previous and the current logic tick.
class CelestialScrollPair {
 public:
  void update(uint64_t tick, const simulation::TaviPpuState& ppu);
  const render::CelestialScroll& previous() const { return previous_; }
  const render::CelestialScroll& current() const { return current_; }

 private:
  render::CelestialScroll previous_;
  render::CelestialScroll current_;
  uint64_t tick_ = 0;
  bool started_ = false;
};

class SceneryRequest {
 public:
  explicit SceneryRequest(const assets::SymbolMap& symbols,
                          render::EnhancedBackdropLibrary::ResourceBytes resources = {});

  // Whether the rule book writes its selection lines (decided once per run by the caller).
  void set_trace(bool on) { trace_ = on; }

  // The rule book's inputs for this frame.
  // The rule book's inputs for this frame; `environment_seconds` animates the backdrops.
  render::BackdropFrame frame_inputs(const simulation::GameSimulation& game,
                                     const FrameValues& values, const PresentationSymbols& symbols,
                                     uint64_t frame_number, float environment_seconds);

  // Runs the choice into `effects`. A picture that is missing or cannot be decoded, or a
  // palette the radial backdrop cannot use, leaves the frame without a backdrop (the ground
  // still follows the options) and is reported once per run.
  void fill(const render::BackdropFrame& frame, const std::array<render::Rgba8, 256>& palette,
            render::EnvironmentEffects& effects);

  // The library picture the request shows; none for an atlas, a radial image or no backdrop.
  std::optional<uint32_t> picture_index(const render::EnvironmentEffects& effects) const {
    return library_.index_of(effects.backdrop);
  }
  bool warned() const { return warned_; }
  // Whether this frame's landscape stage ran (its key then names the landscape).
  bool landscape_ran() const { return choice_.landscape_ran(); }

 private:
  void warn_once(const std::string& what);

  render::EnhancedBackdropLibrary library_;
  render::BackdropChoice choice_;
  render::BackdropSymbols symbols_;
  CelestialScrollPair scrolls_;
  bool trace_ = false;
  bool warned_ = false;
};

}  // namespace zorvane::app
