// The per-frame rule book of the enhanced layer: which picture replaces BG2, through which atlas
// and projection, where the horizon lies, how the palette's entries are classed for the ground
// colouring and which ramp and tints follow the game's palette. The frame driver runs `choose`
// once per presented frame, after the picture-unit snapshot and before the environment pass.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/symbol_map.h"
#include "render/backdrops/backdrop_atlases.h"
#include "render/backdrops/backdrop_choice_tables.h"
#include "render/backdrops/backdrop_palette.h"
#include "render/backdrops/enhanced_backdrop_library.h"
#include "render/environment/environment_effects.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

// The six options of the options menu that steer the enhanced layer.
struct BackdropOptions {
  bool enhanced_ground = false;
  uint32_t ground_material = 0;  // ground_material_names
  uint32_t ground_motion = 0;    // ground_motion_names
  bool enhanced_sky = false;
  uint32_t sky_style = 0;   // sky_style_names
  uint32_t sky_motion = 0;  // sky_motion_names
};

// The ROM symbols the rules compare with, resolved once per run: the backgrounds as offsets into
// the background list ("BGLISTS"), the rest as addresses. A missing name is 0 and never matches.
class BackdropSymbols {
 public:
  BackdropSymbols() = default;
  explicit BackdropSymbols(const assets::SymbolMap& symbols);

  uint32_t address(std::string_view name) const;

 private:
  std::map<std::string, uint32_t, std::less<>> addresses_;
};

// What the frame driver hands in each frame.
struct BackdropFrame {
  uint32_t background = 0;     // the map interpreter's background-list offset
  bool ov = false;             // the OV edition
  bool ov_menu = false;        // game flow 2, the OV menu
  bool game_over = false;      // game flow 11
  uint32_t menu_choice = 255;  // the menu's background choice, 255 outside the menu
  const simulation::TaviPpuState* ppu = nullptr;
  BackdropOptions options;
  double horizontal = 0;  // BG2 scrolls interpolated between logic ticks
  double vertical = 0;
  std::array<uint16_t, 32> column_offsets{};  // interpolated offset-per-tile table
  float alpha = 0;                            // logic interpolation alpha
  float time = 0;                             // presented frames / 60, interpolated
  CelestialScroll previous_scroll;            // of the previous and the current logic tick
  CelestialScroll current_scroll;
  std::array<int16_t, 9> camera{};  // the game's Q15 camera matrix, storage order
  uint32_t new_map = 0;             // the 24-bit pointer held in NEWMAP
  std::optional<std::array<uint16_t, 112>> reference_palette;  // from VRAM3ADDR
  float frame_width = 256;                                     // console pixels
  float frame_height = 224;
  uint64_t frame_number = 0;
  // Write the selection lines: a scripted test run with the render-state trace on. The driver
  // decides once per run, so the rule book never reads the environment.
  bool trace = false;
};

class BackdropChoice {
 public:
  explicit BackdropChoice(EnhancedBackdropLibrary& library,
                          EnhancedBackdropLibrary::ResourceBytes resources = {});

  void choose(const BackdropFrame& frame, const BackdropSymbols& symbols,
              EnvironmentEffects& effects);

  // The library index of the frame's landscape picture, when one was chosen.
  std::optional<uint32_t> landscape_picture() const { return landscape_picture_; }
  // Whether the landscape stage ran this frame.
  bool landscape_ran() const { return landscape_ran_; }

 private:
  struct Frame;

  const BackdropImage& resource(int id);
  void landscape_stage(Frame& f);
  void sky_rules(Frame& f);
  void ground_and_slope(Frame& f);
  void bodies(Frame& f);
  void palette_rules(Frame& f);
  void moons_and_surfaces(Frame& f);
  void finish(Frame& f);
  void trace(const Frame& f) const;

  EnhancedBackdropLibrary& library_;
  EnhancedBackdropLibrary::ResourceBytes resources_;
  std::map<int, BackdropImage> resource_images_;
  std::array<MoonLandscapeAtlas, 6> moon_atlases_;
  OrbitalBackdropAtlas orbital_atlas_;
  FacePlanetAtlas face_atlas_;
  CloudLimbAtlas cloud_atlas_;
  RadialBackdrop radial_;
  std::map<uint64_t, PaletteClasses> landscape_classes_;
  std::map<uint32_t, PaletteClasses> response_classes_;
  std::optional<uint32_t> landscape_picture_;
  bool landscape_ran_ = false;
};

}  // namespace zorvane::render
