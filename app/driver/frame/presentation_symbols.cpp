/*
 * Resolves symbol names into the addresses and background offsets that the presentation code
 * reads, and gathers them in one PresentationSymbols record. The lookup helpers differ in the
 * address space they search and in how they treat a missing name: the require helpers carry an
 * error message for it, the others give 0. A 0 in the record can therefore mean that a name is
 * missing or that this edition does not use it. Backgrounds are kept by name, and
 * PresentationSymbols::background() searches them in the order they were added. The laser
 * strategies are added to a finished record by a separate call.
 */
#include "app/driver/frame/presentation_symbols.h"

#include <stdexcept>
#include <utility>

#include "assets/background_list.h"
#include "assets/symbol_map.h"
#include "render/backdrops/background_names.h"

namespace zorvane::app {
namespace {

using assets::SymbolMap;
using assets::SymbolSpace;

// Each pair holds the name asked for and the name tried when the first is not found;
// require_text_symbol reads it.
constexpr std::pair<const char*, const char*> kTextFallbacks[] = {
    {"TUBBETTXT", "TUBBETMSG"}, {"DORVOTXT", "DORVOMSG"}, {"RILLANTXT", "RILLANMSG"}};

// Background lookups of the three groups, in order. Item 13's four retail-only names come
// between its first two and the rest.
constexpr const char* kLevelBackgrounds[] = {"BG_2_2", "BG_5_1I", "BG_5_1E"};
constexpr const char* kLateLevelBackgrounds[] = {"BG_5_3", "BG_1_2", "BG_6_3", "BG_3_7C"};
constexpr const char* kSceneryLead[] = {"BG_1_4", "BG_1_14"};
constexpr const char* kRetailScenery[] = {"BG_1_5", "BG_2_5", "BG_3_6", "BG_2_2"};
constexpr const char* kScenery[] = {
    "BG_2_4",  "BG_2_3B", "BG_1_1C", "BG_TRAINING", "BG_2_3A", "BG_1_6A", "BG_3_7A",
    "BG_3_3A", "BG_3_5",  "BG_3_1C", "BG_1_4",      "BG_7_1",  "BG_7_2",  "BG_7_3",
    "BG_7_4",  "BG_5_4",  "BG_5_1",  "BG_6_1",      "BG_6_5",  "BG_6_2",  "BG_6_4",
    "BG_5_5",  "BG_7_5",  "BG_6_6",  "BG_5_2",      "BG_1_14", "BG_1_7B", "BG_COMET",
    "BG_2_2",  "BG_2_5",  "BG_3_6",  "BG_1_5",      "BG_6_7C", "BG_6_7B"};
constexpr const char* kScreenBackgrounds[] = {"BG_CRED",  "BG_3_4B",   "BG_3_4D", "BG_3_2",
                                              "BG_INTRO", "BG_1_4",    "BG_1_14", "BG_5_4",
                                              "BG_6_3H",  "BG_SPECIAL"};
// The front-end screens among the scene-effect flow states (the intro, the credits, the title):
// their world effects stay where they start instead of drifting over the screen.
constexpr const char* kQuietBackgrounds[] = {"BG_INTRO", "BG_CRED", "BG_TITLEI"};
constexpr const char* kLaserShapes[] = {"LASERLINE",  "LASER_0",  "ELASER2",
                                        "ELASER2_S2", "ELASER2A", "PLAYERBEAM",
                                        "RINGLASER",  "OVALBEAM", "BOSS_8_0"};
constexpr const char* kLaserStrategies[] = {"LASER_ISTRAT", "LASER_STRAT", "PELASER_ISTRAT",
                                            "PELASER_STRAT"};

// Folds "not found" into 0, so a caller cannot tell a missing name from a symbol whose address is
// 0.
uint32_t first_in(const SymbolMap& map, const std::string& name, SymbolSpace space) {
  return map.first(name, space).value_or(0);
}

template <typename Names>
void add_backgrounds(const SymbolMap& map, const Names& names, bool bound,
                     std::vector<BackgroundBinding>& out) {
  for (const char* name : names) {
    // An unbound name is still listed, with offset 0, so the list has the same names in the same
    // order in both editions.
    out.push_back({name, bound ? background_list_offset(map, name) : uint16_t{0}});
  }
}

}  // namespace

uint32_t require_ram_symbol(const SymbolMap& map, const std::string& name) {
  return map.require(name, SymbolSpace::kWorkRam, "missing runtime RAM symbol: ");
}

uint32_t require_voxtel_symbol(const SymbolMap& map, const std::string& name) {
  return map.require(name, SymbolSpace::kCartridgeRam, "missing runtime Voxtel symbol: ");
}

uint32_t require_colour_symbol(const SymbolMap& map, const std::string& name) {
  return map.require(name, SymbolSpace::kRomBelowBank70, "missing colour symbol: ");
}

uint32_t find_rom_symbol(const SymbolMap& map, const std::string& name) {
  return first_in(map, name, SymbolSpace::kRomBelowBank70);
}

uint32_t require_text_symbol(const SymbolMap& map, const std::string& name) {
  // For DORVOTXT a failed first lookup gives 0, the loop reaches the pair with that name and tries
  // DORVOMSG. A name without a pair goes straight to the error, which reports the name asked for
  // and not the fallback.
  uint32_t address = find_rom_symbol(map, name);
  for (const auto& [text, fallback] : kTextFallbacks) {
    if (address == 0 && name == text) address = find_rom_symbol(map, fallback);
  }
  if (address == 0) throw std::runtime_error("missing game text symbol: " + name);
  return address;
}

uint32_t require_fixture_symbol(const SymbolMap& map, const std::string& name) {
  return map.require(name, SymbolSpace::kAny, "ending fixture missing symbol: ");
}

uint32_t first_symbol(const SymbolMap& map, const std::string& name) {
  return first_in(map, name, SymbolSpace::kAny);
}

uint32_t require_first_symbol(const SymbolMap& map, const std::string& name,
                              std::string_view message) {
  // Takes the first address listed under the name, whatever its address space. A message passed in
  // is used as it stands, without the name; only the default text for an empty message appends it.
  const std::vector<uint32_t>& addresses = map.find(name);
  if (addresses.empty()) {
    throw std::runtime_error(message.empty() ? "missing runtime ROM symbol: " + name
                                             : std::string(message));
  }
  return addresses.front();
}

uint16_t PresentationSymbols::background(std::string_view name) const {
  // The first entry with the name wins, and some names are listed more than once, so the order in
  // which groups are added decides the answer. An unknown name and an unbound one both give 0.
  for (const BackgroundBinding& binding : backgrounds) {
    if (binding.name == name) return binding.offset;
  }
  return 0;
}

PresentationSymbols bind_presentation_symbols(const SymbolMap& map, bool ov_edition,
                                              bool hide_configurable_hud) {
  // The record is returned only at the end, so an exception from a lookup leaves the caller
  // without a half-filled one.
  PresentationSymbols s;
  s.ov_edition = ov_edition;
  s.hide_configurable_hud = hide_configurable_hud;
  // Takes the lookup as a callable so that it does not run at all outside the OV edition. Passed
  // as a plain value, a require call would already have failed on a map that lacks the name.
  const auto ov_only = [&](auto&& lookup) -> uint32_t { return ov_edition ? lookup() : 0; };

  s.viewposx = require_ram_symbol(map, "VIEWPOSX");
  s.viewposy = require_ram_symbol(map, "VIEWPOSY");
  s.viewfloaty = require_ram_symbol(map, "VIEWFLOATY");
  s.viewposz = require_ram_symbol(map, "VIEWPOSZ");
  s.viewrotxw = require_ram_symbol(map, "VIEWROTXW");
  s.viewrotyw = require_ram_symbol(map, "VIEWROTYW");
  s.viewrotzw = require_ram_symbol(map, "VIEWROTZW");
  s.gameframe = require_ram_symbol(map, "GAMEFRAME");
  s.circleanim = require_ram_symbol(map, "CIRCLEANIM");
  s.whitefillscreen_circle = require_first_symbol(map, "WHITEFILLSCREEN_CIRCLE");
  s.laststage_circle = require_first_symbol(map, "LASTSTAGE_CIRCLE");
  s.bg2xscroll = require_ram_symbol(map, "BG2XSCROLL");
  s.bg2scroll = require_ram_symbol(map, "BG2SCROLL");
  // Optional, unlike its neighbours: a map without this name binds 0 and goes on.
  s.vram3addr = first_symbol(map, "VRAM3ADDR");
  s.playerflymode = require_ram_symbol(map, "PLAYERFLYMODE");
  s.pshipflags = require_ram_symbol(map, "PSHIPFLAGS");
  s.hudrot = require_ram_symbol(map, "HUDROT");
  s.shadowheight = require_ram_symbol(map, "SHADOWHEIGHT");

  s.m_vanishx = require_voxtel_symbol(map, "M_VANISHX");
  s.m_vanishy = require_voxtel_symbol(map, "M_VANISHY");
  s.m_bigz = ov_only([&] { return require_voxtel_symbol(map, "M_BIGZ"); });
  s.m_depthstab = require_voxtel_symbol(map, "M_DEPTHSTAB");
  s.m_depthtable = require_voxtel_symbol(map, "M_DEPTHTABLE");
  s.depthtables = require_first_symbol(map, "DEPTHTABLES", "missing depth-table ROM symbol");
  s.m_hudcolour = require_voxtel_symbol(map, "M_HUDCOLOUR");
  s.m_hudflags = require_voxtel_symbol(map, "M_HUDFLAGS");
  s.m_wiremode = ov_only([&] { return require_voxtel_symbol(map, "M_WIREMODE"); });
  s.m_wobblemode = ov_only([&] { return require_voxtel_symbol(map, "M_WOBBLEMODE"); });
  s.m_wabblemode = ov_only([&] { return require_voxtel_symbol(map, "M_WABBLEMODE"); });
  s.m_celmode = ov_only([&] { return require_voxtel_symbol(map, "M_CELMODE"); });
  s.m_sineoffset = ov_only([&] { return require_voxtel_symbol(map, "M_SINEOFFSET"); });
  s.m_gridlines = ov_only([&] { return require_voxtel_symbol(map, "M_GRIDLINES"); });
  s.m_colorwarp = ov_only([&] { return require_voxtel_symbol(map, "M_COLORWARP"); });
  s.m_projpnts = ov_only([&] { return require_voxtel_symbol(map, "M_PROJPNTS"); });

  const std::vector<uint32_t>& title = map.find("BG_TITLEI");
  const std::vector<uint32_t>& lists = map.find("BGLISTS");
  // The offset is a plain difference of addresses, so it is taken only when both symbols exist and
  // share a bank (the bits from 16 up). For example, 0x1A9234 and 0x1A9000 give 0x234. In all
  // other cases the field keeps its default.
  if (!title.empty() && !lists.empty() && (title.front() >> 16) == (lists.front() >> 16)) {
    s.title_background_offset =
        static_cast<int32_t>(title.front()) - static_cast<int32_t>(lists.front());
  }
  add_backgrounds(map, kLevelBackgrounds, true, s.backgrounds);
  s.level6_6 = first_symbol(map, "LEVEL6_6");
  s.newmap = first_symbol(map, "NEWMAP");
  add_backgrounds(map, kLateLevelBackgrounds, true, s.backgrounds);
  // The space backdrops without drop shadows; which of them count as space depends on the
  // edition (the training flight's is space only in the OV edition).
  const auto& shadowless = render::shadowless_space_background_names;
  // Each offset is stored at the index of its name, so a name that does not count as space in this
  // edition leaves its slot at the default instead of moving the later ones up.
  for (size_t i = 0; i < shadowless.size(); ++i) {
    if (render::shadowless_space_background(shadowless[i], ov_edition)) {
      s.shadowless_backgrounds[i] = background_list_offset(map, std::string(shadowless[i]));
    }
  }
  add_backgrounds(map, kSceneryLead, true, s.backgrounds);
  // These entries precede kScenery, which repeats the names. In the OV edition
  // background("BG_1_5") thus finds the 0 added here before the offset added by the next line.
  // BG_2_2 is not affected, since kLevelBackgrounds has already bound it.
  add_backgrounds(map, kRetailScenery, !ov_edition, s.backgrounds);
  add_backgrounds(map, kScenery, true, s.backgrounds);
  s.pgbg = first_symbol(map, "PGBG");
  add_backgrounds(map, kScreenBackgrounds, true, s.backgrounds);
  for (const char* name : kQuietBackgrounds) {
    const uint16_t offset = background_list_offset(map, name);
    // Missing names are left out, so that the 0 of an absent background never enters the list as
    // if it were an offset.
    if (offset != 0) s.quiet_backgrounds.push_back(offset);
  }

  s.id_1_c = require_colour_symbol(map, "ID_1_C");
  s.backgrounds.push_back({"BG_3_5", background_list_offset(map, "BG_3_5")});
  s.red_c = require_colour_symbol(map, "RED_C");
  s.white_c = require_colour_symbol(map, "WHITE_C");

  // Uses the throwing lookup because of the addition: a missing name read as 0 would end up as 25
  // and look like a bound address.
  s.trail_strategy = require_first_symbol(map, "TRAIL_ISTRAT") + 25;
  s.flashplayer_strat = first_symbol(map, "FLASHPLAYER_STRAT");
  // The cast keeps the low 16 bits and drops the bank: 0x03A120 becomes 0xA120.
  s.up_door = static_cast<uint16_t>(first_symbol(map, "UP_DOOR"));
  s.test_istrat = ov_only([&] { return first_symbol(map, "TEST_ISTRAT"); });
  s.elaser2a = static_cast<uint16_t>(require_first_symbol(map, "ELASER2A"));
  s.laser_shapes.max_load_factor(1.0f);
  for (const char* name : kLaserShapes) {
    // A name may have several addresses and each is looked at. Only those from 0x8000 to 0xFFFF
    // are kept; a banked address such as 0x03A120 is skipped here, not cut to 16 bits.
    for (const uint32_t address : map.find(name)) {
      if (address >= 0x8000 && address <= 0xFFFF) s.laser_shapes.insert(uint16_t(address));
    }
  }

  const std::optional<uint32_t> pause = map.first("PAUSETXT", SymbolSpace::kRomBelowBank70);
  // Tests the optional itself, so here an address of 0 would count as found, unlike in
  // require_text_symbol.
  if (!pause) throw std::runtime_error("missing pause text symbol");
  s.pausetxt = *pause;
  s.scoretxt = require_text_symbol(map, "SCORETXT");
  s.bonustxt = require_text_symbol(map, "BONUSTXT");
  s.totalscoretxt = require_text_symbol(map, "TOTALSCORETXT");
  s.teamtxt = require_text_symbol(map, "TEAMTXT");
  // Not drawn as text: gather_overlay_frame passes this address to the name plate reader. It
  // shares the text lookup's address space and error, and so must exist in both editions, though
  // only the OV edition reads the plates.
  s.namegfxpos = require_text_symbol(map, "NAMEGFXPOS");
  s.deadtxt = require_text_symbol(map, "DEADTXT");
  s.dorvotxt = require_text_symbol(map, "DORVOTXT");
  s.rillantxt = require_text_symbol(map, "RILLANTXT");
  s.tubbettxt = require_text_symbol(map, "TUBBETTXT");
  return s;
}

// Call this after bind_presentation_symbols, which returns a new record without these entries;
// assigning that record later would lose them. Addresses are stored whole, bank included, unlike
// the 16-bit laser shapes, and a name the map lacks adds nothing.
void fill_laser_strategies(const SymbolMap& map, PresentationSymbols& symbols) {
  for (const char* name : kLaserStrategies) {
    for (const uint32_t address : map.find(name)) symbols.laser_strategies.insert(address);
  }
}

}  // namespace zorvane::app
