// The console addresses the per-frame presentation reads, found by name once per run in the
// symbol map of the run's ROM image. Required names end the start-up with a message naming them;
// optional ones resolve to 0, which switches their feature off (a comparison with 0 is false).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zorvane::assets {
class SymbolMap;
}

namespace zorvane::app {

// The lookup rules. A RAM address lies below $10000 or in bank $7E, a coprocessor RAM address in
// $700000-$70FFFF, a ROM address has bit 15 set and lies below $700000.
uint32_t require_ram_symbol(const assets::SymbolMap& map, const std::string& name);
uint32_t require_voxtel_symbol(const assets::SymbolMap& map, const std::string& name);
uint32_t require_colour_symbol(const assets::SymbolMap& map, const std::string& name);
uint32_t find_rom_symbol(const assets::SymbolMap& map, const std::string& name);
// find_rom_symbol, falling back from "TUBBETTXT", "DORVOTXT" and "RILLANTXT" to their "...MSG"
// names; none throws "missing game text symbol: " + name.
uint32_t require_text_symbol(const assets::SymbolMap& map, const std::string& name);
// The first address of any class; "ending fixture missing symbol: " + name when there is none.
uint32_t require_fixture_symbol(const assets::SymbolMap& map, const std::string& name);
uint32_t first_symbol(const assets::SymbolMap& map, const std::string& name);  // 0 when absent
// The first address of any class; none throws "missing runtime ROM symbol: " + name unless
// `message` gives a text of its own.
uint32_t require_first_symbol(const assets::SymbolMap& map, const std::string& name,
                              std::string_view message = {});

// One background-list lookup, kept in lookup order: several names are looked up more than once,
// each lookup for a use of its own.
struct BackgroundBinding {
  std::string name;
  uint16_t offset = 0;
};

struct PresentationSymbols {
  bool ov_edition = false;
  bool hide_configurable_hud = false;

  // View, frame and effects (RAM).
  uint32_t viewposx = 0, viewposy = 0, viewfloaty = 0, viewposz = 0;
  uint32_t viewrotxw = 0, viewrotyw = 0, viewrotzw = 0;
  uint32_t gameframe = 0, circleanim = 0;
  uint32_t whitefillscreen_circle = 0, laststage_circle = 0;
  uint32_t bg2xscroll = 0, bg2scroll = 0;
  uint32_t vram3addr = 0;  // optional
  uint32_t playerflymode = 0, pshipflags = 0, hudrot = 0, shadowheight = 0;

  // Coprocessor RAM and depth tables.
  uint32_t m_vanishx = 0, m_vanishy = 0, m_bigz = 0, m_depthstab = 0, m_depthtable = 0;
  uint32_t depthtables = 0;
  uint32_t m_hudcolour = 0, m_hudflags = 0;
  // OV edition only: wire, wobble, wabble, cel, sine offset, grid lines, colour warp, points.
  uint32_t m_wiremode = 0, m_wobblemode = 0, m_wabblemode = 0, m_celmode = 0;
  uint32_t m_sineoffset = 0, m_gridlines = 0, m_colorwarp = 0, m_projpnts = 0;

  // Backgrounds.
  int32_t title_background_offset = 0;  // "BG_TITLEI" - "BGLISTS", not cut to 16 bits
  uint32_t level6_6 = 0, newmap = 0, pgbg = 0;
  // Front-end backgrounds whose scenes get no world-effect particle range.
  std::vector<uint16_t> quiet_backgrounds;
  std::vector<BackgroundBinding> backgrounds;
  std::array<uint16_t, 20> shadowless_backgrounds{};

  // Colours, strategies and shapes.
  uint32_t id_1_c = 0, red_c = 0, white_c = 0;
  uint32_t trail_strategy = 0;  // "TRAIL_ISTRAT" + 25
  uint32_t flashplayer_strat = 0, test_istrat = 0;
  uint16_t up_door = 0, elaser2a = 0;
  std::unordered_set<uint16_t> laser_shapes;
  std::unordered_set<uint32_t> laser_strategies;

  // Texts.
  uint32_t pausetxt = 0, scoretxt = 0, bonustxt = 0, totalscoretxt = 0, teamtxt = 0;
  uint32_t namegfxpos = 0, deadtxt = 0, dorvotxt = 0, rillantxt = 0, tubbettxt = 0;

  // The offset of the first lookup of `name` among the background lookups; 0 when none.
  uint16_t background(std::string_view name) const;
};

// Resolves every binding in the fixed order, throwing at the first required name that is missing.
// The laser-strategy set is filled later in the run set-up (fill_laser_strategies).
PresentationSymbols bind_presentation_symbols(const assets::SymbolMap& map, bool ov_edition,
                                              bool hide_configurable_hud);
void fill_laser_strategies(const assets::SymbolMap& map, PresentationSymbols& symbols);

}  // namespace zorvane::app
