/*
 * Resolves the names the console bridge needs into one BridgeSymbols record and collects the names
 * it could not find. Constant tables pair each name and search space with the member that receives
 * the address, and a small lookup helper binds a table at a time. Names that need a fallback, a
 * derived value or several spellings are handled one by one between the tables. The order of these
 * steps matters twice: it fixes the order of the missing names, and the background list offsets
 * need the list address bound earlier. A null symbol map behaves like an empty one.
 */
#include "simulation/console/symbols.h"

#include <array>
#include <optional>

#include "assets/symbol_binding.h"
#include "assets/symbol_map.h"

namespace zorvane::simulation {
namespace {

using assets::SymbolField;
using assets::SymbolSpace;

// Shared by the ROM table and by the projection labels in first_of, so both search the same space.
constexpr SymbolSpace kBridgeRom = SymbolSpace::kRomBelowBank70;

// Routines and tables, where the bridge maps ROM.
constexpr SymbolField<BridgeSymbols> kRomSymbols[] = {
    {"MDECRUNCH", kBridgeRom, &BridgeSymbols::mdecrunch},
    {"MDECCLEAR", kBridgeRom, &BridgeSymbols::mdecclear},
    {"MCALLARCTAN16", kBridgeRom, &BridgeSymbols::mcallarctan16},
    {"ARCTANTAB", kBridgeRom, &BridgeSymbols::arctantab},
    {"MINITDUST", kBridgeRom, &BridgeSymbols::minitdust},
    {"MCROTWMATZXY16", kBridgeRom, &BridgeSymbols::mcrotwmatzxy16},
    {"MWMATROTP16", kBridgeRom, &BridgeSymbols::mwmatrotp16},
    {"SINTAB16", kBridgeRom, &BridgeSymbols::sintab16},
    {"MCLRMAPSCREEN", kBridgeRom, &BridgeSymbols::mclrmapscreen},
    {"MCLRKESTOVSCREEN", kBridgeRom, &BridgeSymbols::mclrkestovscreen},
    {"MCLRBITMAPS2", kBridgeRom, &BridgeSymbols::mclrbitmaps2},
    {"MCLRBITMAPS3", kBridgeRom, &BridgeSymbols::mclrbitmaps3},
    {"MDRAWSPRITE32", kBridgeRom, &BridgeSymbols::mdrawsprite32},
    {"MUSPRITE", kBridgeRom, &BridgeSymbols::musprite},
    {"MDRAWSPHERE", kBridgeRom, &BridgeSymbols::mdrawsphere},
    {"MCALC_CIRCLE", kBridgeRom, &BridgeSymbols::mcalc_circle},
    {"MCOPYFACE", kBridgeRom, &BridgeSymbols::mcopyface},
    {"MCOPYFACE2", kBridgeRom, &BridgeSymbols::mcopyface2},
    {"MGPRINTSTR", kBridgeRom, &BridgeSymbols::mgprintstr},
    {"MDORLDIVU3115", kBridgeRom, &BridgeSymbols::mdorldivu3115},
    {"MCALCPERC", kBridgeRom, &BridgeSymbols::mcalcperc},
    {"MPRTPERC", kBridgeRom, &BridgeSymbols::mprtperc},
    {"MPRT2ZEROS", kBridgeRom, &BridgeSymbols::mprt2zeros},
    {"MSHOWPERCGRAPH", kBridgeRom, &BridgeSymbols::mshowpercgraph},
    {"MALLROTZSORT", kBridgeRom, &BridgeSymbols::mallrotzsort},
    {"MBUMWIPE", kBridgeRom, &BridgeSymbols::mbumwipe},
    {"MPRTDECSTOP", kBridgeRom, &BridgeSymbols::mprtdecstop},
    {"MPRINTSTR", kBridgeRom, &BridgeSymbols::mprintstr},
    {"MPRINTCLIPPEDSTR", kBridgeRom, &BridgeSymbols::mprintclippedstr},
    {"MFPRINTSTR", kBridgeRom, &BridgeSymbols::mfprintstr},
    {"MSPRINTSTR", kBridgeRom, &BridgeSymbols::msprintstr},
    {"MSHOWTEAMMATE", kBridgeRom, &BridgeSymbols::mshowteammate},
    {"MSHOWTEAMMATE2", kBridgeRom, &BridgeSymbols::mshowteammate2},
    {"MSHOWOBJ3", kBridgeRom, &BridgeSymbols::mshowobj3},
    {"MDO_3D_DISPLAY", kBridgeRom, &BridgeSymbols::mdo_3d_display},
    {"MSHOWGRID", kBridgeRom, &BridgeSymbols::mshowgrid},
    {"TEXTUREADDRTAB", kBridgeRom, &BridgeSymbols::textureaddrtab},
    {"MROTPLANET", kBridgeRom, &BridgeSymbols::mrotplanet},
    {"MNOGRAD", kBridgeRom, &BridgeSymbols::mnograd},
    {"MTUNNELGRAD", kBridgeRom, &BridgeSymbols::mtunnelgrad},
    {"MWIBBLETUNNEL", kBridgeRom, &BridgeSymbols::mwibbletunnel},
    {"MWATER", kBridgeRom, &BridgeSymbols::mwater},
    {"MBHOLE", kBridgeRom, &BridgeSymbols::mbhole},
    {"MNOISE", kBridgeRom, &BridgeSymbols::mnoise},
    {"MOSC", kBridgeRom, &BridgeSymbols::mosc},
    {"MLACED", kBridgeRom, &BridgeSymbols::mlaced},
    {"MZIGZAG", kBridgeRom, &BridgeSymbols::mzigzag},
    {"MWINBASE", kBridgeRom, &BridgeSymbols::mwinbase},
    {"WATERSINETAB", kBridgeRom, &BridgeSymbols::watersinetab},
    {"WATERSINETABEND", kBridgeRom, &BridgeSymbols::watersinetabend},
    {"WSCTAB", kBridgeRom, &BridgeSymbols::wsctab},
    {"BHOLETAB", kBridgeRom, &BridgeSymbols::bholetab},
    {"BHOLETABEND", kBridgeRom, &BridgeSymbols::bholetabend},
    {"NOISETAB", kBridgeRom, &BridgeSymbols::noisetab},
    {"NOISETABEND", kBridgeRom, &BridgeSymbols::noisetabend},
    {"LACEDTAB", kBridgeRom, &BridgeSymbols::lacedtab},
    {"LACEDTABEND", kBridgeRom, &BridgeSymbols::lacedtabend},
    {"ZIGZAGTAB", kBridgeRom, &BridgeSymbols::zigzagtab},
    {"ZIGZAGTABEND", kBridgeRom, &BridgeSymbols::zigzagtabend},
    {"FONTDATA", kBridgeRom, &BridgeSymbols::fontdata},
    {"FONT0WID", kBridgeRom, &BridgeSymbols::font0wid},
    {"FONT0FON", kBridgeRom, &BridgeSymbols::font0fon},
    {"FONT0TRN", kBridgeRom, &BridgeSymbols::font0trn},
    {"SETSHIP", kBridgeRom, &BridgeSymbols::setship},
    {"SETSHIP2", kBridgeRom, &BridgeSymbols::setship2},
};

// RAM variables and the remaining labels: the first address of the name.
constexpr SymbolField<BridgeSymbols> kAnySymbols[] = {
    {"M_ENDDATA", SymbolSpace::kAny, &BridgeSymbols::m_enddata},
    {"M_ENDDATABNK", SymbolSpace::kAny, &BridgeSymbols::m_enddatabnk},
    {"M_DECADDR", SymbolSpace::kAny, &BridgeSymbols::m_decaddr},
    {"M_DECEND", SymbolSpace::kAny, &BridgeSymbols::m_decend},
    {"M_DECOFFSET", SymbolSpace::kAny, &BridgeSymbols::m_decoffset},
    {"COLORTRIP", SymbolSpace::kAny, &BridgeSymbols::colortrip},
    {"BG1HOFSBAK", SymbolSpace::kAny, &BridgeSymbols::bg1hofsbak},
    {"BG1VOFSBAK", SymbolSpace::kAny, &BridgeSymbols::bg1vofsbak},
    {"BG2HOFSBAK", SymbolSpace::kAny, &BridgeSymbols::bg2hofsbak},
    {"BG2VOFSBAK", SymbolSpace::kAny, &BridgeSymbols::bg2vofsbak},
    {"BG3HOFSBAK", SymbolSpace::kAny, &BridgeSymbols::bg3hofsbak},
    {"BG3VOFSBAK", SymbolSpace::kAny, &BridgeSymbols::bg3vofsbak},
    {"BG1HOFSREQ", SymbolSpace::kAny, &BridgeSymbols::bg1hofsreq},
    {"BG1VOFSREQ", SymbolSpace::kAny, &BridgeSymbols::bg1vofsreq},
    {"BG2HOFSREQ", SymbolSpace::kAny, &BridgeSymbols::bg2hofsreq},
    {"BG2VOFSREQ", SymbolSpace::kAny, &BridgeSymbols::bg2vofsreq},
    {"BG3HOFSREQ", SymbolSpace::kAny, &BridgeSymbols::bg3hofsreq},
    {"BG3VOFSREQ", SymbolSpace::kAny, &BridgeSymbols::bg3vofsreq},
    {"SEQ_TPTR", SymbolSpace::kAny, &BridgeSymbols::seq_tptr},
    {"SEQ_VM", SymbolSpace::kAny, &BridgeSymbols::seq_vm},
    {"SEQ_BUFFER", SymbolSpace::kAny, &BridgeSymbols::seq_buffer},
    {"ETESTTRANS", SymbolSpace::kAny, &BridgeSymbols::etesttrans},
    {"BGFLAGS", SymbolSpace::kAny, &BridgeSymbols::bgflags},
    {"M_CNT", SymbolSpace::kAny, &BridgeSymbols::m_cnt},
    {"M_DUSTPNTS", SymbolSpace::kAny, &BridgeSymbols::m_dustpnts},
    {"M_RAND", SymbolSpace::kAny, &BridgeSymbols::m_rand},
    {"M_ROTX", SymbolSpace::kAny, &BridgeSymbols::m_rotx},
    {"M_ROTY", SymbolSpace::kAny, &BridgeSymbols::m_roty},
    {"M_ROTZ", SymbolSpace::kAny, &BridgeSymbols::m_rotz},
    {"M_WMAT11", SymbolSpace::kAny, &BridgeSymbols::m_wmat11},
    {"M_CLRBITMAPS", SymbolSpace::kAny, &BridgeSymbols::m_clrbitmaps},
    {"MSG_COUNT1", SymbolSpace::kAny, &BridgeSymbols::msg_count1},
    {"MSG_COUNT12", SymbolSpace::kAny, &BridgeSymbols::msg_count12},
    {"MSG_COUNT2", SymbolSpace::kAny, &BridgeSymbols::msg_count2},
    {"MSG_COUNT22", SymbolSpace::kAny, &BridgeSymbols::msg_count22},
    {"BITMAP1", SymbolSpace::kAny, &BridgeSymbols::bitmap1},
    {"MSPRITE", SymbolSpace::kAny, &BridgeSymbols::msprite},
    {"MSPR_PAL", SymbolSpace::kAny, &BridgeSymbols::mspr_pal},
    {"M_XC", SymbolSpace::kAny, &BridgeSymbols::m_xc},
    {"M_YC", SymbolSpace::kAny, &BridgeSymbols::m_yc},
    {"M_RADIUS", SymbolSpace::kAny, &BridgeSymbols::m_radius},
    {"M_SPRSIZE", SymbolSpace::kAny, &BridgeSymbols::m_sprsize},
    {"M_SPRXSCALE", SymbolSpace::kAny, &BridgeSymbols::m_sprxscale},
    {"M_BIGX", SymbolSpace::kAny, &BridgeSymbols::m_bigx},
    {"M_BIGY", SymbolSpace::kAny, &BridgeSymbols::m_bigy},
    {"M_BIGZ", SymbolSpace::kAny, &BridgeSymbols::m_bigz},
    {"M_SHAPEPTR", SymbolSpace::kAny, &BridgeSymbols::m_shapeptr},
    {"M_VANISHX", SymbolSpace::kAny, &BridgeSymbols::m_vanishx},
    {"M_VANISHY", SymbolSpace::kAny, &BridgeSymbols::m_vanishy},
    {"M_FRAMENUM", SymbolSpace::kAny, &BridgeSymbols::m_framenum},
    {"M_COLFRAME", SymbolSpace::kAny, &BridgeSymbols::m_colframe},
    {"M_COLOURPTR", SymbolSpace::kAny, &BridgeSymbols::m_colourptr},
    {"M_LXPOS", SymbolSpace::kAny, &BridgeSymbols::m_lxpos},
    {"M_LYPOS", SymbolSpace::kAny, &BridgeSymbols::m_lypos},
    {"M_LZPOS", SymbolSpace::kAny, &BridgeSymbols::m_lzpos},
    {"M_SCALE", SymbolSpace::kAny, &BridgeSymbols::m_scale},
    {"DMATEMP", SymbolSpace::kAny, &BridgeSymbols::dmatemp},
    {"PLANETDMA", SymbolSpace::kAny, &BridgeSymbols::planetdma},
    {"TRANSBMP1", SymbolSpace::kAny, &BridgeSymbols::transbmp1},
    {"VMAP1", SymbolSpace::kAny, &BridgeSymbols::vmap1},
    {"VMAP2", SymbolSpace::kAny, &BridgeSymbols::vmap2},
    {"NOIRQBIT3", SymbolSpace::kAny, &BridgeSymbols::noirqbit3},
    {"SPRITEBLK", SymbolSpace::kAny, &BridgeSymbols::spriteblk},
    {"BG_SCROLLBUFFER", SymbolSpace::kAny, &BridgeSymbols::bg_scrollbuffer},
    {"M_X1", SymbolSpace::kAny, &BridgeSymbols::m_x1},
    {"M_VIEWPOSX", SymbolSpace::kAny, &BridgeSymbols::m_viewposx},
    {"M_Y1", SymbolSpace::kAny, &BridgeSymbols::m_y1},
    {"M_Z1", SymbolSpace::kAny, &BridgeSymbols::m_z1},
    {"M_XP2", SymbolSpace::kAny, &BridgeSymbols::m_xp2},
    {"M_TXTDATA", SymbolSpace::kAny, &BridgeSymbols::m_txtdata},
    {"M_TEXTCOLOUR", SymbolSpace::kAny, &BridgeSymbols::m_textcolour},
    {"M_TOTALCHARS", SymbolSpace::kAny, &BridgeSymbols::m_totalchars},
    {"M_LASTCHAR", SymbolSpace::kAny, &BridgeSymbols::m_lastchar},
    {"M_WINWBGLOG", SymbolSpace::kAny, &BridgeSymbols::m_winwbglog},
    {"M_WINTABPTR", SymbolSpace::kAny, &BridgeSymbols::m_wintabptr},
    {"M_WINBUF", SymbolSpace::kAny, &BridgeSymbols::m_winbuf},
    {"M_WINBUF2", SymbolSpace::kAny, &BridgeSymbols::m_winbuf2},
    {"M_SCROLLXOFF", SymbolSpace::kAny, &BridgeSymbols::m_scrollxoff},
    {"M_SINEOFFSET", SymbolSpace::kAny, &BridgeSymbols::m_sineoffset},
    {"TESTK", SymbolSpace::kAny, &BridgeSymbols::testk},
    {"TESTK2", SymbolSpace::kAny, &BridgeSymbols::testk2},
    {"TESTK3", SymbolSpace::kAny, &BridgeSymbols::testk3},
    {"TESTK4", SymbolSpace::kAny, &BridgeSymbols::testk4},
    {"INATUNNEL", SymbolSpace::kAny, &BridgeSymbols::inatunnel},
    {"BG3SCROLL", SymbolSpace::kAny, &BridgeSymbols::bg3scroll},
    {"HPOSJMP", SymbolSpace::kAny, &BridgeSymbols::hposjmp},
    {"CURRENTBG", SymbolSpace::kAny, &BridgeSymbols::currentbg},
    {"BGLISTS", SymbolSpace::kAny, &BridgeSymbols::bglists},
    {"OLDVIEWPOSZ", SymbolSpace::kAny, &BridgeSymbols::oldviewposz},
    {"BG2VOFSOVERRIDE", SymbolSpace::kAny, &BridgeSymbols::bg2vofsoverride},
    {"HDMAEN_GC", SymbolSpace::kAny, &BridgeSymbols::hdmaen_gc},
    {"CHEQUERED_TABLES", SymbolSpace::kAny, &BridgeSymbols::chequered_tables},
    {"GAMEMODE", SymbolSpace::kAny, &BridgeSymbols::gamemode},
    {"FLASHTUNNELON", SymbolSpace::kAny, &BridgeSymbols::flashtunnelon},
    {"FLASHBG", SymbolSpace::kAny, &BridgeSymbols::flashbg},
    {"DOSPACESC", SymbolSpace::kAny, &BridgeSymbols::dospacesc},
    {"NOXROT", SymbolSpace::kAny, &BridgeSymbols::noxrot},
    {"FADEPAL", SymbolSpace::kAny, &BridgeSymbols::fadepal},
    {"TUNNELSCROLL", SymbolSpace::kAny, &BridgeSymbols::tunnelscroll},
    {"LASTPALFADE", SymbolSpace::kAny, &BridgeSymbols::lastpalfade},
    {"DEFAULTID", SymbolSpace::kAny, &BridgeSymbols::defaultid},
    {"BG2XSCROLL", SymbolSpace::kAny, &BridgeSymbols::bg2xscroll},
    {"BHOLESCALEVAL", SymbolSpace::kAny, &BridgeSymbols::bholescaleval},
    {"NOCROSSHAIRPLS", SymbolSpace::kAny, &BridgeSymbols::nocrosshairpls},
};

// The upload descriptors and the projection's direct-page variables, held as 16-bit values;
// absent names keep the defaults of BridgeSymbols.
constexpr SymbolField<BridgeSymbols, uint16_t> kTransferWords[] = {
    {"VRAM1ADDR", SymbolSpace::kAny, &BridgeSymbols::vram1addr},
    {"VRAM1LEN", SymbolSpace::kAny, &BridgeSymbols::vram1len},
    {"VRAM2ADDR", SymbolSpace::kAny, &BridgeSymbols::vram2addr},
    {"VRAM2LEN", SymbolSpace::kAny, &BridgeSymbols::vram2len},
    {"VRAM3ADDR", SymbolSpace::kAny, &BridgeSymbols::vram3addr},
    {"VRAM3LEN", SymbolSpace::kAny, &BridgeSymbols::vram3len},
};

// A table has one field type for all its rows, and this member is not a uint16_t like the transfer
// words. It therefore needs its own table even for a single name.
constexpr SymbolField<BridgeSymbols> kPaletteBuffer[] = {
    {"GAMEPALBUFF", SymbolSpace::kAny, &BridgeSymbols::gamepalbuff},
};

// These have the same field type as the transfer words but are bound later, after the text clip.
// Merging the two tables would move these names forward in the missing list.
constexpr SymbolField<BridgeSymbols, uint16_t> kProjectionWords[] = {
    {"PX", SymbolSpace::kAny, &BridgeSymbols::px},
    {"PR", SymbolSpace::kAny, &BridgeSymbols::pr},
    {"VANISHX", SymbolSpace::kAny, &BridgeSymbols::vanishx},
};

// The field type must match the member pointer, so this one uint8_t member cannot join the tables
// of wider fields.
constexpr SymbolField<BridgeSymbols, uint8_t> kRotateHof[] = {
    {"ROTATE_HOF", SymbolSpace::kAny, &BridgeSymbols::rotate_hof},
};

// One flag read by two users, so each keeps its own field.
constexpr SymbolField<BridgeSymbols> kScrollFlags[] = {
    {"BG3SCROLLFLAG", SymbolSpace::kAny, &BridgeSymbols::bg3scrollflag},
    {"BG3SCROLLFLAG", SymbolSpace::kAny, &BridgeSymbols::bg3scrollflag_override},
};

// Lookups in the order the trace line lists the names not found.
class Lookup {
 public:
  // Keeps references to both arguments, so the map and the list must outlive the helper. Names are
  // appended to the list and earlier contents stay.
  Lookup(const assets::SymbolMap& symbols, std::vector<std::string>& missing)
      : symbols_(symbols), missing_(missing) {}

  // The array reference lets the compiler deduce both the field type and the row count, so rows
  // can be added to a table without a separate count to update.
  template <typename Field, std::size_t N>
  void bind(const SymbolField<BridgeSymbols, Field> (&table)[N], BridgeSymbols& out) {
    // The loop takes the names that bind_symbols returns as not found; the ones it did find have
    // gone into out. The names are taken by mutable reference so that their text can be moved
    // rather than copied.
    for (std::string& name : assets::bind_symbols(symbols_, table, out)) {
      missing_.push_back(std::move(name));
    }
  }

  // Returns an optional so that the caller can tell an absent name from one at address 0, and can
  // choose its own fallback. The miss is recorded here, before the caller tries anything else.
  std::optional<uint32_t> find(const char* name, SymbolSpace space) {
    const std::optional<uint32_t> address = symbols_.first(name, space);
    if (!address) missing_.emplace_back(name);
    return address;
  }

  // The two images' symbol texts spell the projection labels with different prefixes; an absent
  // label is reported under its last spelling.
  uint32_t first_of(const std::array<const char*, 3>& names) {
    // The first spelling found wins, and misses before it are not recorded. If only the second
    // name exists, its address is returned and the missing list does not change.
    for (const char* name : names) {
      if (const std::optional<uint32_t> address = symbols_.first(name, kBridgeRom)) {
        return *address;
      }
    }
    // Reached only when no spelling was found, so one absent label adds one name rather than
    // three.
    missing_.emplace_back(names.back());
    return 0;
  }

 private:
  // The map is read directly by first_of and find, and passed on to bind_symbols by bind.
  const assets::SymbolMap& symbols_;
  std::vector<std::string>& missing_;
};

// Turns a null map into an empty one, so callers can search without a null check and simply find
// nothing.
const assets::SymbolMap& or_empty(const assets::SymbolMap* symbols) {
  // Static, because the function returns a reference that Lookup keeps: a local map would be gone
  // before the first search.
  static const assets::SymbolMap kNoSymbols;
  return symbols != nullptr ? *symbols : kNoSymbols;
}

}  // namespace

// Looks up a single name in any space, outside the fixed tables. A miss returns 0 and appends the
// name, so asking twice for the same absent name lists it twice.
uint32_t find_bridge_symbol(const assets::SymbolMap* symbols, const std::string& name,
                            std::vector<std::string>& missing) {
  if (const std::optional<uint32_t> address = or_empty(symbols).first(name, SymbolSpace::kAny)) {
    return *address;
  }
  missing.push_back(name);
  return 0;
}

// Names are added to missing in the order of the calls below, and the list is not cleared first.
// Moving a call changes that order, and moving the kAnySymbols step below the list offsets would
// also change the result.
BridgeSymbols resolve_bridge_symbols(const assets::SymbolMap* symbols,
                                     std::vector<std::string>& missing) {
  Lookup lookup(or_empty(symbols), missing);
  // Starts from the defaults of BridgeSymbols, which remain wherever a step below assigns nothing.
  BridgeSymbols s;
  lookup.bind(kRomSymbols, s);
  // Must come before list_offset is used, since this table fills s.bglists.
  lookup.bind(kAnySymbols, s);

  // Both fields are set together or not at all: when the name is absent, each keeps its default.
  if (const std::optional<uint32_t> dec_base = lookup.find("DEC_BASE", SymbolSpace::kAny)) {
    s.dec_base = static_cast<uint16_t>(*dec_base);
    // The second base lies 0x1800 bytes above the first, and the cast keeps only the low 16 bits.
    // An address of 0x702000 would give 0x2000 and 0x3800.
    s.dec_base_second = static_cast<uint16_t>(*dec_base + 0x1800);
  }
  lookup.bind(kTransferWords, s);
  lookup.bind(kPaletteBuffer, s);

  // "M_SPRX" stands in for an absent right clip.
  if (const std::optional<uint32_t> clip = lookup.find("M_TEXTRIGHTCLIP", SymbolSpace::kAny)) {
    s.m_textrightclip = *clip;
  } else {
    s.m_textrightclip = lookup.find("M_SPRX", SymbolSpace::kAny).value_or(0);
  }
  lookup.bind(kProjectionWords, s);
  lookup.bind(kRotateHof, s);

  // The background list entries are kept as offsets into the list's own bank.
  const auto list_offset = [&lookup, &s](const char* name) -> uint16_t {
    // Captures s by reference, so it sees the bglists value bound above. An absent entry is
    // recorded as missing and continues as address 0.
    const uint32_t address = lookup.find(name, SymbolSpace::kAny).value_or(0);
    // An offset only makes sense within one bank, so the top byte of both addresses must match. An
    // absent entry, an absent list and an entry in another bank all give 0, the same value as an
    // entry at the very start of the list.
    if (address == 0 || s.bglists == 0 || (address & 0xFF0000) != (s.bglists & 0xFF0000)) {
      return 0;
    }
    // With the list at 0x038100, an entry at 0x038140 becomes 0x40. An entry below the list in the
    // same bank wraps: 0x0380F0 becomes 0xFFF0.
    return static_cast<uint16_t>(address - s.bglists);
  };
  s.bg_5_1i = list_offset("BG_5_1I");
  s.bg_5_1e = list_offset("BG_5_1E");

  // Both rows name the same symbol, so the two fields receive the same address.
  lookup.bind(kScrollFlags, s);
  // The two labels are searched separately, so one can be found while the other is 0. The
  // spellings are in the same prefix order in both calls, which makes both prefer the same symbol
  // text when several are present.
  s.projection_fix_entry = lookup.first_of({"_BQAEPROJLX81", "_AOLLPROJLX81", "_AORBPROJLX81"});
  s.projection_fix_resume = lookup.first_of({"_BQAEPROJLX0", "_AOLLPROJLX0", "_AORBPROJLX0"});
  return s;
}

}  // namespace zorvane::simulation
